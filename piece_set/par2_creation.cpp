/*
 * Computes PAR2 recovery slices over GF(2^16) and writes them out, with the set's checksums, as an
 * index and one file per exponent. The constructor fixes the slice order, the set id and the
 * passes; ReadInputs then feeds chunks in batches to the workers, which hash them into states_ and
 * add them to recovery_. Write turns states_ into the shared packets, stores the first pass, and
 * for later passes has the workers reread the inputs before storing each result. The calls must
 * come in that order, because the packets need finished checksums and a later pass replaces
 * recovery_. Workers avoid locks by splitting inputs, exponents or byte ranges among themselves,
 * so that two of them do not write the same place.
 */
#include "par2_creation.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "crc32.h"
#include "file_io.h"
#include "messages.h"
#include "par2_files.h"
#include "par2_recovery_set.h"

namespace Fonctions::par2 {

namespace {

namespace msg = messages;

// The exponent stands before the slice data in a recovery packet's body, so it counts in the body
// length and in the file length that Files announces.
constexpr std::uint64_t kExponentSize = 4;
// The inputs are read kBatchParts at a time, a part of kPart bytes of each in turn: a batch that
// the workers add to the recovery slices kWindow bytes of the slices at a time, so that those
// bytes of every recovery slice are read from memory once a batch, not once an input.
constexpr std::size_t kPart = std::size_t{64} << 10;
constexpr std::size_t kBatchParts = 16;
constexpr std::uint64_t kWindow = std::uint64_t{8} << 10;
// Batches that wait for the workers, a worker: the ones that hash lag a little behind the others.
constexpr unsigned kWaiting = 2;

// Rounds up to a multiple of 4, the unit of PAR2 packets: 5 gives 8, and 8 stays 8.
std::uint64_t Padded(std::uint64_t length) {
  return (length + 3) / 4 * 4;
}

// Rounds up to whole 16-bit words, the elements of the field: 7 gives 8, and 8 stays 8.
std::uint64_t Even(std::uint64_t length) {
  return length + length % 2;
}

// Adds `count` zero bytes to a slice's checksums: the padding of a file's last slice.
void AddZeros(Md5& md5, std::uint32_t& crc, std::uint64_t count) {
  // One shared block of zeros serves each call. Padding of 100000 bytes takes two turns of the
  // loop, 65536 bytes and then 34464; a count of 0 leaves both checksums as they were.
  static const std::string zeros(std::size_t{64} << 10, '\0');
  while (count > 0) {
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
    md5.Update(zeros.data(), part);
    crc = Crc32(crc, zeros.data(), part);
    count -= part;
  }
}

// Reads an input again: through its own function when it has one, else from its file.
class InputReader {
 public:
  // Keeps a reference, so the Input must outlive the reader.
  explicit InputReader(const Input& input) : input_(input) {}
  // The failure's ending when the bytes cannot be read whole.
  StepEnding Read(std::uint64_t at, char* into, std::size_t size) {
    std::error_code ec;
    // ec is set only on the file path. When the input's own function fails it stays empty, and the
    // ending given as the last argument below is there to describe the failure.
    if (input_.read ? input_.read(at, into, size) : ReadFromFile(at, into, size, ec)) {
      return std::nullopt;
    }
    return EndingOfOpen(ec, input_.name,
                        Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(input_.name)));
  }

 private:
  bool ReadFromFile(std::uint64_t at, char* into, std::size_t size, std::error_code& ec) {
    // The file is opened at the first read and stays open for the next ones, so a reader costs
    // nothing until it is used and one open file while it lives.
    if (!file_.IsOpen()) {
      file_ = io::File::OpenForReading(input_.path, ec);
    }
    // A short read counts as a failure even without an error code, which catches a file that has
    // become shorter than the length recorded for it.
    return file_.IsOpen() && file_.ReadAt(into, size, at, ec) == size && !ec;
  }

  const Input& input_;
  io::File file_;
};

Ending Unwritable(const std::string& sName) {
  return Ending::Failed(msg::kUnwritableTitle, msg::Unwritable(sName));
}

}  // namespace

// The running checksums of one input. One worker alone changes them while the inputs are read, the
// one whose number is the input's index modulo the worker count, so they need no lock.
struct RecoveryFilesWriter::InputState {
  Md5 whole;
  Md5 slice;
  std::uint32_t crc = 0;
  std::uint64_t inSlice = 0;  // bytes of the current slice hashed (its worker)
  std::vector<SliceChecksum> slices;
  Md5Digest wholeDigest{};
  Md5Digest headDigest{};
  bool finished = false;
};

