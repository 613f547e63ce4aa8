/*
 * Compares the protected files with their slice checksums, solves for the slices that differ, and
 * makes their bytes again from the others. Each step takes what the one before gives: FindDamage
 * fills Damage, Solve turns its slices into factors, Rebuild applies these to the bytes read, and
 * EndingOfRebuild words the result. All share one numbering of the input slices, that of SlicesOf,
 * while m stands for a place in damage.slices. Rebuild either splits the sources among threads
 * that read for themselves, or reads them alone and splits the damaged slices among ChunkWorkers.
 */
#include "par2_repair.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "file_io.h"
#include "md5.h"
#include "messages.h"
#include "naming.h"
#include "par2_workers.h"
#include "slice_md5.h"
#include "worker_threads.h"

namespace Fonctions::par2 {

namespace {

// Field elements take two bytes, so a region of 5 bytes is worked on as 6; the caller puts a zero
// in the sixth.
std::uint64_t Even(std::uint64_t length) {
  return length + length % 2;
}

// Rounds up to a whole number of alignments: were the alignment 16, 40 would give 48, and 48 would
// stay 48.
std::uint64_t Aligned(std::uint64_t length) {
  return (length + gf16::kRegionAlignment - 1) / gf16::kRegionAlignment * gf16::kRegionAlignment;
}

// Where each input slice lies: its file, and its offset there.
struct SliceAt {
  std::size_t file = 0;
  std::uint64_t start = 0;
  std::uint64_t length = 0;  // of its bytes in the file, the rest being padding
};

// Cuts each file into slices of its own, so that no slice spans two files. With a slice size of 4,
// a file of 10 bytes gives starts 0, 4 and 8, the last with length 2; an empty file gives none.
// The place in the result is the slice's number everywhere else. The slice size has to be above
// zero for the loop to end.
std::vector<SliceAt> SlicesOf(const RecoverySet& set) {
  std::vector<SliceAt> slices;
  for (std::size_t f = 0; f < set.files.size(); ++f) {
    const std::uint64_t length = set.files[f].description.length;
    for (std::uint64_t start = 0; start < length; start += set.sliceSize) {
      slices.push_back({f, start, std::min(set.sliceSize, length - start)});
    }
  }
  return slices;
}

// The MD5 the set gives input slice `slice`.
const Md5Digest& Md5OfSlice(const RecoverySet& set, const std::vector<SliceAt>& slices,
                            std::uint64_t slice) {
  const SliceAt& at = slices[slice];
  std::size_t first = 0;
  // Counts the slices of the files before this one, to turn the set's number into one within the
  // file: with files of 3 and 2 slices, slice 4 lies in file 1, first is 3, and its checksum is
  // number 1 there.
  for (std::size_t f = 0; f < at.file; ++f) {
    first += set.files[f].slices.size();
  }
  return set.files[at.file].slices[slice - first].md5;
}

// Runs work(w) for every w below `count`, on `count` threads at once; while they run, poll()
// every few milliseconds on the caller's thread, which may call the host. Where the system starts
// fewer threads, each takes the next w not yet taken; with none, the caller does them all.
void OnThreads(unsigned count, const std::function<void(unsigned)>& work,
               const std::function<void()>& poll) {
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<unsigned> next{0};
  std::vector<std::thread> threads;
  unsigned running = 0;
  for (unsigned t = 0; t < count; ++t) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      // Counted before the thread starts, so that its own decrement cannot come first; the catch
      // below takes it back when no thread came of it.
      ++running;
    }
    try {
      threads.push_back(StartWorkerThread([&] {
        // Fewer threads than `count` still do every w: with 3 threads for 4, the first to finish
        // its own takes the last one.
        for (unsigned w = next++; w < count; w = next++) {
          work(w);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        finished.notify_all();
      }));
    } catch (const std::system_error&) {
      const std::lock_guard<std::mutex> lock(mutex);
      --running;
      break;
    }
  }
  // poll() is not called on this path, so callers take their turn once more after OnThreads
  // returns.
  if (threads.empty()) {
    for (unsigned w = 0; w < count; ++w) {
      work(w);
    }
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) {
      // poll() runs unlocked, as a worker needs the mutex to report that it is done.
      lock.unlock();
      poll();
      lock.lock();
    }
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Row operations on rows of `width` elements, in buffers aligned for regions.
class Rows {
 public:
  Rows(std::size_t count, std::size_t width)
      : stride_(Aligned(2 * width)), bytes_(gf16::NewAlignedBuffer(count * stride_)) {}
  gf16::Element* operator[](std::size_t row) {
    return reinterpret_cast<gf16::Element*>(bytes_.get() + row * stride_);
  }
  // In bytes, padding included; half of it is the number of elements a row has room for.
  std::size_t stride() const { return stride_; }

