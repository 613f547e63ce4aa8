/*
 * Carries a command from its words to its exit status, in stages that can each end it early. Usage
 * errors, help and version are answered as soon as the words are parsed; the other four actions go
 * on to checks of the size and the folder, and only then to the stop handlers, the host and the
 * engine. The status comes from the host's outcome or, if there is none, from the recorded stop.
 */
#include "run_cli.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "arguments.h"
#include "console_host.h"
#include "console_output.h"
#include "fonctions.h"
#include "messages.h"
#include "stop_signal.h"
#include "system_reason.h"
#include "terminal.h"
#include "usage.h"

#ifndef MORCELO_VERSION
// Shown by --version when the build defines no MORCELO_VERSION: the line then ends in a question
// mark.
#define MORCELO_VERSION "?"
#endif

namespace morcelo_cli {

namespace {

constexpr int kDone = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

// The folder of --dossier, as the user typed it, where no folder is.
std::string NoSuchFolder(std::string_view folder) {
  return " impossible d'écrire dans le dossier " + std::string(folder);
}

// Why the folder of --dossier, in UTF-8, is none: nothing when it is a folder.
std::optional<std::errc> WhyNoFolder(const std::string& sFolder) {
  // Built from char8_t text, the path is read as UTF-8 on each platform; from plain char, Windows
  // would read it in its ANSI code page and miss accented folders.
  const std::filesystem::path path(std::u8string(sFolder.begin(), sFolder.end()));
  std::error_code ec;
  // Links are followed, so a link to a folder passes. Given ec, a failed lookup shows in the
  // result instead of throwing.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) {
    return std::nullopt;
  }
  return std::filesystem::exists(status) ? std::errc::not_a_directory
                                         : std::errc::no_such_file_or_directory;
}

int Refuse(std::string_view title, std::string_view text) {
  WriteLine(Stream::kError, MessageLine(std::string(title), std::string(text)));
  return kError;
}

int RunEngine(const Arguments& arguments) {
  // A join or a check of a file that is not piece 1 is the engine's to refuse: only it reads the
  // name the file has of its own (on Windows "ARCHIV~1.001" may stand for "archive.001x").
  const std::string& file = arguments.file;
  std::optional<std::int32_t> sizeKB;
  if (arguments.action == Action::kSplit) {
    // Only a split reads sizeKB, so *sizeKB below is dereferenced only where this check has
    // passed. With both the size and the folder wrong, the user hears of the size.
    sizeKB = ParseSizeKB(arguments.sizeText);
    if (!sizeKB) {
      return Refuse(Fonctions::messages::kBadSizeTitle, Fonctions::messages::kBadSize);
    }
  }

  if (const std::optional<std::errc> cause =
          arguments.folder.empty() ? std::nullopt : WhyNoFolder(arguments.folder)) {
    WriteLine(Stream::kError, MessageLine(std::string(Fonctions::messages::kUnwritableTitle),
                                          NoSuchFolder(arguments.folder)) +
                                  " : " + SystemReason(std::make_error_code(*cause)));
    return kError;
  }

  InstallStopHandlers();
  ConsoleHost host(arguments.quiet, !arguments.quiet && CanRedrawLine(Stream::kError));
  switch (arguments.action) {
    case Action::kSplit:
      Fonctions::SplitFile(file, *sizeKB, host, {},
                           arguments.checksumList ? Fonctions::ChecksumList::kWrite
                                                  : Fonctions::ChecksumList::kLeaveOut,
                           arguments.folder, arguments.recoveryVolumes);
      break;
    case Action::kJoin:
      Fonctions::JoinPieces(file, host, {}, arguments.folder);
      break;
    case Action::kVerify:
      Fonctions::VerifyPieces(file, host);
      break;
    case Action::kRepair:
      Fonctions::RepairPieces(file, host);
      break;
    case Action::kHelp:
    case Action::kVersion:
      break;
  }
  host.EndProgress();
  switch (host.outcome()) {
    case Outcome::kDone:
      return kDone;
    case Outcome::kError:
      return kError;
    case Outcome::kNoMessage:
      break;
  }
  // The engine ends silently only when it was asked to stop.
  const int stopped = StopExitStatus();
  // Ctrl-C gives 130 here. With no stop recorded the status is 1, so that a silent end does not
  // pass for success.
  return stopped != 0 ? stopped : kError;
}

int Run(const std::vector<std::string>& args) {
  const ParsedArguments parsed = ParseArguments(args);
  if (!parsed.usageError.empty()) {
    WriteLine(Stream::kError, std::string(kProgramName) + " : " + parsed.usageError);
    WriteLine(Stream::kError, UsageLine());
    return kUsage;
  }
  switch (parsed.arguments.action) {
    case Action::kHelp:
      WriteText(Stream::kOutput, HelpText());
      return kDone;
    case Action::kVersion:
      WriteLine(Stream::kOutput, std::string(kProgramName) + " " + MORCELO_VERSION);
      return kDone;
    case Action::kSplit:
    case Action::kJoin:
    case Action::kVerify:
    case Action::kRepair:
      break;
  }
  return RunEngine(parsed.arguments);
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
  const int status = Run(args);
  // Buffered text may fail to be written only now, on a full disk for instance. A 0 then becomes
  // 1, while a usage error's 2 or a stop's 130 is kept.
  if (!FlushOutput(Stream::kOutput)) {
    WriteLine(Stream::kError, std::string(kOutputUnwritable));
    return status == kDone ? kError : status;
  }
  return status;
}

}  // namespace morcelo_cli