// A volume between its first stripe and its last. The packet hash runs along with the writing,
// since the slice may be too large to be held in memory at once.
struct RecoveryFilesWriter::OpenVolume {
  io::File file;
  std::string name;
  PacketHash hash;
};

RecoveryFilesWriter::RecoveryFilesWriter(std::vector<Input> inputs, std::uint64_t sliceSize,
                                         std::uint32_t count, std::size_t memory, unsigned workers)
    : inputs_(std::move(inputs)),
      sliceSize_(sliceSize),
      count_(count),
      memory_(std::max(memory, gf16::kRegionAlignment)),
      states_(inputs_.size()) {
  // The id comes from the head hash, the length and the name, so headHash must be filled in before
  // construction; the whole file's MD5 is not needed yet.
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const Input& input = inputs_[i];
    states_[i].headDigest = input.headHash;
    ids_.push_back(FileIdOf(input.headHash, input.length, input.name));
  }
  order_.resize(inputs_.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::sort(order_.begin(), order_.end(),
            [&](std::size_t a, std::size_t b) { return IdLess(ids_[a], ids_[b]); });
  std::vector<Id> sorted;
  for (const std::size_t i : order_) {
    sorted.push_back(ids_[i]);
  }
  // Slices are numbered through the inputs in id order, but firstSlice_ is indexed by the input's
  // own position. If input 0 has 3 slices, input 1 has 2 and input 1 sorts first, firstSlice_
  // becomes {2, 0}.
  firstSlice_.resize(inputs_.size());
  std::uint64_t slices = 0;
  for (const std::size_t i : order_) {
    firstSlice_[i] = slices;
    slices += SliceCountOf(inputs_[i].length, sliceSize_);
  }
  // One constant for each input slice, at its number in the set. Recovery slice e is the sum of
  // the input slices, each multiplied by its constant to the power e.
  constants_ = gf16::InputConstants(slices);
  setId_ = SetIdOf(MainBody({sliceSize_, sorted}));
  caches_.resize(std::max(workers, 1U));
  // The first pass must have its buffer before the workers exist, because the first batch given to
  // them is already added to recovery_.
  PlanPasses();
  StartPass(passes_.front());
  workers_ = std::make_unique<ChunkWorkers>(
      workers, [this](const Batch& batch, unsigned worker) { Work(batch, worker); }, kPart,
      kWaiting);
}

// Defined here because InputState and OpenVolume are only declared in the header, and destroying
// the containers that hold them needs the complete types.
RecoveryFilesWriter::~RecoveryFilesWriter() = default;

// Splits the work into passes whose buffers fit the memory: several whole slices each, or one
// stripe of a group of slices. With 32 MiB, slices of 10 MiB and a count of 8, the passes hold
// exponents 0 to 2, 3 to 5, and 6 and 7.
void RecoveryFilesWriter::PlanPasses() {
  if (sliceSize_ <= memory_) {
    const auto perPass = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(memory_ / sliceSize_, 1), count_));
    for (std::uint32_t e = 0; e < count_; e += perPass) {
      passes_.push_back({e, std::min(perPass, count_ - e), 0, sliceSize_});
    }
    return;
  }
  // Slices larger than the memory: stripes of a group of volumes at a time, each open from its
  // first stripe to its last, so that the inputs are read again once a group, not once a volume.
  constexpr std::uint32_t kOpenVolumes = 64;
  const std::uint32_t group = std::min(count_, kOpenVolumes);
  // The memory is divided among the group and rounded down to the alignment, with one alignment
  // unit as the least. For 64 slices in 32 MiB a stripe is at most 512 KiB, so slices of 100 MiB
  // take at least 200 passes a group.
  const std::uint64_t width =
      std::max<std::uint64_t>(memory_ / group / gf16::kRegionAlignment, 1) * gf16::kRegionAlignment;
  // The stripes of a group follow each other from 0 to sliceSize_, an order WritePass and
  // WriteStripe depend on: they open a volume at begin 0, append to it, and finish it when end
  // reaches sliceSize_.
  for (std::uint32_t e = 0; e < count_; e += group) {
    for (std::uint64_t begin = 0; begin < sliceSize_; begin += width) {
      passes_.push_back(
          {e, std::min(group, count_ - e), begin, std::min(begin + width, sliceSize_)});
    }
  }
}