 private:
  // Declared before bytes_, whose initializer uses it.
  std::size_t stride_;
  gf16::AlignedBuffer bytes_;
};

void AddScaled(const gf16::Element* from, gf16::Element* to, std::size_t stride,
               gf16::Element factor) {
  gf16::MultiplyAdd(from, to, stride, factor);
}

void Scale(gf16::Element* row, std::size_t width, gf16::Element factor) {
  for (std::size_t i = 0; i < width; ++i) {
    row[i] = gf16::Multiply(row[i], factor);
  }
}

// Adds up every damaged slice as the sum of all sources times their factors, with the sources
// dealt out in turn: of 10 sources and 4 workers, worker 1 takes 1, 5 and 9. Each worker adds to
// sums of its own, so no lock is needed while adding, and the order of the sources does not matter
// to the result. `sound` may be called on several threads at once here, each with a slice of its
// own, while `turn` and `deliver` stay on the caller's thread.
RebuildResult RebuildOnThreads(const RecoverySet& set, const std::string& sFolder,
                               const Damage& damage, const Solution& solution,
                               const RebuiltBytes& deliver, const ReadTurn& turn,
                               std::string& unreadableName, const SoundBytes& sound,
                               unsigned count) {
  const std::size_t k = damage.slices.size();
  const std::vector<SliceAt> slices = SlicesOf(set);
  const std::set<std::uint64_t> damaged(damage.slices.begin(), damage.slices.end());
  const std::uint64_t n = slices.size();
  const std::uint64_t stride = Aligned(set.sliceSize);
  // The sources in order: the intact input slices (their numbers), then the chosen recovery
  // slices (n + their place).
  std::vector<std::uint64_t> sources;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!damaged.count(i)) {
      sources.push_back(i);
    }
  }
  for (std::size_t l = 0; l < solution.recoverySlices.size(); ++l) {
    sources.push_back(n + l);
  }
  std::vector<gf16::AlignedBuffer> sums(count);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> read{0};
  std::mutex failureMutex;
  std::uint64_t failedSource = sources.size();  // the first source in order that failed
  RebuildResult failure = RebuildResult::kDone;
  // Keeps the failure of the lowest source among the workers that report one: after failures at 7
  // and then 3, source 3 is the one named.
  const auto fail = [&](std::size_t index, RebuildResult result) {
    const std::lock_guard<std::mutex> lock(failureMutex);
    if (index < failedSource) {
      failedSource = index;
      failure = result;
    }
    stop = true;
  };
  const auto work = [&](unsigned worker) {
    // One row of `stride` bytes for each damaged slice. The rows are added to without being
    // cleared here, so the buffer has to start as zeros.
    sums[worker] = gf16::NewAlignedBuffer(static_cast<std::size_t>(k * stride));
    gf16::AlignedBuffer chunk = gf16::NewAlignedBuffer(kChunkSize + gf16::kRegionAlignment);
    std::vector<gf16::RegionFactor> factors(k);
    for (std::size_t index = worker; index < sources.size() && !stop; index += count) {
      const std::uint64_t source = sources[index];
      const bool intact = source < n;
      // The factors depend on the source and not on the place in it, so they are prepared once and
      // serve all its chunks.
      for (std::size_t m = 0; m < k; ++m) {
        factors[m] = gf16::PrepareFactor(intact ? solution.inputFactors[m][source]
                                                : solution.recoveryFactors[m][source - n]);
      }
      std::string path;
      std::uint64_t at = 0;
      std::uint64_t size = 0;
      if (intact) {
        const SliceAt& slice = slices[source];
        path = sFolder + set.files[slice.file].description.name;
        at = slice.start;
        // Only the bytes in the file are read: the padding of a short slice is zeros, which add
        // nothing to a sum.
        size = slice.length;
      } else {
        const RecoverySliceSource& recovery =
            set.recoverySlices[solution.recoverySlices[source - n]];
        path = recovery.path;
        at = recovery.dataOffset;
        size = set.sliceSize;
      }
      std::error_code ec;
      io::File file = io::File::OpenForReading(path, ec);
      if (!file.IsOpen()) {
        fail(index, RebuildResult::kUnreadable);
        return;
      }
      for (std::uint64_t done = 0; done < size && !stop;) {
        const auto part =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - done));
        if (file.ReadAt(chunk.get(), part, at + done, ec) != part || ec) {
          fail(index, RebuildResult::kUnreadable);
          return;
        }
        // Completes the last element when `part` is odd, since the buffer still holds bytes of an
        // earlier chunk; Even below then takes this zero in.
        chunk[part] = '\0';
        if (intact && sound && !sound(source, done, chunk.get(), part)) {
          fail(index, RebuildResult::kStopped);
          return;
        }
        for (std::size_t m = 0; m < k; ++m) {
          gf16::MultiplyAdd(chunk.get(), sums[worker].get() + m * stride + done,
                            static_cast<std::size_t>(Even(part)), factors[m]);
        }
        done += part;
        read += part;
      }
    }
  };
  std::uint64_t told = 0;
  OnThreads(count, work, [&] {
    const std::uint64_t now = read;
    // May be called again after it returned false, until the workers have seen `stop` and ended.
    if (!turn(now - told)) {
      stop = true;
      const std::lock_guard<std::mutex> lock(failureMutex);
      // A failure that a worker has already reported is kept, rather than being turned into a
      // stop.
      if (failure == RebuildResult::kDone) {
        failedSource = 0;
        failure = RebuildResult::kStopped;
      }
    }
    told = now;
  });
  if (failure != RebuildResult::kDone) {
    if (failure == RebuildResult::kUnreadable) {
      const std::uint64_t source = sources[failedSource];
      unreadableName =
          source < n
              ? set.files[slices[source].file].description.name
              : SplitPath(set.recoverySlices[solution.recoverySlices[source - n]].path, true);
    }
    return failure;
  }
  // Reports the bytes read since the last poll, which are all of them when the caller did the work
  // itself.
  if (!turn(read - told)) {
    return RebuildResult::kStopped;
  }
  // Times 1, MultiplyAdd is a plain addition, which joins the workers' sums into those of worker
  // 0.
  const gf16::RegionFactor one = gf16::PrepareFactor(1);
  std::vector<std::optional<Md5Digest>> digests(k);
  for (std::size_t m = 0; m < k; ++m) {
    char* bytes = sums[0].get() + m * stride;
    for (unsigned w = 1; w < count; ++w) {
      gf16::MultiplyAdd(sums[w].get() + m * stride, bytes, static_cast<std::size_t>(stride), one);
    }
    digests[m] = Md5Of(bytes, static_cast<std::size_t>(set.sliceSize));
    // The bytes go out before any MD5 is compared, so a receiver may hold every slice in full and
    // still get kMismatch. What it was given counts only once the result is kDone.
    if (!deliver(m, 0, bytes, static_cast<std::size_t>(set.sliceSize))) {
      return RebuildResult::kStopped;
    }
  }
  for (std::size_t m = 0; m < k; ++m) {
    if (digests[m] != Md5OfSlice(set, slices, damage.slices[m])) {
      return RebuildResult::kMismatch;
    }
  }
  return RebuildResult::kDone;
}

}  // namespace

