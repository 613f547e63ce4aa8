// The join of a set that this program's recovery files describe: every piece is checked against
// the slice checksums they hold, and pieces missing or damaged are rebuilt into the copy from
// their recovery slices. The pieces themselves are only read.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_ending.h"
#include "md5.h"
#include "set_files.h"
#include "sha256.h"

namespace Fonctions {

// What the join knows once it has read piece 1's header, named its copy and read the list.
struct CopyOfSet {
  const SetFiles& set;
  // Of each piece, from the list of Morcelo's beside the set; nothing without one.
  const std::optional<std::vector<Sha256Digest>>& digests;
  const std::string& outputFolder;  // a folder part, with its separator
  const std::string& outputPath;
  const std::string& outputName;
};

// The MD5 each piece's recovery slice must have, for a copy that checks its pieces as it goes.
struct SliceChecks {
  std::uint64_t sliceSize = 0;
  std::vector<Md5Digest> md5s;  // of piece n at n - 1
};

// A join through this program's recovery files, in two steps around the naming of the copy.
class HealingJoin {
 public:
  HealingJoin();
  ~HealingJoin();
  HealingJoin(const HealingJoin&) = delete;
  HealingJoin& operator=(const HealingJoin&) = delete;

  // Once the folder is held and piece 1's header read into `set` (headerRead false when it
  // could not be): looks at the set against the recovery files of this program's that describe
  // it. Nothing to do when there are none, or piece 1 is sound but its header is not of their
  // set: Needed() stays false. When every piece opens with the length they give, and the header
  // is read, no piece is read: Needed() stays false and ChecksDuringCopy() gives what the copy
  // must check. When the header is read and the lengths show the damage, piece 1 sound and
  // enough recovery slices for every piece of another length, no piece is read either: the
  // pieces of these are rebuilt and the copy checks the others' slices as it reads them (see
  // Join). Otherwise every piece is read against them: nothing to do when each is whole;
  // the refusal when the recovery slices cannot rebuild the damage (nothing written); or
  // nothing and Needed(): when piece 1 is to be rebuilt, set's header is then the rebuilt one.
  StepEnding Look(SetFiles& set, bool headerRead, Host& host);
  bool Needed() const;
  // What a copy of the set must check of its pieces; nothing when it need not.
  const SliceChecks* ChecksDuringCopy() const;
  // Once a copy found the pieces numbered `numbers` (in order) unlike their slices' MD5, or
  // unreadable: as Look when it finds that damage.
  StepEnding Mend(SetFiles& set, const std::vector<int>& numbers);
  // Once the copy is named and the list read: the copy written with the pieces rebuilt and put
  // in place, then the completion and the note naming the pieces rebuilt; or a failure or a
  // stop. Every file is closed and every temporary removed when it returns. No ending, and
  // LookAgain() true, when a piece of its length was found unlike its slice's MD5 by then.
  std::vector<Ending> Join(const CopyOfSet& copy, Host& host);
  bool MustLookAgain() const;
  // Then: every piece read against the recovery files, as Look does when the lengths do not
  // tell the damage; the rebuild then waits for Join again.
  StepEnding LookAgain(SetFiles& set, Host& host);
  // Whether the rebuild gives piece 1, and so the set's own header.
  bool RebuildsPieceOne(const SetFiles& set) const;

  struct State;  // what Look found, known to join_healing.cpp alone

 private:
  // Every piece read against the recovery files, and the rebuild planned from what they show.
  StepEnding FindAndPlan(std::unique_ptr<State> state, SetFiles& set, bool headerRead, Host& host);

  std::unique_ptr<State> state_;
};

}  // namespace Fonctions
