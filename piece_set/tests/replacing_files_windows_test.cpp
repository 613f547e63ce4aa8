// The outputs and the final renames on Windows: a temporary that goes with its last handle, names
// that replace earlier files whatever their attributes or the sharing another program grants,
// renames refused, link limits and a full disk, each leaving every earlier file as it was.
#include "windows_test_support.h"

#include <chrono>
#include <cstdlib>

#include "file_io.h"

namespace morcelo_test {
namespace {

// An output file goes with the last handle on it until it is kept: the writer's handle may be
// closed first, as the commands close a finished file before putting it in place; its name is
// given out only once it stays.
TEST(WindowsFiles, AnOutputFileGoesWithItsLastHandleUntilItIsKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "let go");
    ScratchFolder folder;
    const std::string where = EnginePath(folder.path()) + "\\";
    std::string path = "unchanged";
    std::error_code ec;
    Fonctions::io::File file = Fonctions::io::File::CreateTransient(where, path, ec);
    ASSERT_TRUE(file.IsOpen()) << ec.message();
    EXPECT_EQ(path, "");
    Fonctions::io::File keeper = file.Duplicate(ec);
    ASSERT_TRUE(keeper.IsOpen()) << ec.message();
    ASSERT_TRUE(file.WriteAll("data", 4, ec));
    ASSERT_TRUE(file.Flush(ec) && file.Close(ec));
    ASSERT_EQ(folder.Leftovers().size(), 1u) << "gone while a handle holds it";
    if (keep) {
      ASSERT_TRUE(keeper.Keep(where, path, ec)) << ec.message();
      EXPECT_EQ(path, where + folder.Leftovers().front());
      EXPECT_TRUE(keeper.Close(ec));
      EXPECT_EQ(ReadFile(FromUtf8(path)), "data");
    } else {
      EXPECT_TRUE(keeper.Close(ec));
      EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
    }
  }
}

