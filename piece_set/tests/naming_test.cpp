/*
 * Runs the naming functions on literal strings and compares the results with tables worked out by
 * hand; the tests themselves create no files. A path is first cut into folder and name. The name
 * is then cut by position into a base and a three-character field, from which the piece names and
 * the name of the joined copy are built. The separators are passed in as an argument, so the rules
 * of both systems are checked wherever the tests run.
 */
#include <gtest/gtest.h>

#include <set>

#include "naming.h"

namespace Fonctions {
namespace {

// In every row folderPart followed by namePart gives the path back: the folder keeps its trailing
// separators, and a path without one is all name.
struct SplitPathCase {
  const char* path;
  const char* namePart;
  const char* folderPart;
};

// The same paths cut at the backslash alone and at the slash alone.
constexpr SplitPathCase kBackslashPaths[] = {
    {R"(C:\data\archive.zip)", "archive.zip", R"(C:\data\)"},
    {R"(C:\archive.zip)", "archive.zip", R"(C:\)"},
    {"archive.zip", "archive.zip", ""},
    {R"(C:\data\)", "", R"(C:\data\)"},
    {"C:/data/archive.zip", "C:/data/archive.zip", ""},
    {R"(C:\\archive.zip)", "archive.zip", R"(C:\\)"},
    {"", "", ""},
};

// With the slash alone as separator a backslash is an ordinary character, so the whole of
// C:\data\archive.zip is a name.
constexpr SplitPathCase kSlashPaths[] = {
    {"/data/archive.zip", "archive.zip", "/data/"},
    {"/archive.zip", "archive.zip", "/"},
    {"archive.zip", "archive.zip", ""},
    {"/data/", "", "/data/"},
    {R"(C:\data\archive.zip)", R"(C:\data\archive.zip)", ""},
    {"//archive.zip", "archive.zip", "//"},
};

// Windows reads both: '/' separates there too, also mixed with '\\' in one path.
constexpr SplitPathCase kWindowsPaths[] = {
    {"Z:/data/b.bin", "b.bin", "Z:/data/"},
    {R"(C:\data/sub\b.bin)", "b.bin", R"(C:\data/sub\)"},
    {R"(C:/data\b.bin)", "b.bin", R"(C:/data\)"},
    {"//server/share/b.bin", "b.bin", "//server/share/"},
    {"C:/", "", "C:/"},
    {"b.bin", "b.bin", ""},
};

// The flag picks the half returned: true for the name, false for the folder.
TEST(SplitPath, CutsAtTheLastBackslash) {
  for (const SplitPathCase& c : kBackslashPaths) {
    EXPECT_EQ(SplitPath(c.path, true, "\\"), c.namePart) << c.path;
    EXPECT_EQ(SplitPath(c.path, false, "\\"), c.folderPart) << c.path;
  }
}

TEST(SplitPath, CutsAtTheLastSlash) {
  for (const SplitPathCase& c : kSlashPaths) {
    EXPECT_EQ(SplitPath(c.path, true, "/"), c.namePart) << c.path;
    EXPECT_EQ(SplitPath(c.path, false, "/"), c.folderPart) << c.path;
  }
}

TEST(SplitPath, CutsAtTheLastOfEitherSlashOnWindows) {
  for (const SplitPathCase& c : kWindowsPaths) {
    EXPECT_EQ(SplitPath(c.path, true, "\\/"), c.namePart) << c.path;
    EXPECT_EQ(SplitPath(c.path, false, "\\/"), c.folderPart) << c.path;
  }
  // The folder Z:/d/ keeps its slashes, the last four characters ".001" go, and "_Copie" and
  // ".zip" follow the base "a".
  EXPECT_EQ(OutputName("Z:/d/a.001", "zip", "\\/"), "Z:/d/a_Copie.zip");
}

TEST(SplitPath, DefaultSeparatorIsTheSystems) {
  const std::string path = std::string("dir") + kSeparator + "name.txt";
  EXPECT_EQ(SplitPath(path, true), "name.txt");
  EXPECT_EQ(SplitPath(path, false), std::string("dir") + kSeparator);
}

// The field is the last three characters and the base is all but the last four; the character
// between them is dropped, whether or not it is a dot.
struct NameCase {
  const char* fileName;
  const char* base;
  const char* field;
  const char* pieceOne;
  const char* output;
};

// In "song.flac" the field is "lac", the "f" is dropped and the base keeps its dot: "song.", hence
// the two dots in "song..001".
constexpr NameCase kNames[] = {
    {"archive.zip", "archive", "zip", "archive.001", "archive_Copie.zip"},
    {"song.flac", "song.", "lac", "song..001", "song._Copie.lac"},
    {"readme.md", "readm", ".md", "readm.001", "readm_Copie..md"},
    {"Makefile", "Make", "ile", "Make.001", "Make_Copie.ile"},
    {"a.gz", "", ".gz", ".001", "_Copie..gz"},
    // Cut by characters, never inside one: é is two bytes, 日 three.
    {"résumé.pdf", "résumé", "pdf", "résumé.001", "résumé_Copie.pdf"},
    {"notes.été", "notes", "été", "notes.001", "notes_Copie.été"},
    {"日本語.txt", "日本語", "txt", "日本語.001", "日本語_Copie.txt"},
    // A byte that starts no UTF-8 character counts as one character of its own.
    {"ab\xFF.x\xFFz", "ab\xFF", "x\xFFz", "ab\xFF.001", "ab\xFF_Copie.x\xFFz"},
};

// A piece's suffix is four characters long, so cutting piece 1's name by the same rule gives the
// base back, even the empty one of ".001".
TEST(NamingRules, BaseFieldPieceOneAndOutput) {
  for (const NameCase& c : kNames) {
    const std::optional<NameParts> parts = CutName(c.fileName);
    ASSERT_TRUE(parts) << c.fileName;
    EXPECT_EQ(parts->base, c.base) << c.fileName;
    EXPECT_EQ(parts->extensionField, c.field) << c.fileName;
    EXPECT_EQ(PieceName("", parts->base, 1), c.pieceOne) << c.fileName;
    // The join is given piece 1 and reads the field back from its header.
    EXPECT_EQ(OutputName(std::string("/d/") + c.pieceOne, c.field, "/"),
              std::string("/d/") + c.output)
        << c.fileName;
  }
}

// The length is counted in characters, not bytes: "été" takes five bytes and is still too short.
// The folder in front does not count towards it.
TEST(NamingRules, NamesShorterThanFourCharactersHaveNoBase) {
  for (const char* name : {"", "a", "abc", "été", "日本"}) {
    EXPECT_FALSE(CutName(name)) << name;
    EXPECT_FALSE(OutputName(std::string("/d/") + name, "zip", "/")) << name;
  }
}

// The last four characters, "c001", are cut off as if they were ".001", which leaves "ab".
TEST(NamingRules, JoinOfANameWithoutDotTakesTheBaseByPosition) {
  // abc001 is read as piece 1 of the set ab.001, ab.002, ...
  const std::optional<NameParts> parts = CutName("abc001");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->base, "ab");
  EXPECT_EQ(PieceName(R"(C:\d\)", parts->base, 2), R"(C:\d\ab.002)");
  EXPECT_EQ(OutputName(R"(C:\d\abc001)", "zip", "\\"), R"(C:\d\ab_Copie.zip)");
}

TEST(PieceSuffix, ThreeDigitsFilledWithZeros) {
  const std::pair<int, const char*> cases[] = {{1, ".001"},  {9, ".009"},  {10, ".010"},
                                               {11, ".011"}, {99, ".099"}, {100, ".100"},
                                               {999, ".999"}};
  for (const auto& [number, suffix] : cases) {
    EXPECT_EQ(PieceSuffix(number), suffix);
  }
  // Two numbers sharing a suffix would give two pieces one file name; insert reports a repeat
  // through its second member.
  std::set<std::string> seen;
  for (int n = 1; n <= 999; ++n) {
    const std::string suffix = PieceSuffix(n);
    EXPECT_EQ(suffix.size(), 4u);
    EXPECT_TRUE(seen.insert(suffix).second) << suffix;
  }
}

// No separator is added, so the folder passed in must end with its own.
TEST(PieceName, FolderBaseAndSuffixAsTheyStand) {
  EXPECT_EQ(PieceName(R"(C:\\)", "archive", 12), R"(C:\\archive.012)");
  EXPECT_EQ(PieceName("/data/", "", 3), "/data/.003");
}

}  // namespace
}  // namespace Fonctions
