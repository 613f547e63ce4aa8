// Text for a file or a pipe that a Windows console program writes into: in the console's output
// code page, as cmd's own tools write it, since `type`, `for /f` in a batch file and Windows
// PowerShell 5 read such text in that page (850 on a French system).
#pragma once

#include <string>
#include <string_view>

namespace morcelo_cli {

// UTF-8 text in the given code page, each character that the page lacks written as its nearest
// ASCII ("—" as "-", "…" as "...") or as '?'. As it was for UTF-8 (65001), and for 0, which
// GetConsoleOutputCP gives a process with no console.
std::string InCodePage(std::string_view utf8, unsigned codePage);

}  // namespace morcelo_cli
