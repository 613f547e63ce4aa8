// How the desktop knows the program: its desktop entry, and the icon of its windows.
#pragma once

// Call once the application object exists, before the first window is created.
void SetApplicationIdentity();
