#include "arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "piece_plan.h"

namespace morcelo_cli {

namespace {

enum LongOnly : int { kVersion = 256, kChecksums, kRecovery };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"quiet", no_argument, nullptr, 'q'},
    {"controle", no_argument, nullptr, kChecksums},
    {"taille", required_argument, nullptr, 't'},
    {"dossier", required_argument, nullptr, 'd'},
    {"reparation", required_argument, nullptr, kRecovery},
    {nullptr, 0, nullptr, 0},
};
// '-': every word that is no option comes back in its place, as 1, whatever POSIXLY_CORRECT
// says; ':': a missing value comes back as ':', and getopt prints nothing itself.
constexpr char kShortOptions[] = "-:hqt:d:";

// A set has at most 999 pieces (".001" to ".999"), and no more volumes than pieces.
constexpr std::int64_t kMostVolumes = 999;
constexpr char kVolumesWanted[] =
    "l'option --reparation attend un nombre de fichiers de réparation, de 1 à 999";

bool IsKnown(int value) {
  return std::any_of(std::begin(kOptions), std::end(kOptions),
                     [value](const option& o) { return o.name != nullptr && o.val == value; });
}

bool TakesValue(int value) {
  return std::any_of(std::begin(kOptions), std::end(kOptions), [value](const option& o) {
    return o.name != nullptr && o.val == value && o.has_arg == required_argument;
  });
}

// Why getopt_long refused an option, naming it as the user typed it: an unknown letter, even
// inside a bundle ("-qx"), as a dash and that letter; an unknown long name, or a known one given
// a value it does not take ("--help=x"), as its word, which getopt_long has passed by then.
std::string RefusedOption(const std::vector<char*>& argv) {
  if (optopt != 0 && !IsKnown(optopt)) {
    return "option inconnue : -" + std::string(1, static_cast<char>(optopt));
  }
  std::string word = argv[static_cast<std::size_t>(optind) - 1];
  word = word.substr(0, word.find('='));
  return optopt != 0 ? "l'option " + word + " ne prend pas de valeur" : "option inconnue : " + word;
}

// The option whose value is missing, as it was typed: its long name, or a dash and its letter.
std::string OptionTyped(const std::vector<char*>& argv) {
  const std::string word = argv[static_cast<std::size_t>(optind) - 1];
  return word.starts_with("--") ? word : "-" + std::string(1, static_cast<char>(optopt));
}

// Decimal digits only, leading zeros allowed, and at most `digits` after them (at most 18, so
// that the value fits); nothing otherwise.
std::optional<std::int64_t> ParseDigits(std::string_view sText, std::size_t digits) {
  const std::size_t firstSignificant = std::min(sText.find_first_not_of('0'), sText.size());
  if (sText.empty() || sText.size() - firstSignificant > digits ||
      !std::all_of(sText.begin(), sText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char c : sText.substr(firstSignificant)) {
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  Arguments& out = parsed.arguments;
  auto refuse = [&parsed](std::string reason) {
    parsed.usageError = std::move(reason);
    return parsed;
  };
  // getopt_long may reorder the words it is given: it gets copies, after a program name.
  std::vector<std::string> copies = {"morcelo-cli"};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : copies) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  bool wantsHelp = false;
  bool wantsVersion = false;
  bool sizeGiven = false;
  std::vector<std::string> words;
  optind = 0;  // a fresh scan, also of the same vector again
  opterr = 0;
  for (;;) {
    const int got = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
    if (got == -1) {
      break;
    }
    switch (got) {
      case 1:
        words.emplace_back(optarg);
        break;
      case 'h':
        wantsHelp = true;
        break;
      case kVersion:
        wantsVersion = true;
        break;
      case 'q':
        out.quiet = true;
        break;
      case kChecksums:
        out.checksumList = true;
        break;
      case 't':
        out.sizeText = optarg;
        sizeGiven = true;
        break;
      case 'd':
        out.folder = optarg;
        if (out.folder.empty()) {
          return refuse("l'option --dossier attend un dossier");
        }
        break;
      case kRecovery: {
        const std::optional<std::uint32_t> count = ParseVolumeCount(optarg);
        if (!count) {
          return refuse(kVolumesWanted);
        }
        out.recoveryVolumes = *count;
        break;
      }
      case ':':
        // mingw-w64's getopt_long also gives ':' for a value after an option that takes none.
        if (!TakesValue(optopt)) {
          return refuse(RefusedOption(argv));
        }
        if (optopt == kRecovery) {
          return refuse(kVolumesWanted);
        }
        return refuse("l'option " + OptionTyped(argv) +
                      (optopt == 't' ? " attend une taille en Ko" : " attend un dossier"));
      default:
        return refuse(RefusedOption(argv));
    }
  }
  // The words after "--".
  for (int i = optind; i < argc; ++i) {
    words.emplace_back(argv[static_cast<std::size_t>(i)]);
  }
  if (wantsHelp || wantsVersion) {
    out.action = wantsHelp ? Action::kHelp : Action::kVersion;
    return parsed;
  }
  if (words.empty()) {
    return refuse("commande manquante");
  }
  const std::string& command = words.front();
  if (command == "decouper" || command == "découper") {
    out.action = Action::kSplit;
  } else if (command == "joindre") {
    out.action = Action::kJoin;
  } else if (command == "verifier" || command == "vérifier") {
    out.action = Action::kVerify;
  } else if (command == "reparer" || command == "réparer") {
    out.action = Action::kRepair;
  } else {
    return refuse("commande inconnue : " + command);
  }
  if (words.size() < 2) {
    return refuse("fichier manquant");
  }
  if (words.size() > 2) {
    return refuse("un seul fichier à la fois : " + words[2]);
  }
  if (out.action != Action::kSplit && sizeGiven) {
    return refuse(command + " ne prend pas de taille");
  }
  if (out.action != Action::kSplit && out.checksumList) {
    return refuse(command + " ne prend pas l'option --controle");
  }
  if (out.action != Action::kSplit && out.recoveryVolumes > 0) {
    return refuse(command + " ne prend pas l'option --reparation");
  }
  if ((out.action == Action::kVerify || out.action == Action::kRepair) && !out.folder.empty()) {
    return refuse(command + " ne prend pas l'option --dossier");
  }
  out.file = words[1];
  return parsed;
}

std::optional<std::uint32_t> ParseVolumeCount(std::string_view sText) {
  const std::optional<std::int64_t> value = ParseDigits(sText, 3);
  if (!value || *value == 0 || *value > kMostVolumes) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::int32_t> ParseSizeKB(std::string_view sText) {
  // Ten digits already exceed the largest size, so the value never overflows.
  const std::optional<std::int64_t> value = ParseDigits(sText, 10);
  if (!value || !Fonctions::IsValidSizeKB(*value)) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

}  // namespace morcelo_cli