// Must run while the workers are idle, since it replaces the pass, the factors and the buffer that
// they use without a lock.
void RecoveryFilesWriter::StartPass(const Pass& pass) {
  pass_ = pass;
  // Cached factors belong to the exponents of one pass; kept into the next, they would be found by
  // slice number and give wrong sums.
  for (FactorCache& cache : caches_) {
    cache = FactorCache();
  }
  const std::uint64_t width = pass.end - pass.begin;
  stride_ = (width + gf16::kRegionAlignment - 1) / gf16::kRegionAlignment * gf16::kRegionAlignment;
  // The old buffer is freed before the new one is made, so that two of them do not take up memory
  // together. The workers only add to the buffer, so a pass relies on its starting as zeros.
  recovery_.reset();
  recovery_ = gf16::NewAlignedBuffer(static_cast<std::size_t>(stride_ * pass.exponents));
}

// Adds up the lengths from the packet layouts without building a packet. The sums must agree with
// what Descriptions and WriteStripe put out, so a change to a packet there needs the same change
// here.
std::vector<NewFile> RecoveryFilesWriter::Files(const std::string& sBase) const {
  std::vector<NewFile> files;
  // The main packet's body is 8 bytes of slice size, 4 of file count and 16 for each file id.
  std::uint64_t descriptions = kHeaderSize + 12 + 16 * inputs_.size();
  for (const Input& input : inputs_) {
    // 56 is three 16-byte values (file id, whole MD5, head MD5) and the 8-byte length. In the next
    // packet, 16 is the file id and 20 is a slice's MD5 and CRC32.
    descriptions += kHeaderSize + 56 + Padded(input.name.size());
    descriptions += kHeaderSize + 16 + 20 * SliceCountOf(input.length, sliceSize_);
  }
  descriptions += kHeaderSize + Padded(MorcelosCreator().size());
  files.push_back({IndexName(sBase), descriptions});
  for (std::uint32_t e = 0; e < count_; ++e) {
    files.push_back(
        {VolumeName(sBase, e), kHeaderSize + kExponentSize + sliceSize_ + descriptions});
  }
  return files;
}

// Adds a batch to the worker's own recovery slices. It first cuts the chunks at slice and stripe
// borders, then goes through the slices window by window, combining the stretches that reach each
// window.
void RecoveryFilesWriter::Accumulate(const Batch& batch, unsigned worker) {
  const unsigned step = workers_->count();
  // With more workers than exponents some have no slice. Without this return the unsigned
  // subtraction below would wrap around.
  if (worker >= pass_.exponents) {
    return;
  }
  // The worker takes rows worker, worker + step and so on. With 10 exponents and 4 workers, worker
  // 1 has (10 - 1 + 3) / 4 = 3 of them: 1, 5 and 9.
  const std::uint32_t exponents = (pass_.exponents - worker + step - 1) / step;  // worker's
  // The stretches of the batch within one slice and the pass's stripe, at their place in it.
  struct Stretch {
    const char* from;
    std::uint64_t at;
    std::uint64_t size;
  };
  std::vector<Stretch> stretches;
  std::vector<gf16::RegionFactor> factors;  // a stretch's, for each of the worker's exponents
  // These starting values are the wrong way round on purpose: if no stretch falls in the stripe,
  // the window loop below does not run.
  std::uint64_t lowest = pass_.end - pass_.begin;
  std::uint64_t highest = 0;
  for (const std::shared_ptr<Chunk>& chunk : batch) {
    for (std::uint64_t done = 0; done < chunk->size;) {
      const std::uint64_t at = chunk->at + done;
      const std::uint64_t inSlice = at % sliceSize_;
      // A chunk may cross slices. With slices of 100000 bytes, the chunk at 65536 gives 34464
      // bytes at the end of slice 0, then 31072 at the start of slice 1.
      const std::uint64_t part = std::min<std::uint64_t>(chunk->size - done, sliceSize_ - inSlice);
      const std::uint64_t low = std::max(inSlice, pass_.begin);
      // A file's last byte may stand alone in its word: the zero after it completes the word.
      const std::uint64_t high = std::min(inSlice + Even(part), pass_.end);
      if (low < high) {
        stretches.push_back(
            {chunk->bytes.get() + done + (low - inSlice), low - pass_.begin, high - low});
        lowest = std::min(lowest, low - pass_.begin);
        highest = std::max(highest, high - pass_.begin);
        const std::vector<gf16::RegionFactor>& ofSlice =
            FactorsOf(firstSlice_[chunk->input] + at / sliceSize_, worker, exponents);
        // Copied, because the next call to FactorsOf may replace the entry or move the list.
        // Stretch k then has its factors from k * exponents on, which is how the loop below finds
        // them.
        factors.insert(factors.end(), ofSlice.begin(), ofSlice.end());
      }
      done += part;
    }
  }
  // The stretches that cover a window whole are added to it together.
  std::vector<const void*> whole;
  std::vector<const gf16::RegionFactor*> wholeFactors;
  for (std::uint64_t window = lowest; window < highest; window += kWindow) {
    const std::uint64_t windowEnd = std::min(window + kWindow, highest);
    for (std::uint32_t e = 0; e < exponents; ++e) {
      char* slice = recovery_.get() + (worker + std::uint64_t{e} * step) * stride_;
      whole.clear();
      wholeFactors.clear();
      for (std::size_t k = 0; k < stretches.size(); ++k) {
        const Stretch& stretch = stretches[k];
        const std::uint64_t from = std::max(window, stretch.at);
        const std::uint64_t to = std::min(windowEnd, stretch.at + stretch.size);
        // Full windows are collected for one combined call; a stretch that begins or ends inside
        // the window is added alone, over just the bytes it has.
        if (from == window && to == windowEnd) {
          whole.push_back(stretch.from + (from - stretch.at));
          wholeFactors.push_back(&factors[k * exponents + e]);
        } else if (from < to) {
          gf16::MultiplyAdd(stretch.from + (from - stretch.at), slice + from,
                            static_cast<std::size_t>(to - from), factors[k * exponents + e]);
        }
      }
      gf16::MultiplyAddMany(whole.data(), wholeFactors.data(), whole.size(), slice + window,
                            static_cast<std::size_t>(windowEnd - window));
    }
  }
}

