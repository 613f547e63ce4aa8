#include "par2_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "file_io.h"
#include "naming.h"

namespace Fonctions::par2 {

namespace {

constexpr std::string_view kSuffix = ".par2";
constexpr std::string_view kVolumeMark = ".vol";

std::string TwoDigits(std::uint32_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

class FileSource : public ByteSource {
 public:
  explicit FileSource(io::File& file) : file_(file) {
    std::error_code ec;
    length_ = file_.Length(ec);
  }
  std::uint64_t Length() override { return length_; }
  std::size_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset) override {
    std::error_code ec;
    const std::size_t got = file_.ReadAt(buffer, size, offset, ec);
    return ec ? 0 : got;
  }

 private:
  io::File& file_;
  std::uint64_t length_ = 0;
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
  const std::size_t mark = stem.rfind(kVolumeMark);
  if (mark != std::string::npos) {
    const std::string_view numbers = std::string_view(stem).substr(mark + kVolumeMark.size());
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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(sBase) && BaseOfRecoveryFile(name) == sBase) {
      paths.push_back(sFolder + name);
    }
  }
  std::sort(paths.begin(), paths.end());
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
    files.push_back({path, ReadPackets(source)});
  }
  return files;
}

}  // namespace Fonctions::par2