// Splits the work by file, and keeps the digest of each slice at the slice's number, so that
// workers write to different elements and need no lock. The lists of damage are made afterwards,
// on the caller's thread and in order, whichever file was finished first. When stopped, it leaves
// `damage` empty.
StepEnding FindDamage(const RecoverySet& set, const std::string& sFolder, Damage& damage,
                      const ReadTurn& turn) {
  damage = {};
  const std::vector<SliceAt> slices = SlicesOf(set);
  std::vector<std::optional<Md5Digest>> digests(slices.size());
  std::vector<std::size_t> firstSlice;  // of each file
  for (std::size_t f = 0, first = 0; f < set.files.size(); ++f) {
    firstSlice.push_back(first);
    first += set.files[f].slices.size();
  }
  // Each worker takes the next file not yet taken, reads it and hashes its slices, so that no
  // worker waits for a reader.
  std::vector<char> lengthDiffers(set.files.size(), 0);
  std::atomic<std::size_t> nextFile{0};
  std::atomic<std::uint64_t> read{0};
  std::atomic<bool> stop{false};
  const auto work = [&](unsigned) {
    gf16::AlignedBuffer chunk = gf16::NewAlignedBuffer(kChunkSize);
    for (std::size_t f = nextFile++; f < set.files.size() && !stop; f = nextFile++) {
      const ProtectedFile& protectedFile = set.files[f];
      std::error_code ec;
      io::File file = io::File::OpenForReading(sFolder + protectedFile.description.name, ec);
      // A missing file counts as length 0, so that its slices get no digest and are all damaged.
      const std::uint64_t length = file.IsOpen() ? file.Length(ec) : 0;
      if (!file.IsOpen() || ec || length != protectedFile.description.length) {
        // Workers write here at the same time for different files. A char each keeps these writes
        // apart, where a vector of bool would pack several into one byte.
        lengthDiffers[f] = 1;
      }
      for (std::size_t k = 0; k < protectedFile.slices.size() && !stop; ++k) {
        const std::size_t next = firstSlice[f] + k;
        const SliceAt& slice = slices[next];
        // The slices that a shortened file still holds whole are compared as usual: with a slice
        // size of 4 and a file cut from 10 bytes to 9, slices 0 and 1 are hashed, and only the
        // third, which needs 10, is lost. An error left in ec gives up the rest of the file.
        if (!file.IsOpen() || ec || length < slice.start + slice.length) {
          continue;  // no digest: damaged
        }
        Md5 md5;
        bool whole = true;
        for (std::uint64_t done = 0; done < slice.length && !stop;) {
          const auto size =
              static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, slice.length - done));
          if (file.ReadAt(chunk.get(), size, slice.start + done, ec) != size || ec) {
            whole = false;  // unreadable: damaged, and so rebuilt if it can be
            break;
          }
          md5.Update(chunk.get(), size);
          done += size;
          read += size;
        }
        if (whole && !stop) {
          // The set's MD5 covers the slice at full size, so a last slice of 2 bytes with a slice
          // size of 4 is hashed with 2 zeros after it.
          AddZeros(md5, set.sliceSize - slice.length);
          digests[next] = md5.Final();
        }
      }
    }
  };
  std::uint64_t told = 0;
  OnThreads(RecoveryWorkerCount(), work, [&] {
    const std::uint64_t now = read;
    if (!turn(now - told)) {
      stop = true;
    }
    told = now;
  });
  // A turn that fails only here still stops, even though every file has been read.
  if (stop || !turn(read - told)) {
    return Ending::Stopped();
  }
  for (std::size_t f = 0; f < set.files.size(); ++f) {
    if (lengthDiffers[f]) {
      damage.files.push_back(f);
    }
  }
  std::size_t next = 0;
  for (std::size_t f = 0; f < set.files.size(); ++f) {
    bool damaged = false;
    for (const SliceChecksum& checksum : set.files[f].slices) {
      // An empty digest differs from every MD5, so a slice that could not be read lands here as
      // well.
      if (digests[next] != checksum.md5) {
        damage.slices.push_back(next);
        damaged = true;
      }
      ++next;
    }
    // This looks at the last entry only, so a file listed for its length may be added again. If
    // file 2 has another length, and files 0 and 2 have damaged slices, the list grows to 2, 0, 2;
    // sorting and dropping repeats gives 0, 2.
    if (damaged && (damage.files.empty() || damage.files.back() != f)) {
      damage.files.push_back(f);
    }
  }
  std::sort(damage.files.begin(), damage.files.end());
  damage.files.erase(std::unique(damage.files.begin(), damage.files.end()), damage.files.end());
  return std::nullopt;
}