// Looks the slice up in the worker's own cache, or computes its factors into the oldest entry. The
// reference holds until the worker's next call or the next pass.
const std::vector<gf16::RegionFactor>& RecoveryFilesWriter::FactorsOf(std::uint64_t slice,
                                                                      unsigned worker,
                                                                      std::uint32_t exponents) {
  FactorCache& cache = caches_[worker];
  for (FactorCache::Entry& entry : cache.entries) {
    if (entry.slice == slice) {
      return entry.factors;
    }
  }
  // The list grows by one entry a miss until it is full, so cache.next points at the new entry;
  // after that it goes round and overwrites the entry filled longest ago.
  if (cache.entries.size() < 2 * kBatchParts) {
    cache.entries.emplace_back();
  }
  FactorCache::Entry& entry = cache.entries[cache.next];
  cache.next = (cache.next + 1) % (2 * kBatchParts);
  entry.slice = slice;
  entry.factors.clear();
  const unsigned step = workers_->count();
  const gf16::Element constant = constants_[slice];
  // The worker's exponents are step apart, so multiplying by constant^step moves from one to the
  // next without a new power each time. With 4 workers, worker 1 of the first pass gets the powers
  // 1, 5, 9.
  const gf16::Element stepFactor = gf16::Power(constant, step);
  gf16::Element factor = gf16::Power(constant, pass_.firstExponent + worker);
  for (std::uint32_t e = 0; e < exponents; ++e) {
    entry.factors.push_back(gf16::PrepareFactor(factor));
    factor = gf16::Multiply(factor, stepFactor);
  }
  return entry.factors;
}

void RecoveryFilesWriter::Work(const Batch& batch, unsigned worker) {
  // While task_ is set, the batch is just a signal to run it and its contents are not looked at.
  if (task_) {
    task_(worker);
    return;
  }
  for (const std::shared_ptr<Chunk>& chunk : batch) {
    // MD5 has to take the bytes in order, so all chunks of an input go to the same worker. Each
    // worker still adds the whole batch to its own recovery slices below.
    if (chunk->hash && chunk->input % workers_->count() == worker) {
      Hash(*chunk);
      if (chunk->last) {
        FinishInput(chunk->input);
      }
    }
  }
  Accumulate(batch, worker);
}

void RecoveryFilesWriter::KeepWholeDigest(InputState& state) {
  // The digest is taken without ending the hash, which goes on with the padding to become the
  // slice's MD5.
  const std::optional<Md5Digest> whole = state.slice.DigestSoFar();
  failed_ = failed_ || !whole;
  state.wholeDigest = whole.value_or(Md5Digest{});
}

