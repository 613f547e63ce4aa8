// The piece-set engine: split a file into numbered pieces and join such a set back into one file.
// It knows no window: everything it shows or asks goes through the caller's Host.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "copy_options.h"
#include "naming.h"
#include "piece_plan.h"

namespace Fonctions {

// What a message tells of the command that shows it.
enum class MessageKind {
  kDone,     // every file is in place
  kRefused,  // stopped before it wrote anything
  kFailed,   // stopped part way; every earlier file is as it was
  // After a completion: what the command had to mend on its way (pieces rebuilt from the
  // recovery files), which the user may want to mend at its source.
  kMended,
};

// What the engine needs from its caller.
class Host {
 public:
  virtual ~Host() = default;
  // Lets the caller's event loop run once.
  virtual void DoEvents() = 0;
  // A modal information message with one OK button; returns once the user has closed it. By
  // then the command has closed its files, removed its temporaries and let go of its folder.
  virtual void ShowMessage(MessageKind kind, const std::string& sTitle,
                           const std::string& sText) = 0;
  // The same message, with the system's error that caused it, when one is known. A host that
  // shows only the message's own texts (the window's boxes) keeps this default.
  virtual void ShowMessageWithCause(MessageKind kind, const std::string& sTitle,
                                    const std::string& sText, const std::error_code& cause) {
    (void)cause;
    ShowMessage(kind, sTitle, sText);
  }
  // Whether the caller asked the running command to stop.
  virtual bool StopRequested() = 0;
  // A remark on how the command works that asks for nothing (a folder that offers no lock): the
  // command line prints it on its error stream; the window, whose boxes all wait for OK, shows
  // none.
  virtual void ShowNotice(const std::string& sTitle, const std::string& sText) {
    (void)sTitle, (void)sText;
  }
  // Bytes copied so far of all the command will copy; for a split or a join, until the last one
  // is copied, only those known to be on the device where the system tells.
  virtual void ShowProgress(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
  // Once every byte is copied, while the command waits for the device: bytes of all it wrote
  // known to be there.
  virtual void ShowFlushProgress(std::uint64_t onDevice, std::uint64_t total) {
    (void)onDevice, (void)total;
  }
};

// Whether a split also writes base.000, the list of its pieces' SHA-256 checksums.
enum class ChecksumList { kLeaveOut, kWrite };

// Cuts the file sPath into pieces of lSizeKB kilobytes beside it, or in the folder sFolder when
// one is given: base.001 (8-byte header, then data), base.002, ..., and with kWrite the list
// base.000, put in place all together or not at all; without, an earlier list of that name goes
// with the earlier pieces. Ends with one message: completion or error; a stop shows none. A
// completion is followed by a note naming the files of an earlier, longer set of the base beyond
// the new count, when there are any (they stay). With lRecoveryVolumes (1 to the piece count,
// where kRecoveryFiles), also the recovery files base.par2 and that many volumes of one
// recovery slice, a slice per piece, put in place with the pieces. Earlier recovery files of this
// program's for the base that it does not rewrite go with the earlier pieces. Another program's are
// never replaced or removed: a split that would write over one is refused.
void SplitFile(const std::string& sPath, std::int32_t lSizeKB, Host& host,
               const CopyOptions& options = {}, ChecksumList list = ChecksumList::kLeaveOut,
               const std::string& sFolder = {}, std::uint32_t lRecoveryVolumes = 0);

// Rebuilds the file whose piece 1 is sPath as base_Copie.ext beside it, or in the folder sFolder
// when one is given, once every piece is found with the length its set gives it; when the list
// base.000 of Morcelo's is there, the copy is put in place only if every piece matches its
// checksum. Ends with one message: completion or error; a stop shows none. Where this program's
// recovery files describe the set, every piece is also checked against them, and pieces missing
// or damaged are rebuilt into the copy (never in place) when the files hold enough recovery
// slices: the completion is then followed by a kMended message naming them; with too few, a
// refusal and nothing written.
void JoinPieces(const std::string& sPath, Host& host, const CopyOptions& options = {},
                const std::string& sFolder = {});

// Checks the set whose piece 1 is sPath without writing anything: every piece there with its
// length and, when the set has a list, its checksum. Ends with one message per piece to fetch
// again (missing, unreadable, damaged), in piece order, then one that sums the set up:
// completion when it is whole, an error otherwise, and the note on files beyond the count as
// after a split. A refusal (no set, a folder that a command holds, a list that is not this
// set's) is the only message; a stop shows none.
void VerifyPieces(const std::string& sPath, Host& host);

// Whether this build reads and writes recovery files (PAR 2.0); the Windows build does not, for
// want of a GF(2^16) library there, and its RepairPieces only says so.
#ifdef _WIN32
inline constexpr bool kRecoveryFiles = false;
#else
inline constexpr bool kRecoveryFiles = true;
#endif

// Rewrites in place, all together or not at all, the damaged and missing pieces of the set whose
// piece 1 or recovery index (base.par2) is sPath, from the recovery files beside them, this
// program's or another's. Ends with one message: completion (the pieces rebuilt, or nothing to
// repair) or error (too few recovery slices, no recovery files); a stop shows none.
void RepairPieces(const std::string& sPath, Host& host);

}  // namespace Fonctions
