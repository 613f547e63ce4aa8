// The checksums of a set's pieces on the workers beside the caller: from each piece's own file,
// or from a join's copy as it grows, on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "piece_checksums.h"
#include "piece_header.h"
#include "range_copy.h"
#include "test_support.h"
#include "worker_threads.h"

namespace morcelo_test {
namespace {

using Fonctions::GrowingCopy;
using Fonctions::HexOf;
using Fonctions::InTheCopy;
using Fonctions::OwnFile;
using Fonctions::PieceBytes;
using Fonctions::PieceChecksum;
using Fonctions::PieceFile;
using Fonctions::SetChecksums;
using Fonctions::Sha256;
using Fonctions::Sha256Digest;
namespace io = Fonctions::io;

Sha256Digest DigestOf(const std::string& bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return *sha.Final();
}

io::File Open(const fs::path& path) {
  std::error_code ec;
  io::File file = io::File::OpenForReading(EnginePath(path), ec);
  EXPECT_TRUE(file.IsOpen()) << path << ": " << ec.message();
  return file;
}

class NoTurns : public Fonctions::Host {
 public:
  void DoEvents() override {}
  void ShowMessage(Fonctions::MessageKind, const std::string&, const std::string&) override {}
  bool StopRequested() override { return false; }
};

// A set of `count` pieces of `length` data bytes (piece 1 behind a header), their files, and the
// copy a join makes of them.
struct SmallSet {
  SmallSet(const ScratchFolder& folder, int count, std::size_t length) {
    header = Fonctions::HeaderText("bin", count);
    for (int n = 1; n <= count; ++n) {
      const std::string data = PatternBytes(length, static_cast<std::uint32_t>(n));
      const std::string file =
          (n == 1 ? std::string(header.begin(), header.end()) : std::string()) + data;
      const fs::path path = folder / ("a." + std::to_string(n));
      WriteFile(path, file);
      pieces.push_back({.path = EnginePath(path),
                        .name = path.filename().string(),
                        .dataStart = n == 1 ? Fonctions::kHeaderSize : 0,
                        .length = file.size(),
                        .error = {}});
      digests.push_back(DigestOf(file));
      copy += data;
    }
    WriteFile(folder / "copy", copy);
  }
  // Every piece read from the copy.
  std::vector<PieceBytes> FromCopy(GrowingCopy& growing) const {
    std::vector<PieceBytes> bytes;
    std::uint64_t offset = 0;
    for (const PieceFile& piece : pieces) {
      bytes.push_back(InTheCopy{.copy = &growing, .offset = offset, .header = &header});
      offset += *piece.DataLength();
    }
    return bytes;
  }