void RecoveryFilesWriter::Hash(const Chunk& chunk) {
  InputState& state = states_[chunk.input];
  // A file of one slice has the MD5 of that slice before its padding: one pass gives both.
  const bool oneSlice = inputs_[chunk.input].length <= sliceSize_;
  const char* data = chunk.bytes.get();
  std::size_t size = chunk.size;
  if (!oneSlice) {
    state.whole.Update(data, size);
  }
  while (size > 0) {
    // Stops at the slice's end, so that a chunk that crosses it closes one slice and begins the
    // next with fresh checksums.
    const auto part =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, sliceSize_ - state.inSlice));
    state.slice.Update(data, part);
    state.crc = Crc32(state.crc, data, part);
    state.inSlice += part;
    data += part;
    size -= part;
    if (state.inSlice == sliceSize_) {
      // A file exactly one slice long ends here and has no padding, so its whole digest must be
      // taken before Final.
      if (oneSlice) {
        KeepWholeDigest(state);
      }
      const std::optional<Md5Digest> md5 = state.slice.Final();
      failed_ = failed_ || !md5;
      state.slices.push_back({md5.value_or(Md5Digest{}), state.crc});
      state.slice = Md5();
      state.crc = 0;
      state.inSlice = 0;
    }
  }
}

void RecoveryFilesWriter::FinishInput(std::size_t input) {
  InputState& state = states_[input];
  const bool oneSlice = inputs_[input].length <= sliceSize_;
  // Bytes are left over only when the file does not end on a slice border; otherwise Hash has
  // already stored its last slice. With slices of 100000 bytes, a file of 250000 leaves 50000, and
  // 50000 zeros complete the slice.
  if (state.inSlice > 0) {
    if (oneSlice) {
      KeepWholeDigest(state);
    }
    AddZeros(state.slice, state.crc, sliceSize_ - state.inSlice);
    const std::optional<Md5Digest> md5 = state.slice.Final();
    failed_ = failed_ || !md5;
    state.slices.push_back({md5.value_or(Md5Digest{}), state.crc});
  }
  if (!oneSlice) {
    const std::optional<Md5Digest> whole = state.whole.Final();
    failed_ = failed_ || !whole;
    state.wholeDigest = whole.value_or(Md5Digest{});
  }
  state.finished = true;
}

StepEnding RecoveryFilesWriter::ReadInputs(const std::function<bool()>& turn) {
  Batch batch;
  for (std::size_t group = 0; group < inputs_.size(); group += kBatchParts) {
    const std::size_t groupEnd = std::min(inputs_.size(), group + kBatchParts);
    // What each input of the group has still to read.
    struct Reading {
      InputReader reader;
      std::uint64_t from = 0;
    };
    std::vector<std::unique_ptr<Reading>> readings;
    for (std::size_t i = group; i < groupEnd; ++i) {
      readings.push_back(std::make_unique<Reading>(Reading{InputReader(inputs_[i]), 0}));
    }
    // Each round takes one part of each input that has bytes left. Inputs of 200000 and 70000
    // bytes are read as A, B, A, B, A, A, the last parts being 4464 bytes for B and 3392 for A.
    for (bool more = true; more;) {
      more = false;
      for (std::size_t r = 0; r < readings.size(); ++r) {
        Reading& reading = *readings[r];
        std::uint64_t& from = reading.from;
        const std::uint64_t to = inputs_[group + r].length;
        if (from == to) {
          continue;
        }
        auto chunk = std::make_shared<Chunk>();
        chunk->input = group + r;
        chunk->at = from;
        chunk->size = static_cast<std::size_t>(std::min<std::uint64_t>(kPart, to - from));
        chunk->bytes = workers_->Buffer();
        if (StepEnding failure = reading.reader.Read(from, chunk->bytes.get(), chunk->size)) {
          return failure;
        }
        // Accumulate rounds an odd last part up to a whole word and so reads this byte; without
        // it, what the buffer held before would enter the recovery data. Hash uses the true size
        // and leaves it out.
        chunk->bytes[chunk->size] = '\0';
        chunk->hash = true;
        from += chunk->size;
        chunk->last = from == to;
        more = more || from < to;
        batch.push_back(std::move(chunk));
        if (batch.size() == kBatchParts) {
          workers_->Give(std::move(batch));
          batch.clear();
          if (!turn()) {
            return Ending::Stopped();
          }
        }
      }
    }
  }
  // The last batch is seldom full. A partly filled one is carried over from group to group and
  // given here at the end.
  if (!batch.empty()) {
    workers_->Give(std::move(batch));
  }
  workers_->Drain();
  return std::nullopt;
}

StepEnding RecoveryFilesWriter::ReadAll(const std::function<bool()>& turn) {
  return ReadInputs(turn);
}

