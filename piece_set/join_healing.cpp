// The join through the recovery files: find the damage by the slices' MD5s, refuse when the
// recovery slices cannot rebuild it, then one pass that copies the intact pieces into the copy
// while it reads them for the rebuild, and writes the rebuilt pieces' data beside them.
#include "join_healing.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "command_pace.h"
#include "messages.h"
#include "par2_files.h"
#include "par2_repair.h"
#include "pending_outputs.h"
#include "shared_steps.h"
#include "slice_md5.h"
#include "watched_flush.h"

namespace Fonctions {

namespace {

namespace msg = messages;

// The recovery set, when it is of the shape this program writes for the set: one slice for
// each piece, piece 1 holding at least its header.
std::optional<par2::RecoverySet> SetToRelyOn(const SetFiles& set) {
  std::optional<par2::RecoverySet> recovery = par2::MorcelosSetOfPieces(set.folder, set.parts.base);
  if (!recovery) {
    return std::nullopt;
  }
  for (const par2::ProtectedFile& file : recovery->files) {
    if (file.slices.size() != 1) {
      return std::nullopt;
    }
    if (file.description.name == PieceName("", set.parts.base, 1) &&
        file.description.length < kHeaderSize) {
      return std::nullopt;
    }
  }
  return recovery;
}

// Where each file of the recovery set goes in the copy, and its checksums on the way.
class CopyLayout {
 public:
  CopyLayout(const CopyOfSet& copy, const par2::RecoverySet& recovery)
      : copy_(copy), recovery_(recovery) {
    std::map<std::string, int> numbers;
    for (int n = 1; n <= copy.set.header.count; ++n) {
      numbers[PieceName("", copy.set.parts.base, n)] = n;
    }
    std::vector<std::uint64_t> dataLengths(recovery.files.size());
    for (const par2::ProtectedFile& file : recovery.files) {
      const int n = numbers.at(file.description.name);
      number_.push_back(n);
      dataLengths[n - 1] = file.description.length - (n == 1 ? kHeaderSize : 0);
    }
    std::vector<std::uint64_t> starts(dataLengths.size());
    for (std::size_t p = 0; p < dataLengths.size(); ++p) {
      starts[p] = total_;
      total_ += dataLengths[p];
    }
    for (const int n : number_) {
      start_.push_back(starts[n - 1]);
    }
    if (copy.digests) {
      hashes_.resize(recovery.files.size());
    }
  }

  std::uint64_t total() const { return total_; }
  int NumberOf(std::size_t file) const { return number_[file]; }

