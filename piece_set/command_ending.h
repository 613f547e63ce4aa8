// How a split or a join ends: the one message it shows, or none when it was asked to stop. The
// steps of a command return one as soon as they know it; the command tells it to the host only
// once every file is closed, every temporary removed and the folder let go.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "fonctions.h"
#include "messages.h"
#include "range_copy.h"

namespace Fonctions {

struct Ending {
  std::optional<MessageKind> kind;  // nothing: stopped, no message
  std::string title;
  std::string text;
  std::error_code cause;  // the system's error behind a failure, when one is known

  // The same ending, caused by the system's error ec.
  Ending Because(const std::error_code& ec) && {
    cause = ec;
    return std::move(*this);
  }

  static Ending Done(std::string_view text);
  static Ending Refused(std::string_view title, std::string_view text);
  static Ending Failed(std::string_view title, std::string_view text);
  // What a completed command mended on its way, told after its completion.
  static Ending Mended(std::string_view text);
  static Ending Stopped() { return {}; }
};

// What a step gives back: nothing when the command goes on.
using StepEnding = std::optional<Ending>;

// Shows the ending's message, if any. A command the caller asked to stop shows none but its
// completion: whatever failed once the stop was asked for (an open, a flush or a rename cut short)
// failed because of it, and every earlier file is as it was, as after any stop.
void Tell(Host& host, const Ending& ending);

// Runs a command whose allocations the system may refuse (a low ulimit -v, a machine out of
// memory): a refusal ends it as a failure, once the exception has gone past the owners of its
// files, which closed them and removed its temporaries. Returns what the command returns.
template <typename Command>
auto WithinMemory(Command&& command) -> decltype(command()) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    return decltype(command()){Ending::Failed(messages::kNoMemoryTitle, messages::kNoMemory)};
  }
}

// Whether a failure code says that memory ran short (an allocation, a mapping, or the stack of a
// thread refused): such a failure is no fault of the file that was being read or written.
bool IsMemoryShortage(const std::error_code& ec);
// The ending of a failure: memory short when ec says so, otherwise `otherwise`, caused by ec.
Ending EndingOfFailure(const std::error_code& ec, Ending otherwise);

// What a failed open or creation of the file sName means for the command: a stop when a stop
// request cut it short, too many open files when the system says so, otherwise `otherwise`,
// caused by ec.
Ending EndingOfOpen(const std::error_code& ec, std::string_view sName, Ending otherwise);

// What a copy's result means for the command: nothing when it is done; otherwise a stop, or the
// failure of the file that was read (readName) or written (writtenName), caused by cause.
StepEnding EndingOfCopy(CopyResult result, std::string_view readName, std::string_view writtenName,
                        const std::error_code& cause = {});

}  // namespace Fonctions
