// The files a command writes, kept under hidden temporary names in their destination folder
// until all of them are complete, then put in place all together or not at all: a failure, a
// stop or a kill never leaves a half-written file, nor a mix of two sets, under final names.
//
// While they are written the files have no name where the system allows it (io::File::
// CreateTransient): a kill then leaves nothing behind, not even hidden files. Commit() first
// gives each its hidden temporary name, but for a file without a name whose final name held
// nothing when the command prepared (the usual fresh set): that one keeps no name until step 3
// links it straight to its final name (io::File::KeepAs), which fails rather than replace a file
// that appeared there meanwhile. Then, in this order:
//   1. every existing file under a final name gets a hidden backup name: a second hard link,
//      or, where the file system has no links (FAT, some shares, a file at its link limit),
//      a rename done in step 3; the earlier piece 1, and a name only removed, are always
//      renamed;
//   2. the journal (replacement_journal.h) names each final name, its backup and the new file,
//      and is flushed with the folder, before anything is renamed;
//   3. the earlier piece 1 is moved aside, the names only removed are moved aside, each other
//      output is renamed over its final name (or linked to it), and the new piece 1 goes in
//      place last, so that no header ever announces pieces of another set;
//   4. the folder is flushed (on Windows each renamed file too: io::FlushRenames); removing
//      the journal, flushed too, is the commit; then the backups go.
// A failure in steps 2 to 4 rolls every name back (roll_back.h) before Commit() returns. A
// single output with nothing to remove is one rename, all or nothing by itself, and needs no
// journal (nothing more to write on a disk that another program may have filled meanwhile);
// its earlier file keeps a second name until the folder's flush succeeds, and is put back when
// that fails, so that a failure always means "as before". Where the file system has no links,
// it goes through the journal as several outputs do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "file_io.h"
#include "replacement_journal.h"

namespace Fonctions {

class PendingOutputs {
 public:
  // Every file it creates gets these permission bits, less the umask (see io::File::CreateNew).
  explicit PendingOutputs(std::string sFolder, std::uint32_t permissions = io::kNewFilePermissions)
      : folder_(std::move(sFolder)), permissions_(permissions) {}
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;
  ~PendingOutputs();

  // Makes room at once for `outputs` more outputs about to be created, each open for its writer
  // besides the handle that keeps it: the open-file limit raised as their keepers will need, and
  // the process's table of files grown in one step (see io::MakeRoomForOpenFiles).
  void Expect(std::size_t outputs);
  // A new empty temporary file that Commit() renames to sFinalPath, in this folder. The first
  // one created (piece 1, whose header announces the set) is put in place last. With
  // finalHeldNothing (the command found no file there as it prepared, not even a link), a file
  // that appears under sFinalPath meanwhile fails the commit instead of being replaced.
  io::File Create(const std::string& sFinalPath, std::error_code& ec,
                  bool finalHeldNothing = false);
  // Every output gets the mark of the web of the file at sPath, if it has one
  // (mark_of_the_web.h): its data come from that file.
  void MarkLike(const std::string& sPath);
  // A final name in this folder whose file, if any, Commit() removes with the rest.
  void RemoveOnCommit(const std::string& sFinalPath);

  // Puts every output in place and removes the names to remove, all or nothing. False when it
  // could not: failedFinalPath names the file that failed, and every final name holds its
  // earlier file again. Either way every temporary, backup and journal is gone, but for what
  // an undo that failed too still needs (the next command's recovery does it again).
  bool Commit(std::string& failedFinalPath);

  // The journal names the new files by their stamps (file_stamp.h), as on a volume whose file
  // numbers do not last, whatever the volume.
  void StampNewFiles() { stampNewFiles_ = true; }

  // Removes every temporary file not put in place.
  void Discard();

 private:
  struct Output {
    std::string temporary;  // its hidden name; empty while it has none
    std::string final;
    std::optional<io::FileNumber> number;  // of the temporary's file
    io::File keeper;                       // keeps a file without a name alive until Commit()
    bool finalHeldNothing = false;
    bool linkedInPlace = false;  // named only by the link to its final name
  };
  // One final name of a replacement, with what the command needs to know about it.
  struct Placement {
    ReplacedName name;
    std::string temporary;        // empty for a name only removed, or one linked in place
    bool linked = false;          // the backup is a second link, made before the journal
    io::File* unnamed = nullptr;  // the file linked in place, without a name until then
  };

  // A handle that keeps the new file without a name alive, when the process may hold one more.
  io::File KeeperOf(const io::File& file);
  // Which outputs are linked in place: each without a name whose final name held nothing,
  // where the journal names the new files by their numbers.
  void ChooseLinksInPlace();
  bool NameAll(std::string& failedFinalPath);
  // Gives each of these outputs, which have no name yet, its hidden temporary name; nothing when
  // all have one, else the place in `unnamed` of the first that could not.
  std::optional<std::size_t> NameUnnamed(const std::vector<Output*>& unnamed);
  // Nothing when it takes the journal's way.
  std::optional<bool> PutAloneInPlace(std::string& failedFinalPath);
  std::vector<Placement> PlanBackups();
  bool WriteJournal(const std::vector<Placement>& placements);
  // Steps 3 and 4; false with failedFinalPath set.
  bool Replace(const std::vector<Placement>& placements, std::string& failedFinalPath);
  void Undo(const std::vector<Placement>& placements);
  void RemoveBackups(const std::vector<Placement>& placements);
  std::vector<std::string> FinalPaths(const std::vector<Placement>& placements) const;

  std::string folder_;
  std::uint32_t permissions_;
  std::vector<Output> outputs_;
  std::vector<std::string> removals_;
  std::string journal_;  // its path, while it exists
  std::optional<std::string> mark_;
  std::size_t keepers_ = 0;
  bool stampNewFiles_ = false;
  std::optional<std::uint64_t> raisedFrom_;  // the open-file limit before the keepers raised it
  // The open-file limit as the keepers last saw or set it: asked of the system once, not for
  // each file.
  std::optional<std::optional<std::uint64_t>> openFileLimit_;
};

}  // namespace Fonctions