  // Bytes [offset, offset + size) of a file of the set, in order for each file, to the copy;
  // those past the file's length (a slice's padding) are left out.
  bool Put(io::File& output, std::size_t file, std::uint64_t offset, const char* data,
           std::size_t size, std::error_code& ec) {
    const std::uint64_t length = recovery_.files[file].description.length;
    if (offset >= length) {
      return true;
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
    if (!hashes_.empty()) {
      hashes_[file].Update(data, size);
    }
    const std::uint64_t dataStart = number_[file] == 1 ? kHeaderSize : 0;
    if (number_[file] == 1) {
      for (std::uint64_t at = offset; at < std::min<std::uint64_t>(offset + size, kHeaderSize);
           ++at) {
        headerSeen_[at] = static_cast<unsigned char>(data[at - offset]);
      }
    }
    const std::uint64_t skipped = offset < dataStart ? dataStart - offset : 0;
    if (skipped >= size) {
      return true;
    }
    return output.WriteAllAt(data + skipped, size - skipped,
                             start_[file] + offset + skipped - dataStart, ec);
  }

  // Once every byte is put: whether piece 1 holds the header the join read its name and count
  // from (only a rebuilt piece 1 may not), and the pieces that do not match the list.
  bool HeaderMatches(bool pieceOneRebuilt) const {
    return !pieceOneRebuilt || headerSeen_ == copy_.set.headerBytes;
  }
  std::vector<int> ListMismatches() {
    std::vector<int> numbers;
    for (std::size_t f = 0; f < hashes_.size(); ++f) {
      const int n = number_[f];
      if (hashes_[f].Final() != (*copy_.digests)[static_cast<std::size_t>(n - 1)]) {
        numbers.push_back(n);
      }
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

 private:
  const CopyOfSet& copy_;
  const par2::RecoverySet& recovery_;
  std::vector<int> number_;           // of each file's piece
  std::vector<std::uint64_t> start_;  // of each file's data in the copy
  std::uint64_t total_ = 0;
  std::vector<Sha256> hashes_;  // of each file, with a list
  HeaderBytes headerSeen_{};
};

std::vector<std::string> NamesOf(const CopyOfSet& copy, std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> names;
  for (const int n : numbers) {
    names.push_back(PieceName("", copy.set.parts.base, n));
  }
  return names;
}

// The copy, with its intact pieces and the rebuilt ones, flushed and closed when it returns.
StepEnding WriteTheCopy(const CopyOfSet& copy, const par2::RecoverySet& recovery,
                        const par2::Damage& damage, const par2::Solution& solution,
                        CopyLayout& layout, bool reserve, PendingOutputs& outputs,
                        CommandPace& pace, const par2::ReadTurn& turn, bool unverified,
                        bool& unsound) {
  unsound = false;
  const auto unwritable = [&](const std::error_code& ec) {
    return EndingOfFailure(ec,
                           Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(copy.outputName)));
  };
  std::error_code ec;
  io::File output = outputs.Create(copy.outputPath, ec);
  if (!output.IsOpen()) {
    return EndingOfOpen(ec, copy.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(copy.outputName)));
  }
  if (reserve && !output.Reserve(layout.total(), ec)) {
    return EndingOfOpen(ec, copy.outputName,
                        Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(copy.outputName)));
  }
  // With one slice per file, input slice i is file i's.
  std::error_code writeError;
  // The MD5 of each intact slice, when the damage was told by the lengths alone.
  std::vector<Md5> intact(unverified ? recovery.files.size() : 0);
  const par2::SoundBytes sound = [&](std::uint64_t i, std::uint64_t offset, const char* data,
                                     std::size_t size) {
    if (unverified) {
      intact[static_cast<std::size_t>(i)].Update(data, size);
    }
    return layout.Put(output, static_cast<std::size_t>(i), offset, data, size, writeError);
  };
  const par2::RebuiltBytes rebuilt = [&](std::size_t m, std::uint64_t offset, const char* data,
                                         std::size_t size) {
    return layout.Put(output, static_cast<std::size_t>(damage.slices[m]), offset, data, size,
                      writeError);
  };
  // What a repair takes for its stripes, which lets four workers each sum a few rebuilt slices of
  // their own: the copy's writes and the list's checksums come on top, and the whole command
  // stays within 64 MiB.
  constexpr std::size_t kStripes = std::size_t{32} << 20;
  std::string unreadable;
  const par2::RebuildResult result = par2::Rebuild(recovery, copy.set.folder, damage, solution,
                                                   rebuilt, turn, unreadable, kStripes, sound);
  if (writeError) {
    return unwritable(writeError);
  }
  // A piece unreadable, or of its length but unlike its slice: the lengths did not tell all the
  // damage, which reading every piece will.
  unsound = unverified && result == par2::RebuildResult::kUnreadable;
  if (unverified &&
      (result == par2::RebuildResult::kDone || result == par2::RebuildResult::kMismatch)) {
    for (std::size_t f = 0; f < recovery.files.size() && !unsound; ++f) {
      if (!std::binary_search(damage.slices.begin(), damage.slices.end(), f)) {
        AddZeros(intact[f], recovery.sliceSize - recovery.files[f].description.length);
        unsound = intact[f].Final() != recovery.files[f].slices.front().md5;
      }
    }
  }
  if (unsound) {
    return std::nullopt;
  }
  std::vector<int> rebuiltNumbers;
  for (const std::size_t f : damage.files) {
    rebuiltNumbers.push_back(layout.NumberOf(f));
  }
  if (StepEnding ending = par2::EndingOfRebuild(result, unreadable, NamesOf(copy, rebuiltNumbers),
                                                recovery.recoverySlices.size())) {
    return ending;
  }
  const bool pieceOneRebuilt =
      std::find(rebuiltNumbers.begin(), rebuiltNumbers.end(), 1) != rebuiltNumbers.end();
  if (!layout.HeaderMatches(pieceOneRebuilt)) {
    return Ending::Failed(msg::kBadHeaderTitle, msg::kBadHeader);
  }
  if (copy.digests) {
    if (const std::vector<int> bad = layout.ListMismatches(); !bad.empty()) {
      return Ending::Failed(msg::kDamagedTitle, msg::ChecksumMismatches(NamesOf(copy, bad)));
    }
  }
  std::vector<FileToFlush> files;
  files.push_back({std::move(output), layout.total()});
  const FlushOutcome outcome = FlushWhileWatching(
      std::move(files), [&pace](std::uint64_t onDevice) { return pace.WhileFlushing(onDevice); });
  if (outcome.result == FlushOutcome::Result::kStopped) {
    return Ending::Stopped();
  }
  if (outcome.result == FlushOutcome::Result::kFailed) {
    return unwritable(outcome.error);
  }
  return std::nullopt;
}

// Of the recovery set's files, piece 1's; its slice has the same index.
std::size_t PieceOneOf(const par2::RecoverySet& recovery, const std::string& sBase) {
  const std::string name = PieceName("", sBase, 1);
  for (std::size_t f = 0; f < recovery.files.size(); ++f) {
    if (recovery.files[f].description.name == name) {
      return f;
    }
  }
  return 0;  // every set relied on holds piece 1
}

// The permission bits of a copy of the set's data when piece 1 cannot give them: those of a
// piece found whole.
std::uint32_t PermissionsOfAWholePiece(const SetFiles& set, const par2::RecoverySet& recovery,
                                       const par2::Damage& damage) {
  for (std::size_t f = 0; f < recovery.files.size(); ++f) {
    if (!std::binary_search(damage.files.begin(), damage.files.end(), f)) {
      std::error_code ec;
      const io::File file =
          io::File::OpenForReading(set.folder + recovery.files[f].description.name, ec);
      if (file.IsOpen()) {
        return file.PermissionsForData();
      }
    }
  }
  return io::kNewFilePermissions;
}

// Piece 1's header, rebuilt alone from a stripe as narrow as a rebuild takes: nothing when it
// is no header of a set of these pieces.
StepEnding RebuildTheHeader(SetFiles& set, const par2::RecoverySet& recovery,
                            const par2::Damage& damage, const par2::Solution& solution,
                            std::size_t pieceOne) {
  const auto m = static_cast<std::size_t>(
      std::lower_bound(damage.slices.begin(), damage.slices.end(), pieceOne) -
      damage.slices.begin());
  HeaderBytes header{};
  const par2::RebuiltBytes first = [&](std::size_t slice, std::uint64_t, const char* data,
                                       std::size_t size) {
    if (slice != m) {
      return true;
    }
    std::copy(data, data + std::min(size, header.size()), header.begin());
    return false;
  };
  std::string unreadable;
  const par2::RebuildResult result = par2::Rebuild(
      recovery, set.folder, damage, solution, first, [](std::uint64_t) { return true; }, unreadable,
      1);
  if (result == par2::RebuildResult::kUnreadable) {
    return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(unreadable));
  }
  const std::optional<HeaderContent> content = ReadHeader(header);
  if (!content || static_cast<std::size_t>(content->count) != recovery.files.size()) {
    return Ending::Refused(msg::kBadHeaderTitle, msg::kBadHeader);
  }
  set.header = *content;
  set.headerBytes = header;
  return std::nullopt;
}

}  // namespace