TEST(WindowsFiles, FinalNamesReplaceExistingFilesAndAreNotHidden) {
  ScratchFolder folder;
  const std::string bytes = PatternBytes(2 * kKB, 15);
  WriteFile(folder / "a.bin", bytes);
  WriteFile(folder / "a.001", std::string(5 * kKB, 'x'));
  WriteFile(folder / "a.002", std::string(5 * kKB, 'y'));
  WriteFile(folder / "a.003", "old third piece");
  WriteFile(folder / "a_Copie.bin", std::string(9 * kKB, 'z'));
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  const Shown staleNote{"Message ...",
                        " le fichier a.003 d'un découpage plus ancien est resté dans ce dossier"};
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, staleNote, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a.001"), "bin  002" + bytes.substr(0, kKB));
  EXPECT_EQ(ReadFile(folder / "a.002"), bytes.substr(kKB));
  EXPECT_EQ(ReadFile(folder / "a.003"), "old third piece");
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), bytes);
  for (const char* name : {"a.001", "a.002", "a_Copie.bin"}) {
    EXPECT_EQ(AttributesOf(folder / name) & FILE_ATTRIBUTE_HIDDEN, 0u) << name;
  }
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A copy that another program holds open with delete sharing (as a sync client holds a large
// file for seconds) is replaced at once, without the retries that wait for it, where the system
// renames with POSIX semantics (Windows 10 1709 and later, NTFS).
TEST(WindowsFiles, AFileHeldWithDeleteSharingIsReplacedAtOnce) {
  ScratchFolder folder;
  {
    WriteFile(folder / "probe", "");
    const HANDLE probe = ::CreateFileW((folder / "probe").c_str(), DELETE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    const std::wstring name = L"probe2";
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    const bool posix = ::SetFileInformationByHandle(probe, Fonctions::windows::kFileRenameInfoEx,
                                                    rename, static_cast<DWORD>(buffer.size()));
    const DWORD error = ::GetLastError();
    ::CloseHandle(probe);
    fs::remove(folder / "probe");
    fs::remove(folder / "probe2");
    if (!posix) {
      GTEST_SKIP()
          << "no POSIX renames here (FileRenameInfoEx refused, error " << error
          << "): the plain rename waits for the holder, ARenameWaitsForAFileHeldForAMoment";
    }
  }
  const std::string bytes = PatternBytes(2 * kKB, 16);
  WriteFile(folder / "a.bin", bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  WriteFile(folder / "a_Copie.bin", "earlier copy");
  const OtherHandle holder(folder / "a_Copie.bin", GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(holder.IsOpen()) << holder.Error();
  const auto start = std::chrono::steady_clock::now();
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a_Copie.bin"), bytes);
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A rename over a file that another program holds open without delete sharing fails: the
// replacement stops there, every earlier file is given back, new names are taken away again
// and no temporary is left. The one thing that cannot go at once is the second link kept as the
// held file's backup (deleting any name of a held file is refused too): it is the same file, no
// byte more on the disk, and the next command removes it. (Windows also refuses to rename over
// a read-only file, but Wine does not: see ReadOnlyAndHiddenEarlierFiles.)
TEST(WindowsFiles, FinalRenameRefusedLeavesEverythingAsItWas) {
  struct Case {
    const char* held;
    bool join;
  };
  const Case cases[] = {
      {"a_Copie.bin", true}, {"a.001", false}, {"a.002", false}, {"a.003", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ScratchFolder folder;
    const std::string earlier = PatternBytes(3 * kKB, 16);
    WriteFile(folder / "a.bin", earlier);
    RecordingHost host;
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
    WriteFile(folder / "a_Copie.bin", "old copy");
    WriteFile(folder / "a.bin", PatternBytes(5 * kKB, 17));  // five pieces instead of three
    const Contents before = ContentsOf(folder.path());
    host.shown.clear();
    {
      const OtherHandle holder(folder / c.held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
      ASSERT_TRUE(holder.IsOpen());
      if (c.join) {
        Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
      } else {
        Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
      }
    }
    EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable(c.held)}));
    Contents after = ContentsOf(folder.path());
    for (const std::string& name : folder.Leftovers()) {
      EXPECT_TRUE(name.ends_with(".bak")) << name;
      EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / name)),
                Fonctions::io::IdentityOf(EnginePath(folder / c.held)))
          << name;
      after.erase(name);
    }
    EXPECT_TRUE(after == before);

    RecordingHost next;
    Fonctions::JoinPieces(EnginePath(folder / "a.001"), next);
    EXPECT_EQ(next.shown, (std::vector<Shown>{kJoinDone}));
    EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == earlier);
    EXPECT_TRUE(folder.Leftovers().empty());
  }
}

// Attributes belong to a file, not to its names. A read-only earlier piece is kept aside by a
// rename and removed once the new pieces are in place (Windows refuses to replace or remove a
// read-only file; Wine refuses only the removal); hidden and read-only earlier pieces keep their
// attributes when a failed command gives them back; the new pieces and the copy have the
// attributes any new file gets.
TEST(WindowsFiles, ReadOnlyAndHiddenEarlierFiles) {
  ScratchFolder folder;
  const std::string earlier = PatternBytes(3 * kKB, 25);
  WriteFile(folder / "a.bin", earlier);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  WriteFile(folder / "a_Copie.bin", "an earlier copy");
  WriteFile(folder / "fresh.bin", "");
  const DWORD fresh = AttributesOf(folder / "fresh.bin");
  const std::pair<const char*, DWORD> given[] = {
      {"a.001", FILE_ATTRIBUTE_READONLY},
      {"a.002", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {"a.003", FILE_ATTRIBUTE_HIDDEN},
      {"a_Copie.bin", FILE_ATTRIBUTE_READONLY},
  };
  for (const auto& [name, attributes] : given) {
    ASSERT_TRUE(::SetFileAttributesW((folder / name).c_str(), attributes)) << name;
  }
  const std::string source = PatternBytes(4 * kKB, 26);
  WriteFile(folder / "a.bin", source);
  auto attributesNow = [&] {
    std::vector<DWORD> now;
    for (const auto& [name, attributes] : given) {
      now.push_back(AttributesOf(folder / name));
    }
    return now;
  };

  // Refused for real at the last piece, which another program holds.
  const Contents before = ContentsOf(folder.path());
  const std::vector<DWORD> attributesBefore = attributesNow();
  host.shown.clear();
  {
    const OtherHandle holder(folder / "a.003", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.IsOpen());
    Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  }
  EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a.003")}));
  EXPECT_EQ(attributesNow(), attributesBefore);
  Contents after = ContentsOf(folder.path());
  for (const std::string& name : folder.Leftovers()) {
    EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / name)),
              Fonctions::io::IdentityOf(EnginePath(folder / "a.003")))
        << name;
    after.erase(name);
  }
  EXPECT_TRUE(after == before);

  host.shown.clear();
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "a.002"), source.substr(kKB, kKB));
  EXPECT_TRUE(ReadFile(folder / "a_Copie.bin") == source);
  for (const char* name : {"a.001", "a.002", "a.003", "a.004", "a_Copie.bin"}) {
    EXPECT_EQ(AttributesOf(folder / name), fresh) << name;
  }
  EXPECT_TRUE(folder.Leftovers().empty());
}

