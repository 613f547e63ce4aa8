#include "run_cli.h"

#include <optional>
#include <string_view>

#include "arguments.h"
#include "console_host.h"
#include "console_output.h"
#include "fonctions.h"
#include "messages.h"
#include "stop_signal.h"
#include "terminal.h"
#include "usage.h"

#ifndef MORCELO_VERSION
#define MORCELO_VERSION "?"
#endif

namespace morcelo_cli {

namespace {

constexpr int kDone = 0;
constexpr int kError = 1;
constexpr int kUsage = 2;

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
    sizeKB = ParseSizeKB(arguments.sizeText);
    if (!sizeKB) {
      return Refuse(Fonctions::messages::kBadSizeTitle, Fonctions::messages::kBadSize);
    }
  }

  InstallStopHandlers();
  ConsoleHost host(arguments.quiet, !arguments.quiet && IsTerminal(Stream::kError));
  switch (arguments.action) {
    case Action::kSplit:
      Fonctions::SplitFile(file, *sizeKB, host, {},
                           arguments.checksumList ? Fonctions::ChecksumList::kWrite
                                                  : Fonctions::ChecksumList::kLeaveOut);
      break;
    case Action::kJoin:
      Fonctions::JoinPieces(file, host);
      break;
    case Action::kVerify:
      Fonctions::VerifyPieces(file, host);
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
      break;
  }
  return RunEngine(parsed.arguments);
}

}  // namespace

int RunCli(const std::vector<std::string>& args) {
  const int status = Run(args);
  if (!FlushOutput(Stream::kOutput)) {
    WriteLine(Stream::kError, std::string(kOutputUnwritable));
    return status == kDone ? kError : status;
  }
  return status;
}

}  // namespace morcelo_cli
