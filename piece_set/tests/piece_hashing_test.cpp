#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "windows_api.h"

#include <winioctl.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "mapped_file.h"
#include "piece_hashing.h"
#include "range_copy.h"
#include "test_support.h"
#include "worker_threads.h"

namespace morcelo_test {
namespace {

using Fonctions::HashingOptions;
using Fonctions::HexOf;
using Fonctions::PieceHashing;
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

// Several pieces handed over as a copy would, in ranges and bytes of every size, on few and many
// workers and windows smaller than a page or than a range: each digest is its piece's.
TEST(PieceHashing, EveryPieceGetsTheDigestOfItsOwnBytes) {
  ScratchFolder folder;
  const std::string source = PatternBytes(300'000, 7);
  WriteFile(folder / "source", source);
  const io::File file = Open(folder / "source");
  struct Piece {
    std::uint64_t offset;
    std::uint64_t length;
    std::string head;  // bytes the caller holds, hashed before the range
  };
  const std::vector<Piece> pieces = {
      {0, 70'000, "12345678"},    {70'000, 1, ""},     {70'001, 99'999, ""},
      {170'000, 0, "only bytes"}, {4093, 130'000, ""}, {299'999, 1, "x"},
  };
  for (const unsigned workers : {0u, 1u, 3u, 8u}) {  // 0: started as work waits
    for (const std::size_t window : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
      for (const std::uint64_t step : {std::uint64_t{4096}, std::uint64_t{33'333}}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, window " + std::to_string(window) +
                     ", ranges of " + std::to_string(step));
        PieceHashing hashing(HashingOptions{.workers = workers, .window = window});
        std::vector<Sha256Digest> expected;
        for (const Piece& piece : pieces) {
          hashing.BeginPiece();
          ASSERT_TRUE(hashing.AddBytes(piece.head.data(), piece.head.size()));
          for (std::uint64_t at = 0; at < piece.length; at += step) {
            ASSERT_TRUE(
                hashing.AddRange(file, piece.offset + at, std::min(step, piece.length - at)));
          }
          expected.push_back(DigestOf(piece.head + source.substr(piece.offset, piece.length)));
        }
        std::error_code ec;
        const auto digests = hashing.Finish(ec);
        ASSERT_TRUE(digests.has_value()) << ec.message();
        EXPECT_EQ(*digests, expected);
        EXPECT_EQ(hashing.DigestOf(2), expected[2]);
        std::uint64_t total = 0;
        for (const Piece& piece : pieces) {
          total += piece.head.size() + piece.length;
        }
        EXPECT_EQ(hashing.HashedBytes(), total);
      }
    }
  }
}

// Bytes handed over wait for a worker, but never more than the bound at once: a producer far
// ahead of one slow worker waits and loses nothing.
TEST(PieceHashing, BytesBeyondTheBoundWaitAndArriveInOrder) {
  const std::string bytes = PatternBytes(3'000'000, 9);
  PieceHashing hashing(HashingOptions{.workers = 1, .pendingBytes = 10'000});
  hashing.BeginPiece();
  for (std::size_t at = 0; at < bytes.size(); at += 4321) {
    ASSERT_TRUE(
        hashing.AddBytes(bytes.data() + at, std::min<std::size_t>(4321, bytes.size() - at)));
  }
  hashing.BeginPiece();
  ASSERT_TRUE(hashing.AddBytes(bytes.data(), bytes.size()));  // larger than the bound in one call
  std::error_code ec;
  const auto digests = hashing.Finish(ec);
  ASSERT_TRUE(digests.has_value());
  EXPECT_EQ(*digests, (std::vector<Sha256Digest>{DigestOf(bytes), DigestOf(bytes)}));
}

TEST(PieceHashing, ACancelEndsEverything) {
  const std::string bytes = PatternBytes(100'000, 2);
  PieceHashing hashing(HashingOptions{.workers = 2});
  hashing.BeginPiece();
  ASSERT_TRUE(hashing.AddBytes(bytes.data(), bytes.size()));
  std::thread other([&hashing] { hashing.Cancel(); });
  other.join();
  EXPECT_FALSE(hashing.AddBytes(bytes.data(), bytes.size()));
  std::error_code ec;
  EXPECT_FALSE(hashing.Finish(ec).has_value());
  EXPECT_FALSE(ec);
  EXPECT_FALSE(hashing.FailedPiece().has_value());
}

#ifdef __linux__
std::size_t ThreadCount() {
  const auto tasks = fs::directory_iterator("/proc/self/task");
  return static_cast<std::size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// By default no thread is started before there is work, and another only while pieces pile up
// that the busy workers cannot take: a copy that the hashing keeps up with keeps one warm thread,
// pieces handed over far faster than one thread hashes them bring more, never more than the
// processors allow.
TEST(PieceHashing, WorkersAreStartedAsPiecesPileUp) {
  ScratchFolder folder;
  const std::string source = PatternBytes(4 << 20, 5);
  WriteFile(folder / "source", source);
  const io::File file = Open(folder / "source");
  const std::size_t before = ThreadCount();
  {
    PieceHashing hashing;
    EXPECT_EQ(ThreadCount(), before);
    for (int piece = 0; piece < 10; ++piece) {
      hashing.BeginPiece();
      ASSERT_TRUE(hashing.AddRange(file, 0, 65'536));
      hashing.EndPiece();
      ASSERT_TRUE(hashing.WaitUntilUnfinished(0, std::chrono::seconds(30)));
    }
    EXPECT_EQ(ThreadCount() - before, 1u) << "one piece at a time";
    std::error_code ec;
    const auto digests = hashing.Finish(ec);
    ASSERT_TRUE(digests.has_value()) << ec.message();
    EXPECT_EQ(*digests, std::vector<Sha256Digest>(10, DigestOf(source.substr(0, 65'536))));
  }
  {
    PieceHashing hashing;
    for (int piece = 0; piece < 12; ++piece) {
      hashing.BeginPiece();
      ASSERT_TRUE(hashing.AddRange(file, 0, source.size()));
    }
    std::error_code ec;
    const auto digests = hashing.Finish(ec);
    ASSERT_TRUE(digests.has_value()) << ec.message();
    EXPECT_EQ(*digests, std::vector<Sha256Digest>(12, DigestOf(source)));
    const std::size_t started = ThreadCount() - before;
    const unsigned most = Fonctions::DefaultWorkers();
    EXPECT_LE(started, most);
    if (most > 1) {
      EXPECT_GE(started, 2u) << "twelve pieces of 4 MiB at once, hashed by one thread";
    }
  }
  if (Fonctions::DefaultWorkers() > 1) {
    // Pieces of 3 MiB read in chunks, as a check reads them: fewer than two whole pieces fit
    // in the bytes that may wait, so the caller waiting for room calls another worker. The
    // chunks are made beforehand, so that handing them over takes microseconds against the
    // milliseconds one worker takes to hash a piece; a scheduler that still lets one worker keep
    // up is ruled out by trying again a few times.
    constexpr std::size_t kChunk = 512 << 10;
    constexpr int kPieces = 6;
    const std::string piece = source.substr(0, 6 * kChunk);
    std::size_t mostStarted = 0;
    for (int attempt = 0; attempt < 5 && mostStarted < 2; ++attempt) {
      std::vector<std::unique_ptr<char[]>> chunks;
      for (int n = 0; n < kPieces; ++n) {
        for (std::size_t at = 0; at < piece.size(); at += kChunk) {
          chunks.emplace_back(new char[kChunk]);
          std::memcpy(chunks.back().get(), piece.data() + at, kChunk);
        }
      }
      PieceHashing hashing;
      auto chunk = chunks.begin();
      for (int n = 0; n < kPieces; ++n) {
        hashing.BeginPiece();
        for (std::size_t at = 0; at < piece.size(); at += kChunk) {
          ASSERT_TRUE(hashing.AddBytes(std::move(*chunk++), kChunk));
        }
      }
      std::error_code ec;
      const auto digests = hashing.Finish(ec);
      ASSERT_TRUE(digests.has_value()) << ec.message();
      EXPECT_EQ(*digests, std::vector<Sha256Digest>(kPieces, DigestOf(piece)));
      mostStarted = std::max(mostStarted, ThreadCount() - before);
    }
    EXPECT_GE(mostStarted, 2u) << "a caller held back by one busy worker";
  }
}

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
TEST(PieceHashing, SignalsSentToTheProcessReachTheCopyNotTheWorkers) {
  auto bit = [](int signal) { return std::uint64_t{1} << (signal - 1); };
  const std::size_t before = BlockedSignalsByThread().size();
  PieceHashing hashing(HashingOptions{.workers = 3});
  // A thread being started has every signal blocked for a moment, SIGBUS included.
  std::vector<std::uint64_t> during;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    during = BlockedSignalsByThread();
    if (std::none_of(during.begin(), during.end(),
                     [&](std::uint64_t mask) { return (mask & bit(SIGBUS)) != 0; })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(during.size(), before + 3);
  int workers = 0;
  for (const std::uint64_t mask : during) {
    if ((mask & bit(SIGINT)) != 0) {
      ++workers;
      for (const int stop : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGPIPE}) {
        EXPECT_NE(mask & bit(stop), 0u) << stop;
      }
      EXPECT_EQ(mask & bit(SIGBUS), 0u);
    }
  }
  EXPECT_EQ(workers, 3);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGINT));
}
#endif

// The copy hands every byte it moves to the hashing, whether or not it may copy in the kernel:
// the digests are those of the files it wrote, and the bytes hashed went through its buffers.
TEST(PieceHashing, ACopyHashesWhatItCopies) {
  ScratchFolder folder;
  const std::string source = PatternBytes(200'000, 5);
  WriteFile(folder / "source", source);
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "kernel copy" : "buffered copy");
    const io::File sourceFile = Open(folder / "source");
    io::File reading = Open(folder / "source");
    PieceHashing hashing(HashingOptions{.window = 8192});
    Fonctions::RangeCopier copier(
        Fonctions::CopyOptions{.kernelChunk = 10'000, .bufferSize = 3000, .useKernelCopy = kernel});
    const std::uint64_t cuts[] = {0, 77'924, 143'460, 200'000};  // 1 and 2: 100 bytes into a page
    for (int n = 0; n < 3; ++n) {
      const fs::path piecePath = folder / ("piece" + std::to_string(n));
      std::error_code ec;
      io::File piece = io::File::CreateNew(EnginePath(piecePath), ec);
      ASSERT_TRUE(piece.IsOpen());
      hashing.BeginPiece();
      const std::string header = n == 0 ? "HEADER.8" : "";
      ASSERT_TRUE(piece.WriteAll(header.data(), header.size(), ec));
      ASSERT_TRUE(hashing.AddBytes(header.data(), header.size()));
      ASSERT_EQ(
          copier.Copy(reading, cuts[n], cuts[n + 1] - cuts[n], piece, header.size(), {}, &hashing),
          Fonctions::CopyResult::kDone);
      ASSERT_TRUE(piece.Close(ec));
    }
    std::error_code ec;
    const auto digests = hashing.Finish(ec);
    ASSERT_TRUE(digests.has_value()) << ec.message();
    for (int n = 0; n < 3; ++n) {
      const fs::path piecePath = folder / ("piece" + std::to_string(n));
      EXPECT_EQ(HexOf((*digests)[n]), HexOf(DigestOf(ReadFile(piecePath)))) << n;
      fs::remove(piecePath);
    }
    EXPECT_FALSE(copier.UsedKernelCopy());
  }
}

// A file that cannot be mapped fails the hashing of its piece, and every call after it.
TEST(PieceHashing, AFileThatCannotBeMappedFailsItsPiece) {
  ScratchFolder folder;
  WriteFile(folder / "source", PatternBytes(10'000));
  const io::File file = Open(folder / "source");
  const io::File notOpen;
  PieceHashing hashing(HashingOptions{.workers = 2});
  hashing.BeginPiece();
  ASSERT_TRUE(hashing.AddRange(file, 0, 10'000));
  hashing.BeginPiece();
  EXPECT_FALSE(hashing.AddRange(notOpen, 0, 10'000));
  hashing.BeginPiece();
  EXPECT_FALSE(hashing.AddRange(file, 0, 10'000));
  std::error_code ec;
  EXPECT_FALSE(hashing.Finish(ec).has_value());
  EXPECT_TRUE(ec);
  EXPECT_EQ(hashing.FailedPiece(), 1u);
}

#ifndef _WIN32
// A file cut short under the hashing (another program truncated it): touching the mapped pages
// past its new end would kill the process; it is a read failure of that piece.
TEST(PieceHashing, AFileCutShortUnderTheWorkersIsAReadFailure) {
  ScratchFolder folder;
  WriteFile(folder / "source", PatternBytes(1 << 20));
  {
    const io::File file = Open(folder / "source");
    std::error_code ec;
    const io::MappedFile mapped = io::MappedFile::Of(file, ec);
    ASSERT_TRUE(mapped.IsOpen());
    ASSERT_EQ(::truncate((folder / "source").c_str(), 100'000), 0);
    Sha256 sha;
    EXPECT_FALSE(mapped.HashRange(sha, 0, 1 << 20, 1 << 16, nullptr, ec));
    EXPECT_TRUE(ec);
  }
  // Through the workers: a range handed over that the file no longer holds when the worker
  // reaches it. The only worker takes piece 0 first, which keeps its bytes.
  WriteFile(folder / "source", PatternBytes(1 << 20));
  const io::File file = Open(folder / "source");
  PieceHashing hashing(HashingOptions{.workers = 1});
  hashing.BeginPiece();
  ASSERT_TRUE(hashing.AddRange(file, 0, 4096));
  ASSERT_EQ(::truncate((folder / "source").c_str(), 4096), 0);
  hashing.BeginPiece();
  ASSERT_TRUE(hashing.AddRange(file, 0, 1 << 20));
  std::error_code ec;
  EXPECT_FALSE(hashing.Finish(ec).has_value());
  EXPECT_TRUE(ec);
  EXPECT_EQ(hashing.FailedPiece(), 1u);
  EXPECT_TRUE(hashing.DigestOf(0).has_value());
}
#endif

// --- Beyond 4 GiB ---------------------------------------------------------------------------

constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Writes bytes at an offset of a file, which grows sparse.
void WriteAt(const fs::path& path, std::uint64_t offset, const std::string& bytes) {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD ignored = 0;
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  const bool placed =
      ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  ::CloseHandle(file);
  ASSERT_TRUE(placed);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  ::close(fd);
  ASSERT_EQ(written, static_cast<ssize_t>(bytes.size()));
#endif
}

#ifdef __linux__
// Peak resident memory since the last reset, in bytes.
std::uint64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::stoull(line.substr(6)) * 1024;
    }
  }
  return 0;
}

std::uint64_t Resident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      return std::stoull(line.substr(6)) * 1024;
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

// One piece longer than 4 GiB, handed over in ranges as a copy would, with bytes on both sides of
// the 4 GiB mark: the digest is the system's, and memory stays bounded.
TEST(PieceHashing, APieceBeyondFourGibibytes) {
  ScratchFolder folder;
#ifdef __linux__
  struct statfs info {};
  if (::statfs(folder.path().c_str(), &info) == 0 && info.f_type == 0x01021994) {
    GTEST_SKIP() << "on tmpfs the holes of a mapped sparse file would take memory";
  }
#endif
  const fs::path path = folder / "large.bin";
  const std::uint64_t length = kFourGiB + (std::uint64_t{3} << 20) + 123;
  WriteAt(path, 0, PatternBytes(5000, 1));
  WriteAt(path, kFourGiB - 1000, PatternBytes(2000, 2));
  WriteAt(path, length - 777, PatternBytes(777, 3));
  const io::File file = Open(path);
  std::error_code ec;
  ASSERT_EQ(file.Length(ec), length);

#ifdef __linux__
  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak at what is resident now
  const std::uint64_t before = Resident();
#endif
  PieceHashing hashing;
  hashing.BeginPiece();
  constexpr std::uint64_t kRange = (std::uint64_t{16} << 20) + 12'345;
  for (std::uint64_t at = 0; at < length; at += kRange) {
    ASSERT_TRUE(hashing.AddRange(file, at, std::min(kRange, length - at)));
  }
  const auto digests = hashing.Finish(ec);
  ASSERT_TRUE(digests.has_value()) << ec.message();
#ifdef __linux__
  EXPECT_LT(PeakResident() - before, std::uint64_t{16} << 20);
  EXPECT_EQ(HexOf(digests->front()), Sha256sumOf(path));
#else
  EXPECT_EQ(HexOf(digests->front()), ReadAndHash(path));
#endif
}

}  // namespace
}  // namespace morcelo_test
