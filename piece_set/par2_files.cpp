/*
 * Finds the recovery files of a base name in a folder and picks out a set that describes exactly
 * its pieces. File names are matched first, then each file's packets are read through a small
 * buffered source, the sets are assembled from them, and those that do not fit the pieces are
 * dropped. A file that cannot be opened is passed over rather than reported, so a caller sees a
 * smaller result, not an error.
 */
#include "par2_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "file_io.h"
#include "naming.h"
#include "piece_header.h"

namespace Fonctions::par2 {

namespace {

constexpr std::string_view kSuffix = ".par2";
constexpr std::string_view kVolumeMark = ".vol";

// Pads with leading zeros up to the width given and never cuts: at width 3, 7 gives "007" and 1000
// stays "1000".
std::string TwoDigits(std::uint32_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// A file read through a window of its bytes: the reader's many small reads of headers and bodies
// cost one system call a window.
class FileSource : public ByteSource {
 public:
  explicit FileSource(io::File& file) : file_(file), window_(new char[kWindow]) {
    std::error_code ec;
    length_ = file_.Length(ec);
  }
  std::uint64_t Length() override { return length_; }
  std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset) override {
    // Reads larger than the window, such as the reader's 1 MiB hashing chunks, go straight to the
    // file and leave the window as it was.
    if (size > kWindow) {
      std::error_code ec;
      const std::size_t got = file_.ReadAt(buffer, size, offset, ec);
      return ec ? 0 : got;
    }
    // One requested byte outside the window is enough to refill it, and the new window starts at
    // the requested offset, so reads that move forward profit most.
    if (offset < start_ || offset + size > start_ + held_) {
      std::error_code ec;
      start_ = offset;
      held_ = file_.ReadAt(window_.get(), kWindow, offset, ec);
      // A failed read empties the window, so this call returns 0 and the next one tries the file
      // again.
      held_ = ec ? 0 : held_;
    }
    if (offset >= start_ + held_) {
      return 0;
    }
    // Near the end the count is cut to what the window holds: 64 bytes asked at offset 80 of a
    // 100-byte file give 20.
    const auto got =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, start_ + held_ - offset));
    std::memcpy(buffer, window_.get() + (offset - start_), got);
    return got;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{256} << 10;
  // Borrowed: the file must outlive this source.
  io::File& file_;
  std::uint64_t length_ = 0;
  std::unique_ptr<char[]> window_;
  std::uint64_t start_ = 0;
  std::size_t held_ = 0;
};

}  // namespace

std::string IndexName(const std::string& sBase) {
  return sBase + std::string(kSuffix);
}

std::string VolumeName(const std::string& sBase, std::uint32_t exponent) {
  return sBase + std::string(kVolumeMark) + TwoDigits(exponent, 3) + "+01" + std::string(kSuffix);
}

std::optional<std::string> BaseOfRecoveryFile(const std::string& sName) {
  if (!sName.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::string stem = sName.substr(0, sName.size() - kSuffix.size());
  // The last mark counts, so a base that has ".vol" in it survives: "a.vol1.vol003+01.par2" gives
  // "a.vol1".
  const std::size_t mark = stem.rfind(kVolumeMark);
  if (mark != std::string::npos) {
    const std::string_view numbers = std::string_view(stem).substr(mark + kVolumeMark.size());
    // Only digits and signs make a volume: "a.volume.par2" is the index of "a.volume", not a
    // volume of "a".
    const bool volume = !numbers.empty() && std::all_of(numbers.begin(), numbers.end(), [](char c) {
      return (c >= '0' && c <= '9') || c == '+' || c == '-';
    });
    if (volume) {
      stem.resize(mark);
    }
  }
  return stem;
}

std::vector<std::string> RecoveryFilePaths(const std::string& sFolder, const std::string& sBase) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code ec;
  const fs::path folder = sFolder.empty() ? fs::path(".") : fs::path(sFolder);
  // An error on opening the folder or on stepping through it ends the loop, and the paths found so
  // far are returned.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The prefix test is a cheap filter; the comparison decides. For base "a", "ab.par2" passes
    // the first and fails the second.
    if (name.starts_with(sBase) && BaseOfRecoveryFile(name) == sBase) {
      paths.push_back(sFolder + name);
    }
  }
  // Directory order is unspecified; sorting makes the order of reading repeatable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> MorcelosRecoveryFiles(const std::string& sFolder,
                                               const std::string& sBase) {
  std::vector<std::string> paths;
  for (const std::string& path : RecoveryFilePaths(sFolder, sBase)) {
    std::error_code ec;
    io::File file = io::File::OpenForReading(path, ec);
    if (!file.IsOpen()) {
      continue;
    }
    FileSource source(file);
    const FileOfPackets packets = ReadPackets(source, RecoverySlices::kSkip);
    // One matching creator packet is enough. ReadPackets keeps only packets whose hash matches, so
    // a file whose creator packets are all damaged is left out.
    const bool morcelos =
        std::any_of(packets.packets.begin(), packets.packets.end(), [](const FoundPacket& packet) {
          return packet.type == PacketType::kCreator &&
                 IsMorcelosCreator(ParseCreator(packet.body));
        });
    if (morcelos) {
      paths.push_back(path);
    }
  }
  return paths;
}