// Here the workers divide the bytes of the stripe, not the exponents: each reads its own range of
// every input slice and adds it to that range of all the pass's recovery slices, so an input byte
// is read by one worker.
void RecoveryFilesWriter::ReadShare(unsigned worker) {
  const unsigned count = workers_->count();
  // The worker's share of the stripe, [shareBegin, shareEnd) from its start.
  const std::uint64_t width = pass_.end - pass_.begin;
  // The share is a multiple of the alignment and larger than width / count, so the shares together
  // cover the stripe. The last ones may be shorter or empty, which the limits below allow for.
  const std::uint64_t share =
      (width / count + gf16::kRegionAlignment) / gf16::kRegionAlignment * gf16::kRegionAlignment;
  const std::uint64_t shareBegin = std::min(width, share * worker);
  const std::uint64_t shareEnd = std::min(width, shareBegin + share);
  if (shareBegin == shareEnd) {
    return;
  }
  // Every input slice in turn, kBatchParts of them at a time.
  struct Source {
    std::size_t input;
    std::uint64_t start;   // of the slice in its input
    std::uint64_t length;  // of its bytes in the input
    gf16::Element constant;
  };
  std::vector<Source> sources;
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    for (std::uint64_t start = 0; start < inputs_[i].length; start += sliceSize_) {
      sources.push_back({i, start, std::min(sliceSize_, inputs_[i].length - start),
                         constants_[firstSlice_[i] + start / sliceSize_]});
    }
  }
  std::vector<gf16::AlignedBuffer> buffers;
  for (std::size_t b = 0; b < kBatchParts; ++b) {
    buffers.push_back(gf16::NewAlignedBuffer(kPart + gf16::kRegionAlignment));
  }
  std::map<std::size_t, std::unique_ptr<InputReader>> readers;  // of the group's inputs
  std::vector<gf16::RegionFactor> factors(kBatchParts * pass_.exponents);
  std::vector<std::uint64_t> sizes(kBatchParts);
  std::vector<const void*> whole;  // the members that cover a window whole, added together
  std::vector<const gf16::RegionFactor*> wholeFactors;
  for (std::size_t group = 0; group < sources.size() && !stopping_; group += kBatchParts) {
    const std::size_t members = std::min(kBatchParts, sources.size() - group);
    // Closes the files of the previous group, so that a worker has at most kBatchParts of them
    // open.
    readers.clear();
    for (std::size_t m = 0; m < members; ++m) {
      const gf16::Element constant = sources[group + m].constant;
      gf16::Element factor = gf16::Power(constant, pass_.firstExponent);
      for (std::uint32_t j = 0; j < pass_.exponents; ++j) {
        factors[m * pass_.exponents + j] = gf16::PrepareFactor(factor);
        factor = gf16::Multiply(factor, constant);
      }
    }
    for (std::uint64_t at = shareBegin; at < shareEnd && !stopping_; at += kPart) {
      const std::uint64_t partEnd = std::min(shareEnd, at + kPart);
      for (std::size_t m = 0; m < members; ++m) {
        const Source& source = sources[group + m];
        const std::uint64_t from = pass_.begin + at;
        // Cut at the bytes the input really has. For a last slice of 50000 bytes, the part from 0
        // gives 50000 and the part from 65536 gives none; the missing bytes count as zeros and add
        // nothing to the sums.
        const std::uint64_t to = std::min(pass_.begin + partEnd, source.length);
        sizes[m] = from < to ? to - from : 0;
        if (sizes[m] == 0) {
          continue;
        }
        std::unique_ptr<InputReader>& reader = readers[source.input];
        if (!reader) {
          reader = std::make_unique<InputReader>(inputs_[source.input]);
        }
        if (StepEnding failure = reader->Read(source.start + from, buffers[m].get(),
                                              static_cast<std::size_t>(sizes[m]))) {
          const std::lock_guard<std::mutex> lock(failureMutex_);
          // The first failure is kept, and stopping_ makes the other workers leave at their next
          // part.
          if (!rereadFailure_) {
            rereadFailure_ = failure;
          }
          stopping_ = true;
          return;
        }
        // A file's last byte may stand alone in its word: the zero after it completes the word.
        buffers[m][sizes[m]] = '\0';
        sizes[m] = Even(sizes[m]);
      }
      for (std::uint64_t window = at; window < partEnd; window += kWindow) {
        const std::uint64_t windowEnd = std::min(partEnd, window + kWindow);
        for (std::uint32_t j = 0; j < pass_.exponents; ++j) {
          char* slice = recovery_.get() + j * stride_;
          whole.clear();
          wholeFactors.clear();
          for (std::size_t m = 0; m < members; ++m) {
            // A member with 10000 bytes from at = 0 covers the window 0 to 8192 whole, gives 1808
            // bytes to the next one, and nothing from 16384 on.
            const std::uint64_t end = std::min(windowEnd, at + sizes[m]);
            const gf16::RegionFactor& factor = factors[m * pass_.exponents + j];
            if (end == windowEnd) {
              whole.push_back(buffers[m].get() + (window - at));
              wholeFactors.push_back(&factor);
            } else if (window < end) {
              gf16::MultiplyAdd(buffers[m].get() + (window - at), slice + window,
                                static_cast<std::size_t>(end - window), factor);
            }
          }
          gf16::MultiplyAddMany(whole.data(), wholeFactors.data(), whole.size(), slice + window,
                                static_cast<std::size_t>(windowEnd - window));
        }
      }
    }
  }
}

