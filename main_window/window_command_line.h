// What morcelo answers on its command line without opening a window, and so without a display.
#pragma once

#include <optional>
#include <string_view>

// The help of `morcelo --help`, in the command line's format.
std::string_view WindowHelpText();

// For --help (-h) or --version among the words before "--": prints the help or "morcelo VERSION"
// and gives the exit status; nothing otherwise, and the window opens.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[]);