// A file that can take no more names (ext4 allows 65000, NTFS 1024) gets no second link as its
// backup: the system refuses it, and the file is moved aside instead. scripts/test-windows.sh
// makes such a file one name short of the limit; the test gives it that last name, as a piece.
TEST(WindowsFiles, AnEarlierPieceThatCanTakeNoMoreNamesIsMovedAside) {
  const char* limited = std::getenv("MORCELO_LINK_LIMIT_FILE");
  if (!limited) {
    GTEST_SKIP() << "MORCELO_LINK_LIMIT_FILE names no file one name short of its link limit";
  }
  const fs::path file = FromUtf8(limited);
  ScratchFolder folder(file.parent_path() / UniqueName("set-"));
  fs::create_directory(folder.path());
  ASSERT_TRUE(::CreateHardLinkW((folder / "a.002").c_str(), file.c_str(), nullptr))
      << ::GetLastError();
  EXPECT_FALSE(::CreateHardLinkW((folder / "probe").c_str(), file.c_str(), nullptr))
      << "the file takes one more name";
  const std::string bytes = PatternBytes(3 * kKB, 28);
  WriteFile(folder / "a.bin", bytes);
  WriteFile(folder / "a.001", "bin  003 earlier piece 1");
  WriteFile(folder / "a.003", "earlier piece 3");
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone}));
  EXPECT_EQ(ReadFile(folder / "a.002"), bytes.substr(kKB, kKB));
  EXPECT_EQ(ReadFile(folder / "a.003"), bytes.substr(2 * kKB));
  EXPECT_TRUE(folder.Leftovers().empty());
  fs::remove_all(folder.path());
}

// A disk that fills up: scripts/test-windows.sh mounts a small one and names it here.
TEST(WindowsFiles, FullDiskStopsTheWriteAndLeavesNoTemporary) {
  const char* disk = std::getenv("MORCELO_SMALL_DISK");
  if (!disk) {
    GTEST_SKIP() << "MORCELO_SMALL_DISK names no small disk";
  }
  for (const bool join : {false, true}) {
    ScratchFolder folder(fs::path(disk) / (join ? "join" : "split"));
    fs::create_directory(folder.path());
    const std::string source = PatternBytes(36 * kKB, 19);
    RecordingHost host;
    if (join) {
      WriteFile(folder / "a.001", "bin  002" + source.substr(0, 18 * kKB));
      WriteFile(folder / "a.002", source.substr(18 * kKB));
      Fonctions::JoinPieces(EnginePath(folder / "a.001"), host);
      EXPECT_EQ(host.shown, (std::vector<Shown>{Unwritable("a_Copie.bin")}));
      EXPECT_FALSE(fs::exists(folder / "a_Copie.bin"));
    } else {
      WriteFile(folder / "a.bin", source);
      Fonctions::SplitFile(EnginePath(folder / "a.bin"), 12, host);
      ASSERT_EQ(host.shown.size(), 1u);
      EXPECT_EQ(host.shown[0].title, msg::kUnwritableTitle);
      EXPECT_TRUE(host.shown[0].text.starts_with(msg::Unwritable("a.00"))) << host.shown[0].text;
      EXPECT_FALSE(fs::exists(folder / "a.001"));
      EXPECT_EQ(ReadFile(folder / "a.bin"), source);
    }
    EXPECT_TRUE(folder.Leftovers().empty()) << (join ? "join" : "split");
    fs::remove_all(folder.path());
  }
}

}  // namespace
}  // namespace morcelo_test