// Treats each recovery slice as one equation with the damaged slices as unknowns, and goes through
// them in order until there are as many independent ones as unknowns. The intact slices take no
// part in the elimination; their factors are worked out at the end from the combinations that
// solved it. With nothing damaged, it gives a Solution without factors.
std::optional<Solution> Solve(const RecoverySet& set, const std::vector<std::uint64_t>& damaged) {
  const std::size_t k = damaged.size();
  if (set.recoverySlices.size() < k) {
    return std::nullopt;
  }
  const std::uint64_t n = set.SliceCount();
  const std::vector<gf16::Element> constants = gf16::InputConstants(n);
  // Gauss-Jordan elimination, one recovery slice's equation at a time: each row kept has a pivot
  // of 1 in a column of its own and zeros in the other rows' pivot columns; combinations[r]
  // tells which equations, added with which factors, give row r.
  Rows rows(k + 1, k);
  Rows combinations(k + 1, k);
  std::vector<std::size_t> pivots;
  Solution solution;
  for (std::size_t r = 0; r < set.recoverySlices.size() && pivots.size() < k; ++r) {
    const std::size_t slot = pivots.size();
    gf16::Element* row = rows[slot];
    gf16::Element* combination = combinations[slot];
    // The slot may still hold an equation that was turned down, so both rows are cleared, padding
    // included.
    std::fill(row, row + rows.stride() / 2, 0);
    std::fill(combination, combination + combinations.stride() / 2, 0);
    for (std::size_t m = 0; m < k; ++m) {
      // The recovery slice with exponent e is the sum of all input slices, each times its constant
      // to the power e. Only the terms of damaged slices form the row; the rest belong to the
      // right-hand side.
      row[m] = gf16::Power(constants[damaged[m]], set.recoverySlices[r].exponent);
    }
    // Column `slot` stands for this equation, as that is its place in solution.recoverySlices if
    // it is kept.
    combination[slot] = 1;
    for (std::size_t q = 0; q < slot; ++q) {
      // The pivot of row q is 1, and a number added to itself is 0 in this field. So adding row q
      // times the value found clears that column: 5 + 5 * 1 = 0. The same step on the combination
      // keeps it telling how the row came about.
      const gf16::Element factor = row[pivots[q]];
      AddScaled(rows[q], row, rows.stride(), factor);
      AddScaled(combinations[q], combination, combinations.stride(), factor);
    }
    const auto pivot = static_cast<std::size_t>(
        std::find_if(row, row + k, [](gf16::Element e) { return e != 0; }) - row);
    if (pivot == k) {
      // The slot stays free, and the next recovery slice is tried in it.
      continue;  // this equation adds nothing to those kept
    }
    // Dividing the row by its first value that is not zero makes the pivot 1, on which the
    // clearing steps rely.
    const gf16::Element inverse = gf16::Inverse(row[pivot]);
    Scale(row, k, inverse);
    Scale(combination, k, inverse);
    // Clears the new pivot's column in the rows kept before. Without this, a row would still mix
    // several damaged slices, and could not be read off as the solution for one.
    for (std::size_t q = 0; q < slot; ++q) {
      const gf16::Element factor = rows[q][pivot];
      AddScaled(row, rows[q], rows.stride(), factor);
      AddScaled(combination, combinations[q], combinations.stride(), factor);
    }
    pivots.push_back(pivot);
    solution.recoverySlices.push_back(r);
  }
  if (pivots.size() < k) {
    return std::nullopt;
  }
  // Row q now says: damaged slice pivots[q] is the sum of the chosen equations' right-hand
  // sides, recovery slice l plus the intact input slices with their factors, times
  // combinations[q][l].
  const std::set<std::uint64_t> damagedSet(damaged.begin(), damaged.end());
  Rows powers(k, n);  // powers[l][i]: input slice i's factor in chosen equation l
  for (std::size_t l = 0; l < k; ++l) {
    const std::uint32_t exponent = set.recoverySlices[solution.recoverySlices[l]].exponent;
    for (std::uint64_t i = 0; i < n; ++i) {
      // Zero for the unknowns, which have no sound bytes to add; neither way of rebuilding reads
      // them as a source.
      powers[l][i] = damagedSet.count(i) ? 0 : gf16::Power(constants[i], exponent);
    }
  }
  Rows factors(k, n);
  solution.inputFactors.resize(k);
  solution.recoveryFactors.resize(k);
  for (std::size_t q = 0; q < k; ++q) {
    // Rows are in the order in which pivots were found, the results in the order of `damaged`:
    // with pivots 1 and 0, row 0 gives the factors of damaged slice 1, and row 1 those of damaged
    // slice 0.
    const std::size_t m = pivots[q];
    for (std::size_t l = 0; l < k; ++l) {
      // An intact slice enters through every chosen equation, so its factor is the sum over l of
      // its power in equation l times the share of that equation in row q.
      AddScaled(powers[l], factors[m], factors.stride(), combinations[q][l]);
    }
    solution.recoveryFactors[m].assign(combinations[q], combinations[q] + k);
    solution.inputFactors[m].assign(factors[m], factors[m] + n);
  }
  return solution;
}

