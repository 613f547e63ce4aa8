// Fixtures shared by the engine's tests: a scratch folder, files in it, and a host that records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fonctions.h"

namespace morcelo_test {

namespace fs = std::filesystem;

// The UTF-8 text the engine takes for a path, and back.
std::string EnginePath(const fs::path& path);
fs::path FromUtf8(const std::string& text);

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  explicit ScratchFolder(fs::path existing);  // a folder made elsewhere, e.g. on a small tmpfs
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / FromUtf8(name); }
  // Names of the entries, sorted.
  std::vector<std::string> Names() const;
  // Names of the temporary files a command left behind.
  std::vector<std::string> Leftovers() const;

 private:
  fs::path path_;
  bool owned_ = true;
};

// Bytes that differ from one position to the next, so that a misplaced byte shows.
std::string PatternBytes(std::uint64_t length, std::uint32_t seed = 1);
void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

struct Shown {
  std::string title;
  std::string text;
  bool operator==(const Shown&) const = default;
};

class RecordingHost : public Fonctions::Host {
 public:
  void DoEvents() override;
  void ShowMessage(const std::string& sTitle, const std::string& sText) override;
  bool StopRequested() override { return stop; }
  void ShowProgress(std::uint64_t done, std::uint64_t total) override;

  std::vector<Shown> shown;
  int turns = 0;
  bool stop = false;
  std::function<void(RecordingHost&)> onTurn;  // runs inside every DoEvents
  std::uint64_t stopAtDone = UINT64_MAX;       // asks to stop once this many bytes are copied
  std::uint64_t lastDone = 0;
  std::uint64_t lastTotal = 0;
  bool progressWentBack = false;
};

}  // namespace morcelo_test