// The task must be in place before the batch is given, since Work looks at task_ when the batch
// reaches it. It is taken away after the wait, so that later batches are ordinary work again.
bool RecoveryFilesWriter::OnEveryWorker(const std::function<void(unsigned worker)>& task,
                                        const std::function<bool()>& turn) {
  task_ = task;
  stopping_ = false;
  workers_->Give(Batch{});
  const bool goOn = workers_->Drain(
      [&] {
        if (!turn()) {
          stopping_ = true;
          return false;
        }
        return true;
      },
      std::chrono::milliseconds(20));
  task_ = nullptr;
  return goOn;
}

StepEnding RecoveryFilesWriter::ReadOnWorkers(const std::function<bool()>& turn) {
  rereadFailure_.reset();
  const bool goOn = OnEveryWorker([this](unsigned worker) { ReadShare(worker); }, turn);
  // A failed read also sets stopping_, so it is looked at before the turn's answer and reported as
  // itself, not as a stop.
  if (rereadFailure_) {
    return rereadFailure_;
  }
  return goOn ? std::nullopt : StepEnding(Ending::Stopped());
}

// The main body must be the same as the one the constructor made setId_ from, with the ids in the
// same order; the other packets carry that id to show that they belong to the set.
std::string RecoveryFilesWriter::Descriptions() const {
  std::vector<Id> sorted;
  for (const std::size_t i : order_) {
    sorted.push_back(ids_[i]);
  }
  std::string packets = Packet(setId_, PacketType::kMain, MainBody({sliceSize_, sorted}));
  for (const std::size_t i : order_) {
    const FileDescription file{ids_[i], states_[i].wholeDigest, states_[i].headDigest,
                               inputs_[i].length, inputs_[i].name};
    packets += Packet(setId_, PacketType::kFileDescription, FileDescriptionBody(file));
  }
  for (const std::size_t i : order_) {
    packets += Packet(setId_, PacketType::kSliceChecksums,
                      SliceChecksumsBody({ids_[i], states_[i].slices}));
  }
  packets += Packet(setId_, PacketType::kCreator, CreatorBody(MorcelosCreator()));
  return packets;
}

StepEnding RecoveryFilesWriter::WritePass(PendingOutputs& outputs, const std::string& sFolder,
                                          const std::string& sBase,
                                          const std::function<bool()>& turn) {
  volumes_.resize(std::max<std::size_t>(volumes_.size(), pass_.exponents));
  // Volumes are opened at the first stripe alone; later stripes of the group find them in volumes_
  // under the same j.
  if (pass_.begin == 0) {
    for (std::uint32_t j = 0; j < pass_.exponents; ++j) {
      const std::uint32_t exponent = pass_.firstExponent + j;
      std::string exponentBytes;
      AppendNumber(exponentBytes, exponent, kExponentSize);
      std::error_code ec;
      const std::string name = VolumeName(sBase, exponent);
      volumes_[j].reset(new OpenVolume{outputs.Create(sFolder + name, ec), name,
                                       PacketHash(setId_, PacketType::kRecoverySlice)});
      OpenVolume& opened = *volumes_[j];
      opened.hash.Add(exponentBytes.data(), exponentBytes.size());
      // The packet header holds a hash and a length over what follows it, so its place is filled
      // with zeros now and WriteStripe writes it once the slice is complete.
      const std::string placeholder(kHeaderSize, '\0');
      if (!opened.file.IsOpen() || !opened.file.WriteAll(placeholder.data(), kHeaderSize, ec) ||
          !opened.file.WriteAll(exponentBytes.data(), kExponentSize, ec)) {
        return EndingOfOpen(ec, name, Unwritable(name));
      }
    }
  }
  // One place for each volume, written by the one worker that has it, so no lock is needed; the
  // failure returned is the one with the lowest exponent.
  std::vector<StepEnding> endings(pass_.exponents);
  const unsigned count = workers_->count();
  const bool goOn = OnEveryWorker(
      [&](unsigned worker) {
        for (std::uint32_t j = worker; j < pass_.exponents; j += count) {
          endings[j] = WriteStripe(j);
        }
      },
      turn);
  for (const StepEnding& ending : endings) {
    if (ending) {
      return ending;
    }
  }
  return goOn ? std::nullopt : StepEnding(Ending::Stopped());
}