RebuildResult Rebuild(const RecoverySet& set, const std::string& sFolder, const Damage& damage,
                      const Solution& solution, const RebuiltBytes& deliver, const ReadTurn& turn,
                      std::string& unreadableName, std::size_t memory, const SoundBytes& sound) {
  const std::size_t k = damage.slices.size();
  // With `sound` given, the intact slices still have to be read and handed on, so the work is done
  // even with k at 0.
  if (k == 0 && !sound) {
    return RebuildResult::kDone;
  }
  const std::vector<SliceAt> slices = SlicesOf(set);
  const unsigned count = RecoveryWorkerCount();
  // With one slice a file of some size (a set of a few small pieces is done before threads would
  // pay), and room for each worker's own sums of every damaged slice whole: each worker reads
  // its share of the sources (every count-th), hands the intact ones on and adds them to its
  // sums, which are added up at the end; nothing waits for one reader.
  constexpr std::uint64_t kSliceWorthThreads = std::uint64_t{64} << 10;
  if (k > 0 && count > 1 && slices.size() == set.files.size() &&
      set.sliceSize >= kSliceWorthThreads &&
      std::uint64_t{count} * k * Aligned(set.sliceSize) <= memory) {
    return RebuildOnThreads(set, sFolder, damage, solution, deliver, turn, unreadableName, sound,
                            count);
  }
  const std::set<std::uint64_t> damaged(damage.slices.begin(), damage.slices.end());
  // `memory` is shared out evenly among the damaged slices and rounded down to the alignment, but
  // never below one alignment, nor above what a slice needs. Were the alignment 16, 1000 bytes for
  // 3 slices would give 333 each, and so stripes of 320. Taking k as at least 1 avoids dividing by
  // zero when only `sound` is wanted.
  const std::uint64_t width = std::min<std::uint64_t>(
      Aligned(set.sliceSize),
      std::max<std::uint64_t>(
          memory / std::max<std::size_t>(k, 1) / gf16::kRegionAlignment * gf16::kRegionAlignment,
          gf16::kRegionAlignment));
  const std::uint64_t stride = Aligned(width);
  gf16::AlignedBuffer rebuilt =
      gf16::NewAlignedBuffer(static_cast<std::size_t>(std::max<std::size_t>(k, 1) * stride));
  std::vector<Md5> hashes(k);
  // A source is an intact input slice (its number) or a chosen recovery slice (n + its place).
  const std::uint64_t n = slices.size();
  const auto factorOf = [&](std::uint64_t source, std::size_t m) {
    return source < n ? solution.inputFactors[m][source] : solution.recoveryFactors[m][source - n];
  };
  // Every worker takes every source's stripe, for the damaged slices that are its share.
  ChunkWorkers workers(count, [&](const Chunk& chunk, unsigned worker) {
    // Worker w has the damaged slices w, w + count and so on to itself, so no two workers add to
    // the same row.
    for (std::size_t m = worker; m < k; m += count) {
      gf16::MultiplyAdd(chunk.bytes.get(), rebuilt.get() + m * stride + chunk.at,
                        static_cast<std::size_t>(Even(chunk.size)), factorOf(chunk.input, m));
    }
  });
  bool stopped = false;  // by `sound`
  // Hands [at, at + size) of an open file to the workers, at `at`'s place in the stripe.
  const auto addFrom = [&](io::File& file, std::uint64_t at, std::uint64_t size,
                           std::uint64_t source) {
    for (std::uint64_t done = 0; done < size;) {
      auto chunk = std::make_shared<Chunk>();
      chunk->input = static_cast<std::size_t>(source);
      // The place in the stripe, not in the file: the workers add the chunk at this offset of each
      // row.
      chunk->at = done;
      chunk->size = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, size - done));
      chunk->bytes = workers.Buffer();
      std::error_code ec;
      if (file.ReadAt(chunk->bytes.get(), chunk->size, at + done, ec) != chunk->size || ec) {
        return false;
      }
      chunk->bytes[chunk->size] = '\0';
      if (source < n && sound &&
          !sound(source, at + done - slices[source].start, chunk->bytes.get(), chunk->size)) {
        stopped = true;
        return false;
      }
      // Before the chunk is moved away, as its size is needed here.
      done += chunk->size;
      workers.Give(std::move(chunk));
    }
    return true;
  };
  // Each stripe takes the same range of every source, so all sources are read once a stripe. With
  // a slice size of 20 and a width of 8, the ranges are 0 to 8, 8 to 16 and 16 to 20.
  for (std::uint64_t begin = 0; begin < set.sliceSize; begin += width) {
    const std::uint64_t end = std::min(begin + width, set.sliceSize);
    std::memset(rebuilt.get(), 0, static_cast<std::size_t>(k * stride));
    for (std::uint64_t i = 0; i < slices.size(); ++i) {
      const SliceAt& slice = slices[i];
      // A slice that ends before this stripe has only padding in it, and is not read.
      if (damaged.count(i) || begin >= slice.length) {
        continue;
      }
      const std::string& name = set.files[slice.file].description.name;
      std::error_code ec;
      io::File file = io::File::OpenForReading(sFolder + name, ec);
      if (!file.IsOpen() ||
          !addFrom(file, slice.start + begin, std::min(end, slice.length) - begin, i)) {
        // addFrom returns false both for a stop by `sound` and for a failed read; `stopped` tells
        // them apart.
        if (stopped) {
          return RebuildResult::kStopped;
        }
        unreadableName = name;
        return RebuildResult::kUnreadable;
      }
      if (!turn(std::min(end, slice.length) - begin)) {
        return RebuildResult::kStopped;
      }
    }
    for (std::size_t l = 0; l < solution.recoverySlices.size(); ++l) {
      const RecoverySliceSource& source = set.recoverySlices[solution.recoverySlices[l]];
      std::error_code ec;
      io::File file = io::File::OpenForReading(source.path, ec);
      if (!file.IsOpen() || !addFrom(file, source.dataOffset + begin, end - begin, n + l)) {
        unreadableName = SplitPath(source.path, true);
        return RebuildResult::kUnreadable;
      }
      if (!turn(end - begin)) {
        return RebuildResult::kStopped;
      }
    }
    // The workers may still be adding to the rows; they are complete, and may be read and cleared
    // for the next stripe, only after this.
    workers.Drain();
    for (std::size_t m = 0; m < k; ++m) {
      const char* bytes = rebuilt.get() + m * stride;
      // Stripes come in order, so one running MD5 a slice is enough, and the slice never has to be
      // in memory whole.
      hashes[m].Update(bytes, static_cast<std::size_t>(end - begin));
      if (!deliver(m, begin, bytes, static_cast<std::size_t>(end - begin))) {
        return RebuildResult::kStopped;
      }
    }
  }
  for (std::size_t m = 0; m < k; ++m) {
    // Compared only after the last stripe, when the receiver already has all the bytes.
    if (hashes[m].Final() != Md5OfSlice(set, slices, damage.slices[m])) {
      return RebuildResult::kMismatch;
    }
  }
  return RebuildResult::kDone;
}

// unreadableName matters for kUnreadable alone, the damaged names and the number of slices for
// kMismatch alone.
StepEnding EndingOfRebuild(RebuildResult result, const std::string& unreadableName,
                           const std::vector<std::string>& damagedNames, std::size_t slices) {
  namespace msg = messages;
  switch (result) {
    case RebuildResult::kStopped:
      return Ending::Stopped();
    case RebuildResult::kUnreadable:
      return Ending::Failed(msg::kUnreadableTitle, msg::Unreadable(unreadableName));
    case RebuildResult::kMismatch:
      return Ending::Failed(msg::kRepairImpossibleTitle, msg::Unrepairable(damagedNames, slices));
    case RebuildResult::kDone:
      break;
  }
  return std::nullopt;
}

}  // namespace Fonctions::par2
