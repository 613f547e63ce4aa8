// Which file a name is on Windows: file ids on their volume, ids of zeros that identify nothing,
// and hard links, the source's own included.
#include "windows_test_support.h"

#include <optional>

#include "file_identity_windows.h"
#include "file_io.h"

namespace morcelo_test {
namespace {

TEST(WindowsFiles, PieceNameThatIsAHardLinkToTheSource) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", PatternBytes(3 * kKB, 18));
  fs::create_hard_link(folder / "a.bin", folder / "a.003");
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "a.bin"), 1, host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{{std::string(msg::kPieceIsSourceTitle),
                                             std::string(msg::kPieceIsSource)}}));
  EXPECT_FALSE(fs::exists(folder / "a.001"));
}

// What GetFileInformationByHandleEx(FileIdInfo) reports: the volume, and the id's 16 bytes
// (index 0 first) of which only those given are not 0.
FILE_ID_INFO IdInfo(ULONGLONG volume, std::initializer_list<std::pair<int, BYTE>> bytes) {
  FILE_ID_INFO info{};
  info.VolumeSerialNumber = volume;
  for (const auto& [at, value] : bytes) {
    info.FileId.Identifier[at] = value;
  }
  return info;
}

// What GetFileInformationByHandle reports.
BY_HANDLE_FILE_INFORMATION HandleInfo(DWORD volume, DWORD indexHigh, DWORD indexLow) {
  BY_HANDLE_FILE_INFORMATION info{};
  info.dwVolumeSerialNumber = volume;
  info.nFileIndexHigh = indexHigh;
  info.nFileIndexLow = indexLow;
  return info;
}

struct Reports {
  std::optional<FILE_ID_INFO> idInfo;
  std::optional<BY_HANDLE_FILE_INFORMATION> handleInfo;
};

std::optional<Fonctions::io::FileIdentity> IdentityOf(const Reports& reports) {
  return Fonctions::windows::IdentityFromReports(reports.idInfo, reports.handleInfo);
}

struct SameFileCase {
  const char* name;
  Reports a;
  Reports b;
  bool same;
};

// Network shares and ReFS cannot be had under Wine: their reports are given here.
const SameFileCase kSameFileCases[] = {
    {"ntfs_same_id",
     {IdInfo(7, {{0, 0x34}, {1, 0x12}}), HandleInfo(7, 0, 0x1234)},
     {IdInfo(7, {{0, 0x34}, {1, 0x12}}), HandleInfo(7, 0, 0x1234)},
     true},
    {"ntfs_other_id",
     {IdInfo(7, {{0, 0x34}}), HandleInfo(7, 0, 0x34)},
     {IdInfo(7, {{0, 0x35}}), HandleInfo(7, 0, 0x35)},
     false},
    {"other_volume",
     {IdInfo(7, {{0, 0x34}}), std::nullopt},
     {IdInfo(8, {{0, 0x34}}), std::nullopt},
     false},
    // ReFS: ids that differ only in their upper 64 bits, which the 64-bit index folds together.
    {"refs_upper_half",
     {IdInfo(7, {{15, 1}}), HandleInfo(7, 0, 0x99)},
     {IdInfo(7, {{15, 2}}), HandleInfo(7, 0, 0x99)},
     false},
    // No 128-bit id (a system before Windows 8, or a file system without them): the index.
    {"index_only_same",
     {std::nullopt, HandleInfo(7, 1, 2)},
     {IdInfo(7, {}), HandleInfo(7, 1, 2)},
     true},
    {"index_only_other",
     {std::nullopt, HandleInfo(7, 1, 2)},
     {IdInfo(7, {}), HandleInfo(7, 1, 3)},
     false},
};

TEST(WindowsFileIdentity, TellsFilesApartByTheirIdOnTheirVolume) {
  for (const SameFileCase& c : kSameFileCases) {
    const std::optional<Fonctions::io::FileIdentity> a = IdentityOf(c.a);
    const std::optional<Fonctions::io::FileIdentity> b = IdentityOf(c.b);
    ASSERT_TRUE(a && b) << c.name;
    EXPECT_EQ(*a == *b, c.same) << c.name;
  }
}

// Some SMB servers and NAS report index 0 for every file: taken as an identity, every existing
// piece would be "the source". Such a file has no identity, and the split compares paths.
TEST(WindowsFileIdentity, AnIdOfZerosIsNoIdentity) {
  const std::pair<const char*, Reports> kUnknown[] = {
      {"share_with_zero_ids", {IdInfo(7, {}), HandleInfo(7, 0, 0)}},
      {"share_without_128_bit_ids", {std::nullopt, HandleInfo(7, 0, 0)}},
      {"no_report", {std::nullopt, std::nullopt}},
  };
  for (const auto& [name, reports] : kUnknown) {
    EXPECT_EQ(IdentityOf(reports), std::nullopt) << name;
  }
}

// On the files Wine has: a hard link is the same file, a copy another one.
TEST(WindowsFileIdentity, HardLinksShareTheirIdentity) {
  ScratchFolder folder;
  WriteFile(folder / "a.bin", "a");
  WriteFile(folder / "b.bin", "a");
  fs::create_hard_link(folder / "a.bin", folder / "link.bin");
  const auto a = Fonctions::io::IdentityOf(EnginePath(folder / "a.bin"));
  ASSERT_TRUE(a);
  EXPECT_EQ(Fonctions::io::IdentityOf(EnginePath(folder / "link.bin")), a);
  EXPECT_NE(Fonctions::io::IdentityOf(EnginePath(folder / "b.bin")), a);
  std::error_code ec;
  EXPECT_EQ(Fonctions::io::File::OpenForReading(EnginePath(folder / "link.bin"), ec).Identity(), a);
}

// File systems by the names GetVolumeInformationW gives: FAT's and exFAT's ids are the places of
// folder entries, which a rename moves.
TEST(WindowsFileIdentity, FatAndExFatKeepNoIdsAcrossRenames) {
  const std::pair<const wchar_t*, bool> kFileSystems[] = {
      {L"NTFS", true}, {L"ReFS", true},   {L"CDFS", true},   {L"UDF", true},
      {L"FAT", false}, {L"FAT32", false}, {L"exFAT", false},
  };
  for (const auto& [name, keeps] : kFileSystems) {
    EXPECT_EQ(Fonctions::windows::KeepsFileNumbers(name), keeps)
        << Fonctions::windows::Utf8FromUtf16(name);
  }
}

}  // namespace
}  // namespace morcelo_test