struct HealingJoin::State {
  par2::RecoverySet recovery;
  par2::Damage damage;
  par2::Solution solution;
  std::vector<std::string> damagedNames;  // in piece order
  std::optional<SliceChecks> checks;      // while the copy is to check the pieces
  // The damage was told by the lengths alone: the copy checks the other pieces' slices.
  bool unverified = false;
  bool lookAgain = false;  // the copy found a piece of its length unlike its slice
};

namespace {

// When every piece opens with the length the recovery files give it, and they name the pieces
// of this set, one each: the MD5 of each piece's slice, for the copy to check.
std::optional<SliceChecks> ChecksOfWholeLengths(const SetFiles& set,
                                                const par2::RecoverySet& recovery) {
  if (static_cast<std::size_t>(set.header.count) != recovery.files.size()) {
    return std::nullopt;
  }
  std::map<std::string, int> numbers;
  for (int n = 1; n <= set.header.count; ++n) {
    numbers[PieceName("", set.parts.base, n)] = n;
  }
  SliceChecks checks{.sliceSize = recovery.sliceSize, .md5s = {}};
  checks.md5s.resize(recovery.files.size());
  std::vector<bool> named(recovery.files.size());
  for (const par2::ProtectedFile& file : recovery.files) {
    const auto number = numbers.find(file.description.name);
    if (number == numbers.end() || named[static_cast<std::size_t>(number->second - 1)]) {
      return std::nullopt;
    }
    std::error_code ec;
    const io::File piece = io::File::OpenForReading(set.folder + file.description.name, ec);
    const std::uint64_t length = piece.IsOpen() ? piece.Length(ec) : 0;
    if (!piece.IsOpen() || ec || length != file.description.length) {
      return std::nullopt;
    }
    named[static_cast<std::size_t>(number->second - 1)] = true;
    checks.md5s[static_cast<std::size_t>(number->second - 1)] = file.slices.front().md5;
  }
  return checks;
}

// When every file of the recovery set is a piece of this set, one each, and those whose length
// differs (or that are missing) are a few that the recovery slices can rebuild, piece 1 not among
// them: true, and that damage.
bool DamageOfLengths(const SetFiles& set, const par2::RecoverySet& recovery, par2::Damage& damage) {
  damage = {};
  if (static_cast<std::size_t>(set.header.count) != recovery.files.size()) {
    return false;
  }
  std::vector<bool> named(recovery.files.size());
  for (std::size_t f = 0; f < recovery.files.size(); ++f) {
    const par2::ProtectedFile& file = recovery.files[f];
    int number = 0;
    for (int n = 1; n <= set.header.count && number == 0; ++n) {
      if (file.description.name == PieceName("", set.parts.base, n)) {
        number = n;
      }
    }
    if (number == 0 || named[static_cast<std::size_t>(number - 1)]) {
      return false;
    }
    named[static_cast<std::size_t>(number - 1)] = true;
    std::error_code ec;
    const io::File piece = io::File::OpenForReading(set.folder + file.description.name, ec);
    const std::uint64_t length = piece.IsOpen() ? piece.Length(ec) : 0;
    if (!piece.IsOpen() || ec || length != file.description.length) {
      if (number == 1) {
        return false;
      }
      damage.files.push_back(f);
      damage.slices.push_back(f);  // one slice per file, in the files' order
    }
  }
  return !damage.files.empty() && damage.files.size() <= recovery.recoverySlices.size();
}

// Once the damage is known: nothing and `needed` false when there is none to rebuild, or piece 1
// is sound and its header not of the recovery set; otherwise the refusal when the recovery
// slices cannot rebuild it, or nothing and the solution (with the header, when piece 1 is
// rebuilt).
StepEnding PlanTheRebuild(HealingJoin::State& state, SetFiles& set, bool headerRead, bool& needed) {
  needed = false;
  const par2::RecoverySet& recovery = state.recovery;
  const par2::Damage& damage = state.damage;
  const std::size_t pieceOne = PieceOneOf(recovery, set.parts.base);
  const bool pieceOneRebuilt = std::binary_search(damage.slices.begin(), damage.slices.end(),
                                                  static_cast<std::uint64_t>(pieceOne));
  // A sound piece 1 gives the header, which must then count the recovery set's pieces; a
  // damaged one is rebuilt, its header with it.
  if (damage.files.empty() || (!pieceOneRebuilt && !headerRead) ||
      (!pieceOneRebuilt && static_cast<std::size_t>(set.header.count) != recovery.files.size())) {
    return std::nullopt;
  }
  state.damagedNames.clear();
  for (int n = 1; n <= static_cast<int>(recovery.files.size()); ++n) {
    for (const std::size_t f : damage.files) {
      if (recovery.files[f].description.name == PieceName("", set.parts.base, n)) {
        state.damagedNames.push_back(recovery.files[f].description.name);
      }
    }
  }
  std::optional<par2::Solution> solution = par2::Solve(recovery, damage.slices);
  if (!solution) {
    return Ending::Refused(msg::kRepairImpossibleTitle,
                           msg::Unrepairable(state.damagedNames, recovery.recoverySlices.size()));
  }
  state.solution = std::move(*solution);
  if (pieceOneRebuilt) {
    if (StepEnding ending = RebuildTheHeader(set, recovery, damage, state.solution, pieceOne)) {
      return ending;
    }
    if (!headerRead) {
      set.permissions = PermissionsOfAWholePiece(set, recovery, damage);
    }
  }
  needed = true;
  return std::nullopt;
}

}  // namespace

