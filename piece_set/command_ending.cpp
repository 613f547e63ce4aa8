/*
 * Builds the endings that a command's steps return, translates error codes and copy results into
 * them, and shows the final one on the host. The factories leave the cause empty; Because attaches
 * it afterwards, and Tell chooses the host call by whether it is set.
 */
#include "command_ending.h"

#include "messages.h"

namespace Fonctions {

Ending Ending::Done(std::string_view text) {
  return {MessageKind::kDone, std::string(messages::kDoneTitle), std::string(text), {}};
}

Ending Ending::Refused(std::string_view title, std::string_view text) {
  return {MessageKind::kRefused, std::string(title), std::string(text), {}};
}

Ending Ending::Failed(std::string_view title, std::string_view text) {
  return {MessageKind::kFailed, std::string(title), std::string(text), {}};
}

Ending Ending::Mended(std::string_view text) {
  return {MessageKind::kMended, std::string(messages::kDoneTitle), std::string(text), {}};
}

void Tell(Host& host, const Ending& ending) {
  // An empty kind equals neither value, so a stopped ending counts as not completed, and the test
  // below returns before kind is dereferenced.
  const bool afterCompletion =
      ending.kind == MessageKind::kDone || ending.kind == MessageKind::kMended;
  if (!ending.kind || (!afterCompletion && host.StopRequested())) {
    return;
  }
  if (ending.cause) {
    host.ShowMessageWithCause(*ending.kind, ending.title, ending.text, ending.cause);
  } else {
    host.ShowMessage(*ending.kind, ending.title, ending.text);
  }
}

bool IsMemoryShortage(const std::error_code& ec) {
  return ec == std::errc::not_enough_memory || ec == std::errc::resource_unavailable_try_again;
}

Ending EndingOfFailure(const std::error_code& ec, Ending otherwise) {
  // Both ec and the caller's ending are dropped here: the memory message goes out without a cause.
  if (IsMemoryShortage(ec)) {
    return Ending::Failed(messages::kNoMemoryTitle, messages::kNoMemory);
  }
  return std::move(otherwise).Because(ec);
}

Ending EndingOfOpen(const std::error_code& ec, std::string_view sName, Ending otherwise) {
  if (ec == std::errc::interrupted) {
    return Ending::Stopped();
  }
  // Only title and text change: the kind stays the caller's, so a refusal remains a refusal, and
  // ec is not attached.
  if (ec == std::errc::too_many_files_open || ec == std::errc::too_many_files_open_in_system) {
    otherwise.title = messages::kTooManyOpenTitle;
    otherwise.text = messages::TooManyOpen(sName);
    return otherwise;
  }
  return std::move(otherwise).Because(ec);
}

StepEnding EndingOfCopy(CopyResult result, std::string_view readName, std::string_view writtenName,
                        const std::error_code& cause) {
  switch (result) {
    case CopyResult::kDone:
      return std::nullopt;
    case CopyResult::kStopped:
      return Ending::Stopped();
    case CopyResult::kReadFailed:
      return Ending::Failed(messages::kUnreadableTitle, messages::Unreadable(readName))
          .Because(cause);
    case CopyResult::kWriteFailed:
      return Ending::Failed(messages::kUnwritableTitle, messages::Unwritable(writtenName))
          .Because(cause);
  }
  // With no default in the switch, a compiler can warn of an enumerator left out; a value that
  // matches no case ends as a stop.
  return Ending::Stopped();
}

}  // namespace Fonctions
