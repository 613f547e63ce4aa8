// Writes the recovery files of a set: the index BASE.par2 (the packets that describe the set) and
// `count` volumes, one recovery slice each with those packets again, so that any volume serves
// without the index. The order of the input slices follows the files' ids, made from their first
// 16 KiB: their MD5 is given first, with each input. Then the inputs are read once (ReadAll),
// which gives their checksums and the first recovery slices; recovery slices that do not fit in
// the memory given are computed afterwards, by reading the inputs again, a group of whole slices
// at a time, or for slices larger than the memory, stripes of up to 64 of them. The inputs are
// read a few at a time, a part of each in turn, so that the workers add the same stretch of
// several inputs to each recovery slice while that stretch is in the processor's cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "command_ending.h"
#include "gf16.h"
#include "par2_packets.h"
#include "par2_workers.h"
#include "pending_outputs.h"
#include "shared_steps.h"

namespace Fonctions::par2 {

// Reads [at, at + size) of an input into `into`; false when it cannot.
using ReadInput = std::function<bool(std::uint64_t at, char* into, std::size_t size)>;

struct Input {
  std::string name;  // as the recovery files name it, without folder
  std::string path;  // where it is read, when it has no `read`
  std::uint64_t length = 0;
  Md5Digest headHash{};  // of its first kHeadLength bytes, or all of them when it is shorter
  // Reads it instead of its path when given: a split's piece from its header and the source.
  ReadInput read;
};

class RecoveryFilesWriter {
 public:
  static constexpr std::size_t kMemory = std::size_t{32} << 20;

  // sliceSize a multiple of 4, count at most 65535 and inputs of at most 32768 slices in all.
  // The work is shared by `workers` threads.
  RecoveryFilesWriter(std::vector<Input> inputs, std::uint64_t sliceSize, std::uint32_t count,
                      std::size_t memory = kMemory, unsigned workers = RecoveryWorkerCount());
  ~RecoveryFilesWriter();
  RecoveryFilesWriter(const RecoveryFilesWriter&) = delete;
  RecoveryFilesWriter& operator=(const RecoveryFilesWriter&) = delete;

  // The files it writes for sBase, without folder, with their lengths: known before any byte.
  std::vector<NewFile> Files(const std::string& sBase) const;

  // Reads every input whole (its file, or its `read`), for their checksums and the first recovery
  // slices; the work goes on on the worker threads. A turn between parts; it returns false to
  // stop.
  StepEnding ReadAll(const std::function<bool()>& turn);

  // Once every input is given whole: writes the files as temporaries of outputs, under the
  // final names of sFolder (a folder part with its separator), flushed and closed; reads the
  // inputs again for what did not fit. A turn between chunks; it returns false to stop.
  StepEnding Write(PendingOutputs& outputs, const std::string& sFolder, const std::string& sBase,
                   const std::function<bool()>& turn);

 private:
  struct InputState;
  // One computation over the inputs: exponents [firstExponent, firstExponent + exponents), the
  // bytes [begin, end) of every slice.
  struct Pass {
    std::uint32_t firstExponent = 0;
    std::uint32_t exponents = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
  };

  void PlanPasses();
  void StartPass(const Pass& pass);
  // Worker w's share of a batch: the checksums of the chunks whose input is w's, and the recovery
  // slices of every exponent that is w's.
  void Work(const Batch& batch, unsigned worker);
  void Accumulate(const Batch& batch, unsigned worker);
  // The region factors of an input slice for worker's exponents of the pass, kept for the next
  // batches, which hold further parts of the same slices.
  const std::vector<gf16::RegionFactor>& FactorsOf(std::uint64_t slice, unsigned worker,
                                                   std::uint32_t exponents);
  void Hash(const Chunk& chunk);
  void FinishInput(std::size_t input);
  void KeepWholeDigest(InputState& state);
  // Reads every input whole and gives it to the workers, for its checksums and the first pass.
  StepEnding ReadInputs(const std::function<bool()>& turn);
  // A later pass: each worker reads its own share of the pass's stripe of every slice, and adds
  // it to every recovery slice of the pass.
  StepEnding ReadOnWorkers(const std::function<bool()>& turn);
  void ReadShare(unsigned worker);
  // Runs task(worker) on every worker at once instead of a batch's work, with turns while it
  // waits; false when a turn asked to stop.
  bool OnEveryWorker(const std::function<void(unsigned worker)>& task,
                     const std::function<bool()>& turn);
  std::string Descriptions() const;
  // The pass's recovery slices into their volumes, opened first (in order), then written and,
  // at their last stripe, finished and closed by the workers, a volume each in turn.
  StepEnding WritePass(PendingOutputs& outputs, const std::string& sFolder,
                       const std::string& sBase, const std::function<bool()>& turn);
  StepEnding WriteStripe(std::uint32_t j);
  StepEnding WriteIndex(PendingOutputs& outputs, const std::string& sFolder,
                        const std::string& sBase);

  std::vector<Input> inputs_;
  std::uint64_t sliceSize_;
  std::uint32_t count_;
  std::size_t memory_;
  std::vector<std::size_t> order_;         // the inputs in the order of their slices
  std::vector<std::uint64_t> firstSlice_;  // of each input
  std::vector<gf16::Element> constants_;   // of each input slice
  std::vector<Id> ids_;                    // of each input
  Id setId_{};
  std::string descriptions_;  // the packets every file holds, once the inputs are hashed
  std::vector<InputState> states_;
  std::vector<Pass> passes_;
  Pass pass_;                     // the one being computed
  gf16::AlignedBuffer recovery_;  // its slices (or stripes), stride_ bytes apart
  std::uint64_t stride_ = 0;
  // The volumes written a stripe at a time, open from their first stripe to their last.
  struct OpenVolume;
  std::vector<std::unique_ptr<OpenVolume>> volumes_;
  std::atomic<bool> failed_{false};
  struct FactorCache {
    struct Entry {
      std::uint64_t slice = 0;
      std::vector<gf16::RegionFactor> factors;
    };
    std::vector<Entry> entries;
    std::size_t next = 0;  // the one to replace
  };
  std::vector<FactorCache> caches_;            // a worker's
  std::function<void(unsigned worker)> task_;  // what the workers do instead of a batch's work
  std::atomic<bool> stopping_{false};
  std::mutex failureMutex_;
  StepEnding rereadFailure_;
  std::unique_ptr<ChunkWorkers> workers_;  // last: gone first, before what they work on
};

// The same for inputs that can be read whole (their files, or their `read`): reads each once,
// then writes.
StepEnding WriteRecoveryFiles(std::vector<Input> inputs, std::uint64_t sliceSize,
                              std::uint32_t count, PendingOutputs& outputs,
                              const std::string& sFolder, const std::string& sBase,
                              const std::function<bool()>& turn,
                              std::size_t memory = RecoveryFilesWriter::kMemory);

}  // namespace Fonctions::par2
