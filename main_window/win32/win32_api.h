// Windows' own headers for the window: wide-character calls, no min and max macros, the common
// controls of version 6.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
// Windows 10 calls: per-monitor density.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER 0x0A00
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>
// windows.h first: these need its types.
#include <commctrl.h>
#include <shellapi.h>