std::vector<ReadRecoveryFile> ReadRecoveryFiles(const std::vector<std::string>& paths) {
  std::vector<ReadRecoveryFile> files;
  for (const std::string& path : paths) {
    std::error_code ec;
    io::File file = io::File::OpenForReading(path, ec);
    if (!file.IsOpen()) {
      continue;
    }
    FileSource source(file);
    // Recovery slices are hashed here but kept only as offsets, so the path goes along with them
    // to say which file they lie in.
    files.push_back({path, ReadPackets(source)});
  }
  return files;
}

namespace {

// Whether the set's files are the pieces of sBase, each once, from 001 on.
bool DescribesPieces(const RecoverySet& set, const std::string& sBase) {
  std::set<std::string> names;
  for (const ProtectedFile& file : set.files) {
    names.insert(file.description.name);
  }
  // Equal names collapse in the set, so a smaller size reveals a duplicate.
  if (names.size() != set.files.size() || names.size() > static_cast<std::size_t>(kMaxPieceCount)) {
    return false;
  }
  // With N distinct names, finding all of 1 to N leaves no room for a stranger: pieces 1, 2 and 4
  // fail at 3.
  for (std::size_t n = 1; n <= names.size(); ++n) {
    if (!names.count(PieceName("", sBase, static_cast<int>(n)))) {
      return false;
    }
  }
  return true;
}

std::optional<RecoverySet> SetOfPiecesIn(const std::vector<std::string>& paths,
                                         const std::string& sBase) {
  std::vector<RecoverySet> sets = AssembleSets(ReadRecoveryFiles(paths));
  std::erase_if(sets, [&](const RecoverySet& set) { return !DescribesPieces(set, sBase); });
  if (sets.empty()) {
    return std::nullopt;
  }
  // Pairs compare their first member first, so a set of this program with no slices still beats
  // another's with 50; slice counts only decide between equals.
  const auto better = [](const RecoverySet& a, const RecoverySet& b) {
    return std::pair(IsMorcelos(a), a.recoverySlices.size()) <
           std::pair(IsMorcelos(b), b.recoverySlices.size());
  };
  return std::move(*std::max_element(sets.begin(), sets.end(), better));
}

}  // namespace

std::optional<RecoverySet> SetOfPieces(const std::string& sFolder, const std::string& sBase) {
  return SetOfPiecesIn(RecoveryFilePaths(sFolder, sBase), sBase);
}

std::optional<RecoverySet> MorcelosSetOfPieces(const std::string& sFolder,
                                               const std::string& sBase) {
  // These files are read twice: here without their slices to learn who wrote them, then in full to
  // assemble the set.
  const std::vector<std::string> paths = MorcelosRecoveryFiles(sFolder, sBase);
  if (paths.empty()) {
    return std::nullopt;
  }
  return SetOfPiecesIn(paths, sBase);
}

}  // namespace Fonctions::par2
