// Who may read the pieces and the copy: the pieces get the source's read and write bits, the copy
// piece 1's, never an execute bit, and the umask applies. A private file gives private pieces
// and a private copy, also while they are written under their temporary names. A file that a
// command replaces takes the bits of what it is made from, not those of the file it replaces.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>

#include "fonctions.h"
#include "messages.h"
#include "recording_host.h"
#include "test_support.h"

namespace morcelo_test {
namespace {

namespace msg = Fonctions::messages;

// While it lives, the process's umask is `mask`.
class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// As ls -l's numbers: "0640".
std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

std::string ModeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::runtime_error("cannot examine " + path.string());
  }
  return Octal(info.st_mode & 07777);
}

void SetMode(const fs::path& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) {
    throw std::runtime_error("cannot change the mode of " + path.string());
  }
}

struct ModeCase {
  mode_t source;  // also piece 1's, for the join
  mode_t umask;
  mode_t expected;
};

const ModeCase kModes[] = {
    {0600, 022, 0600}, {0640, 022, 0640}, {0755, 022, 0644},
    {0600, 077, 0600}, {0640, 077, 0600}, {0755, 077, 0600},
};

TEST(Permissions, PiecesTakeTheSourcesBitsAndTheCopyPieceOnes) {
  for (const ModeCase& row : kModes) {
    SCOPED_TRACE(testing::Message()
                 << std::oct << "source " << row.source << ", umask " << row.umask);
    ScratchFolder folder;
    WriteFile(folder / "a.bin", PatternBytes(5000, 2));
    SetMode(folder / "a.bin", row.source);
    // Earlier files that anyone may read and write: their bits are not kept.
    for (const char* earlier : {"a.001", "a.002", "a_Copie.bin"}) {
      WriteFile(folder / earlier, "bin  002earlier");
      SetMode(folder / earlier, 0666);
    }
    const Umask mask(row.umask);

    RecordingHost host;
    std::map<std::string, std::string> temporaries;
    host.onTurn = [&](RecordingHost&) {
      for (const std::string& name : folder.Leftovers()) {
        if (!name.starts_with('#')) {
          temporaries[name] = ModeOf(folder / name);
        }
      }
      for (const UnnamedFile& file : UnnamedFilesIn(folder.path())) {
        // A handle listed may be closed by the time it is examined (the write-back watch lets go
        // of its own as their ranges reach the device): only those still open are looked at.
        struct stat info {};
        if (::stat(file.handle.c_str(), &info) == 0) {
          temporaries[file.name] = Octal(info.st_mode & 07777);
        }
      }
    };
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 2, host);
    ASSERT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kSplitDone)}}));
    EXPECT_FALSE(temporaries.empty());
    for (const auto& [name, mode] : temporaries) {
      EXPECT_EQ(mode, Octal(row.expected)) << name;
    }
    for (const char* piece : {"a.001", "a.002", "a.003"}) {
      EXPECT_EQ(ModeOf(folder / piece), Octal(row.expected)) << piece;
    }

    // The copy follows piece 1, whatever the other pieces allow.
    SetMode(folder / "a.001", row.source);
    SetMode(folder / "a.002", 0666);
    host.shown.clear();
    temporaries.clear();
    Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
    ASSERT_EQ(host.shown,
              (std::vector<Shown>{{std::string(msg::kDoneTitle), std::string(msg::kJoinDone)}}));
    EXPECT_FALSE(temporaries.empty());
    for (const auto& [name, mode] : temporaries) {
      EXPECT_EQ(mode, Octal(row.expected)) << name;
    }
    EXPECT_EQ(ModeOf(folder / "a_Copie.bin"), Octal(row.expected));
  }
}

}  // namespace
}  // namespace morcelo_test