HealingJoin::HealingJoin() = default;
HealingJoin::~HealingJoin() = default;

StepEnding HealingJoin::Look(SetFiles& set, bool headerRead, Host& host) {
  std::optional<par2::RecoverySet> found = SetToRelyOn(set);
  if (!found) {
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->recovery = std::move(*found);
  const par2::RecoverySet& recovery = state->recovery;
  // A set whose lengths show no damage is checked by its copy, which reads every piece anyway:
  // only a damaged set is read twice.
  if (headerRead) {
    state->checks = ChecksOfWholeLengths(set, recovery);
    if (state->checks) {
      state_ = std::move(state);
      return std::nullopt;
    }
  }
  if (headerRead && DamageOfLengths(set, recovery, state->damage)) {
    bool needed = false;
    if (!PlanTheRebuild(*state, set, headerRead, needed) && needed) {
      state->unverified = true;
      state_ = std::move(state);
      return std::nullopt;
    }
  }
  return FindAndPlan(std::move(state), set, headerRead, host);
}

StepEnding HealingJoin::FindAndPlan(std::unique_ptr<State> state, SetFiles& set, bool headerRead,
                                    Host& host) {
  const par2::RecoverySet& recovery = state->recovery;
  state->unverified = false;
  state->lookAgain = false;
  // The check shows no progress, so that a whole set's join starts its own from nothing; the
  // host has its turns as often as a copy gives them.
  auto lastTurn = std::chrono::steady_clock::now();
  const par2::ReadTurn turn = [&host, &lastTurn](std::uint64_t) {
    if (std::chrono::steady_clock::now() - lastTurn >= std::chrono::milliseconds(100)) {
      host.DoEvents();
      lastTurn = std::chrono::steady_clock::now();
    }
    return !host.StopRequested();
  };
  if (StepEnding ending = par2::FindDamage(recovery, set.folder, state->damage, turn)) {
    return ending;
  }
  bool needed = false;
  if (StepEnding ending = PlanTheRebuild(*state, set, headerRead, needed)) {
    return ending;
  }
  state_.reset();
  if (needed) {
    state_ = std::move(state);
  }
  return std::nullopt;
}

bool HealingJoin::MustLookAgain() const {
  return state_ != nullptr && state_->lookAgain;
}

StepEnding HealingJoin::LookAgain(SetFiles& set, Host& host) {
  return FindAndPlan(std::move(state_), set, true, host);
}

bool HealingJoin::RebuildsPieceOne(const SetFiles& set) const {
  if (state_ == nullptr) {
    return false;
  }
  const std::size_t pieceOne = PieceOneOf(state_->recovery, set.parts.base);
  return std::binary_search(state_->damage.slices.begin(), state_->damage.slices.end(),
                            static_cast<std::uint64_t>(pieceOne));
}

const SliceChecks* HealingJoin::ChecksDuringCopy() const {
  return state_ && state_->checks ? &*state_->checks : nullptr;
}

StepEnding HealingJoin::Mend(SetFiles& set, const std::vector<int>& numbers) {
  State& state = *state_;
  state.damage = {};
  for (std::size_t f = 0; f < state.recovery.files.size(); ++f) {
    const std::string& name = state.recovery.files[f].description.name;
    for (const int n : numbers) {
      if (name == PieceName("", set.parts.base, n)) {
        state.damage.files.push_back(f);
        state.damage.slices.push_back(f);  // one slice per file, in the files' order
      }
    }
  }
  bool needed = false;
  StepEnding ending = PlanTheRebuild(state, set, true, needed);
  if (!ending && needed) {
    state.checks.reset();
  }
  return ending;
}

bool HealingJoin::Needed() const {
  return state_ != nullptr && !state_->checks;
}

std::vector<Ending> HealingJoin::Join(const CopyOfSet& copy, Host& host) {
  const par2::RecoverySet& recovery = state_->recovery;
  const par2::Damage& damage = state_->damage;
  const par2::Solution& solution = state_->solution;
  const std::vector<std::string>& damagedNames = state_->damagedNames;
  CopyLayout layout(copy, recovery);
  // Progress counts the bytes read: the intact pieces, and the recovery slices, longer than
  // the pieces they stand for.
  std::uint64_t total = 0;
  for (std::size_t f = 0; f < recovery.files.size(); ++f) {
    if (!std::binary_search(damage.slices.begin(), damage.slices.end(), f)) {
      total += recovery.files[f].description.length;
    }
  }
  total += solution.recoverySlices.size() * recovery.sliceSize;
  CommandPace pace(host, total);
  std::uint64_t done = 0;
  const par2::ReadTurn turn = [&pace, &done, total](std::uint64_t bytes) {
    done += bytes;
    return pace.AfterChunk(std::min(done, total));
  };
  bool reserve = false;
  if (StepEnding refusal =
          CheckRoom(copy.outputFolder, {{copy.outputName, layout.total()}}, reserve)) {
    return std::vector{*refusal};
  }
  // The copy holds the set's data: whoever may not read piece 1 may not read it.
  PendingOutputs outputs(copy.outputFolder, copy.set.permissions);
  outputs.MarkLike(PieceName(copy.set.folder, copy.set.parts.base, 1));
  bool unsound = false;
  if (StepEnding failure = WriteTheCopy(copy, recovery, damage, solution, layout, reserve, outputs,
                                        pace, turn, state_->unverified, unsound)) {
    return std::vector{*failure};
  }
  if (unsound) {
    state_->lookAgain = true;
    return {};
  }
  if (StepEnding failure = PutInPlace(outputs)) {
    return std::vector{*failure};
  }
  return std::vector{Ending::Done(msg::kJoinDone),
                     Ending::Mended(msg::PiecesRebuilt(damagedNames))};
}

}  // namespace Fonctions
