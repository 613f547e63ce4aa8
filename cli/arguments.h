// What the user asked for on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morcelo_cli {

enum class Action { kHelp, kVersion, kSplit, kJoin, kVerify, kRepair };

struct Arguments {
  Action action = Action::kHelp;
  std::string file;  // the file to split, piece 1 of the set to join or check, or piece 1 or the
                     // recovery index of the set to repair
  std::string sizeText = "1400";      // the piece size as typed, in kilobytes
  bool checksumList = false;          // a split also writes the list of its pieces' checksums
  std::string folder;                 // where a split or a join writes; empty: beside the file
  std::uint32_t recoveryVolumes = 0;  // a split also writes that many recovery volumes
  bool quiet = false;
};

struct ParsedArguments {
  Arguments arguments;
  std::string usageError;  // empty when the command line is well formed; otherwise why not
};

// args are the words after the program's name, as UTF-8; options as getopt_long reads them
// (bundled, "-t700", "--taille=700", unambiguous prefixes of long names), before or after the
// command, "--" ending them.
ParsedArguments ParseArguments(const std::vector<std::string>& args);

// A count of recovery volumes: decimal digits only, from 1 to the most pieces a set has; nothing
// otherwise.
std::optional<std::uint32_t> ParseVolumeCount(std::string_view sText);

// A piece size typed in kilobytes: decimal digits only, from 1 to 2097151; nothing otherwise.
std::optional<std::int32_t> ParseSizeKB(std::string_view sText);

}  // namespace morcelo_cli