StepEnding RecoveryFilesWriter::WriteStripe(std::uint32_t j) {
  OpenVolume& volume = *volumes_[j];
  const char* data = recovery_.get() + j * stride_;
  const auto width = static_cast<std::size_t>(pass_.end - pass_.begin);
  std::error_code ec;
  volume.hash.Add(data, width);
  if (!volume.file.WriteAll(data, width, ec)) {
    return Unwritable(volume.name);
  }
  if (pass_.end < sliceSize_) {
    return std::nullopt;
  }
  const std::optional<std::string> header = volume.hash.Header(kExponentSize + sliceSize_);
  // The file stands after the slice data at this point, so the descriptions are appended; the
  // header then goes to offset 0, over the zeros left for it.
  const bool written =
      header && volume.file.WriteAll(descriptions_.data(), descriptions_.size(), ec) &&
      volume.file.WriteAllAt(header->data(), header->size(), 0, ec) && volume.file.Flush(ec);
  // Close comes first in the condition, so the file is closed even when a write before it has
  // failed.
  if (!volume.file.Close(ec) || !written) {
    return Unwritable(volume.name);
  }
  volumes_[j].reset();
  return std::nullopt;
}

StepEnding RecoveryFilesWriter::WriteIndex(PendingOutputs& outputs, const std::string& sFolder,
                                           const std::string& sBase) {
  const std::string name = IndexName(sBase);
  const std::string& descriptions = descriptions_;
  std::error_code ec;
  io::File index = outputs.Create(sFolder + name, ec);
  if (!index.IsOpen()) {
    return EndingOfOpen(ec, name, Unwritable(name));
  }
  const bool written =
      index.WriteAll(descriptions.data(), descriptions.size(), ec) && index.Flush(ec);
  if (!index.Close(ec) || !written) {
    return Unwritable(name);
  }
  return std::nullopt;
}

StepEnding RecoveryFilesWriter::Write(PendingOutputs& outputs, const std::string& sFolder,
                                      const std::string& sBase, const std::function<bool()>& turn) {
  // The workers must be done with the last batches before states_ and recovery_ are read here.
  workers_->Drain();
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    if (failed_ || !states_[i].finished) {
      return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(inputs_[i].name));
    }
  }
  // Built once, before the first pass is written: with whole slices, that pass already completes
  // volumes, and each of them ends with these packets.
  descriptions_ = Descriptions();
  for (std::size_t p = 0; p < passes_.size(); ++p) {
    // The first pass was computed while the inputs were read for their checksums, so only the
    // later ones start a new buffer and read again.
    if (p > 0) {
      StartPass(passes_[p]);
      if (StepEnding ending = ReadOnWorkers(turn)) {
        return ending;
      }
    }
    if (StepEnding ending = WritePass(outputs, sFolder, sBase, turn)) {
      return ending;
    }
    if (!turn()) {
      return Ending::Stopped();
    }
  }
  recovery_.reset();
  return WriteIndex(outputs, sFolder, sBase);
}

StepEnding WriteRecoveryFiles(std::vector<Input> inputs, std::uint64_t sliceSize,
                              std::uint32_t count, PendingOutputs& outputs,
                              const std::string& sFolder, const std::string& sBase,
                              const std::function<bool()>& turn, std::size_t memory) {
  // The head hashes come first, because the writer's constructor needs them for the ids and thus
  // for the order of the slices. A file shorter than kHeadLength is hashed whole.
  for (Input& input : inputs) {
    std::string head(static_cast<std::size_t>(std::min(kHeadLength, input.length)), '\0');
    if (StepEnding failure = InputReader(input).Read(0, head.data(), head.size())) {
      return failure;
    }
    input.headHash = Md5Of(head.data(), head.size()).value_or(Md5Digest{});
  }
  RecoveryFilesWriter writer(inputs, sliceSize, count, memory);
  if (StepEnding ending = writer.ReadAll(turn)) {
    return ending;
  }
  return writer.Write(outputs, sFolder, sBase, turn);
}

}  // namespace Fonctions::par2
