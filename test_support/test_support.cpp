#include "test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace morcelo_test {

std::string EnginePath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

ScratchFolder::ScratchFolder() {
  std::random_device seed;
  const std::string name = "morcelo-test-" + std::to_string(seed()) + std::to_string(seed());
  path_ = fs::temp_directory_path() / name;
  fs::create_directories(path_);
}

ScratchFolder::ScratchFolder(fs::path existing) : path_(std::move(existing)), owned_(false) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (owned_) {
    fs::remove_all(path_, ignored);
  }
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(EnginePath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ScratchFolder::Leftovers() const {
  std::vector<std::string> names = Names();
  std::erase_if(names, [](const std::string& name) { return !name.starts_with(".morcelo-"); });
  return names;
}

std::string PatternBytes(std::uint64_t length, std::uint32_t seed) {
  std::string bytes(length, '\0');
  std::minstd_rand generator(seed);
  for (char& byte : bytes) {
    byte = static_cast<char>(generator() >> 7);
  }
  return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void RecordingHost::DoEvents() {
  ++turns;
  if (onTurn) {
    onTurn(*this);
  }
}

void RecordingHost::ShowMessage(const std::string& sTitle, const std::string& sText) {
  shown.push_back({sTitle, sText});
}

void RecordingHost::ShowProgress(std::uint64_t done, std::uint64_t total) {
  progressWentBack = progressWentBack || done < lastDone || done > total;
  lastDone = done;
  stop = stop || done >= stopAtDone;
  lastTotal = total;
}

}  // namespace morcelo_test