  Fonctions::HeaderBytes header{};
  std::vector<PieceFile> pieces;
  std::vector<Sha256Digest> digests;
  std::string copy;
};

// The copy grows in steps of every size, from one byte to all at once, and may end before the
// last pieces, which are then read from their own files: every digest is its piece file's.
TEST(SetChecksums, EveryPieceGetsTheDigestOfItsFileFromTheCopyOrItsOwnFile) {
  struct Case {
    const char* name;
    std::size_t step;  // bytes the copy grows by at a time
    int copiedPieces;  // pieces the copy holds when it ends
  };
  const Case cases[] = {
      {"steps of one byte", 1, 5},
      {"steps smaller than a page", 1000, 5},
      {"steps of a piece and a half", 450'000, 5},
      {"the whole copy at once", 5 * 300'000, 5},
      {"a copy that ends after two pieces", 4096, 2},
      {"a copy that ends before any", 4096, 0},
  };
  ScratchFolder folder;
  const SmallSet set(folder, 5, 300'000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GrowingCopy growing(Open(folder / "copy"));
    SetChecksums checksums(set.pieces, set.FromCopy(growing));
    const std::uint64_t end = std::uint64_t{300'000} * c.copiedPieces;
    std::thread copy([&] {
      for (std::uint64_t length = 0; length < end;) {
        length = std::min<std::uint64_t>(length + c.step, end);
        growing.Grew(length);
      }
      growing.End();
    });
    NoTurns host;
    const bool over = checksums.Wait(host);
    copy.join();
    ASSERT_TRUE(over);
    for (std::size_t i = 0; i < set.pieces.size(); ++i) {
      ASSERT_TRUE(checksums.Ready(i)) << i;
      EXPECT_EQ(checksums.Of(i).state, PieceChecksum::State::kDone) << i;
      EXPECT_EQ(HexOf(checksums.Of(i).digest), HexOf(set.digests[i])) << i;
    }
  }
}

// Workers that wait for a copy which stops growing end when they are told to stop, and so does
// the destructor of checksums whose copy never came.
TEST(SetChecksums, AStopEndsWorkersThatWaitForTheCopy) {
  ScratchFolder folder;
  const SmallSet set(folder, 4, 10'000);
  {
    GrowingCopy growing(Open(folder / "copy"));
    SetChecksums checksums(set.pieces, set.FromCopy(growing));
    growing.Grew(15'000);  // piece 1 whole, half of piece 2
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(checksums.Ready(0));
    EXPECT_FALSE(checksums.Ready(1));
    checksums.Stop();
    growing.End();
    NoTurns host;
    EXPECT_FALSE(checksums.Wait(host));
    EXPECT_FALSE(checksums.Ready(1));
  }
  GrowingCopy growing(Open(folder / "copy"));
  const auto started = std::chrono::steady_clock::now();
  {
    SetChecksums checksums(set.pieces, set.FromCopy(growing));
    checksums.Stop();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The checksums of the set's pieces from a copy that holds `copy` and is said to hold them all.
std::vector<PieceChecksum> FromAWholeCopy(const ScratchFolder& folder, const SmallSet& set,
                                          const std::string& copy) {
  WriteFile(folder / "copy", copy);
  GrowingCopy growing(Open(folder / "copy"));
  SetChecksums checksums(set.pieces, set.FromCopy(growing));
  growing.Grew(set.copy.size());
  growing.End();
  NoTurns host;
  EXPECT_TRUE(checksums.Wait(host));
  std::vector<PieceChecksum> result;
  for (std::size_t i = 0; i < set.pieces.size(); ++i) {
    result.push_back(checksums.Of(i));
  }
  return result;
}

// A byte of the copy changed after it was written (a device or another program that wrote it
// wrong) changes the digest of the piece it falls in: the workers hash the copy, not the pieces.
TEST(SetChecksums, AByteChangedInTheCopyChangesItsPiecesDigest) {
  ScratchFolder folder;
  const SmallSet set(folder, 3, 100'000);
  std::string changed = set.copy;
  changed[150'000] = static_cast<char>(changed[150'000] ^ 0x01);
  const std::vector<PieceChecksum> checksums = FromAWholeCopy(folder, set, changed);
  EXPECT_EQ(HexOf(checksums[0].digest), HexOf(set.digests[0]));
  EXPECT_EQ(HexOf(checksums[1].digest), HexOf(DigestOf(changed.substr(100'000, 100'000))));
  EXPECT_NE(HexOf(checksums[1].digest), HexOf(set.digests[1]));
  EXPECT_EQ(HexOf(checksums[2].digest), HexOf(set.digests[2]));
}

// A copy that no longer holds the bytes it was said to hold (another program cut it short) is a
// read failure of the piece whose bytes are gone, not of the others.
TEST(SetChecksums, ACopyCutShortUnderTheWorkersIsAReadFailureOfThatPiece) {
  ScratchFolder folder;
  const SmallSet set(folder, 3, 100'000);
  const std::vector<PieceChecksum> checksums =
      FromAWholeCopy(folder, set, set.copy.substr(0, 150'000));
  EXPECT_EQ(checksums[0].state, PieceChecksum::State::kDone);
  EXPECT_EQ(checksums[1].state, PieceChecksum::State::kUnreadable);
  EXPECT_EQ(checksums[2].state, PieceChecksum::State::kUnreadable);
}

// The copy of a split hashes what it writes, from its own buffer, whether or not it may copy in
// the kernel otherwise: the digests are those of the files it wrote.
TEST(RangeCopierHash, ACopyHashesWhatItCopies) {
  ScratchFolder folder;
  const std::string source = PatternBytes(200'000, 5);
  WriteFile(folder / "source", source);
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "kernel copy" : "buffered copy");
    io::File reading = Open(folder / "source");
    Fonctions::RangeCopier copier(
        Fonctions::CopyOptions{.kernelChunk = 10'000, .bufferSize = 3000, .useKernelCopy = kernel});
    const std::uint64_t cuts[] = {0, 77'924, 143'460, 200'000};  // 1 and 2: 100 bytes into a page
    for (int n = 0; n < 3; ++n) {
      const fs::path piecePath = folder / ("piece" + std::to_string(n));
      std::error_code ec;
      io::File piece = io::File::CreateNew(EnginePath(piecePath), ec);
      ASSERT_TRUE(piece.IsOpen());
      Sha256 sha;
      const std::string header = n == 0 ? "HEADER.8" : "";
      ASSERT_TRUE(piece.WriteAll(header.data(), header.size(), ec));
      sha.Update(header.data(), header.size());
      ASSERT_EQ(
          copier.Copy(reading, cuts[n], cuts[n + 1] - cuts[n], piece, header.size(), {}, &sha),
          Fonctions::CopyResult::kDone);
      ASSERT_TRUE(piece.Close(ec));
      EXPECT_EQ(HexOf(*sha.Final()), HexOf(DigestOf(ReadFile(piecePath)))) << n;
      fs::remove(piecePath);
    }
    EXPECT_FALSE(copier.UsedKernelCopy());
  }
}

#ifndef _WIN32
// The signals of the process's threads that are blocked, by thread.
std::vector<std::uint64_t> BlockedSignalsByThread() {
  std::vector<std::uint64_t> masks;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("SigBlk:")) {
        masks.push_back(std::stoull(line.substr(7), nullptr, 16));
      }
    }
  }
  return masks;
}

// A stop sent to the process interrupts the copy's blocking call only if it reaches the copy's
// thread: the workers refuse every signal but those of a fault, and the copy's thread keeps its
// own.
TEST(SetChecksums, SignalsSentToTheProcessReachTheCopyNotTheWorkers) {
  auto bit = [](int signal) { return std::uint64_t{1} << (signal - 1); };
  ScratchFolder folder;
  const SmallSet set(folder, 3, 2 << 20);  // a worker for each of its 6 MiB
  const std::size_t before = BlockedSignalsByThread().size();
  GrowingCopy growing(Open(folder / "copy"));
  SetChecksums checksums(set.pieces, set.FromCopy(growing));  // they wait for the copy
  const unsigned expected = std::min(3u, Fonctions::AllowedProcessors());
  // A thread being started has every signal blocked for a moment, SIGBUS included.
  std::vector<std::uint64_t> during;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    during = BlockedSignalsByThread();
    if (during.size() == before + expected &&
        std::none_of(during.begin(), during.end(),
                     [&](std::uint64_t mask) { return (mask & bit(SIGBUS)) != 0; })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(during.size(), before + expected);
  unsigned workers = 0;
  for (const std::uint64_t mask : during) {
    if ((mask & bit(SIGINT)) != 0) {
      ++workers;
      for (const int stop : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE}) {
        EXPECT_NE(mask & bit(stop), 0u) << stop;
      }
      EXPECT_EQ(mask & bit(SIGBUS), 0u);
    }
  }
  EXPECT_EQ(workers, expected);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
  checksums.Stop();
}
#endif

// --- Beyond 4 GiB ---------------------------------------------------------------------------

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

#ifdef __linux__
// A memory figure of this process, in bytes: "VmHWM:" the peak resident since the last reset,
// "VmRSS:" what is resident now.
std::uint64_t MemoryOf(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) {
      return std::stoull(line.substr(key.size())) * 1024;
    }
  }
  return 0;
}

std::string Sha256sumOf(const fs::path& path) {
  const std::string command = "sha256sum '" + path.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return "";
  }
  char hex[65] = {};
  const std::size_t got = std::fread(hex, 1, 64, pipe);
  ::pclose(pipe);
  return std::string(hex, got);
}
#else
// The same digest by another road: the file layer's reads.
std::string ReadAndHash(const fs::path& path) {
  io::File file = Open(path);
  std::error_code ec;
  std::vector<char> buffer(std::size_t{1} << 20);
  Sha256 sha;
  std::uint64_t at = 0;
  for (;;) {
    const std::size_t got = file.ReadAt(buffer.data(), buffer.size(), at, ec);
    if (ec || got == 0) {
      break;
    }
    sha.Update(buffer.data(), got);
    at += got;
  }
  return HexOf(*sha.Final());
}
#endif

// One piece longer than 4 GiB, read from its own file and from a copy, with bytes on both sides
// of the 4 GiB mark: the digest is the system's, and memory stays bounded.
TEST(SetChecksums, APieceBeyondFourGibibytes) {
  ScratchFolder folder;
  const fs::path path = folder / "large.bin";
  const std::uint64_t length = kFourGiB + (std::uint64_t{3} << 20) + 123;
  WriteSparseAt(path, 0, PatternBytes(5000, 1));
  WriteSparseAt(path, kFourGiB - 1000, PatternBytes(2000, 2));
  WriteSparseAt(path, length - 777, PatternBytes(777, 3));
  const std::vector<PieceFile> pieces{{.path = EnginePath(path),
                                       .name = "large.bin",
                                       .dataStart = 0,
                                       .length = length,
                                       .error = {}}};
#ifdef __linux__
  const std::string expected = Sha256sumOf(path);
#else
  const std::string expected = ReadAndHash(path);
#endif
  for (const bool fromCopy : {false, true}) {
    SCOPED_TRACE(fromCopy ? "from a copy" : "from its own file");
#ifdef __linux__
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak at what is resident now
    const std::uint64_t before = MemoryOf("VmRSS:");
#endif
    GrowingCopy growing(Open(path));
    const Fonctions::HeaderBytes noHeader{};
    std::vector<PieceBytes> bytes{OwnFile{}};
    if (fromCopy) {
      bytes[0] = InTheCopy{.copy = &growing, .offset = 0, .header = &noHeader};
      growing.Grew(length);
    }
    SetChecksums checksums(pieces, bytes);
    NoTurns host;
    ASSERT_TRUE(checksums.Wait(host));
    ASSERT_EQ(checksums.Of(0).state, PieceChecksum::State::kDone);
#ifdef __linux__
    EXPECT_LT(MemoryOf("VmHWM:") - before, std::uint64_t{16} << 20);
#endif
    EXPECT_EQ(HexOf(checksums.Of(0).digest), expected);
  }
}

}  // namespace
}  // namespace morcelo_test
