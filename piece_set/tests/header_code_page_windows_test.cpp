// The header's extension field in the ANSI code page: one byte per character where the code page
// has it, read back only as the code page defines it. CTest runs it under several locales.
#include "windows_test_support.h"

#include <cstdlib>

#include "code_page.h"

namespace morcelo_test {
namespace {

// CTest runs this suite under several locales; Wine takes its ANSI code page from the locale.
UINT ExpectedCodePage() {
  const char* text = std::getenv("MORCELO_EXPECTED_ACP");
  return text ? static_cast<UINT>(std::strtoul(text, nullptr, 10)) : 1252;
}

struct Encoding {
  UINT codePage;
  const char* field;  // UTF-8
  const char* bytes;  // as the header stores it
};

// A character the code page lacks becomes '_', also where Windows would best-fit it to a
// look-alike (Ł as L, é as e in 1251, ω as w); a two-byte character of 932 becomes '_' too.
const Encoding kEncodings[] = {
    {1252, "été", "\xE9t\xE9"},
    {1252, "x€y", "x\x80y"},
    {1252, "ŁωĀ", "___"},
    {1252,
     "a\xFF"
     "b",
     "a_b"},
    {1252, "日本a", "__a"},
    {1251, "жёЯ", "\xE6\xB8\xDF"},
    {1251, "été", "_t_"},
    {1251, "x€y", "x\x88y"},
    {932, "ｱｲｳ", "\xB1\xB2\xB3"},
    {932, "日本a", "__a"},
    {932, "éÿ1", "__1"},
    // A UTF-8 system stores no character above ASCII in one byte: it uses Windows-1252.
    {65001, "été", "\xE9t\xE9"},
    {65001, "x€y", "x\x80y"},
    {65001, "ŁωĀ", "___"},
    {65001, "日本a", "__a"},
};

struct Decoding {
  UINT codePage;
  const char* bytes;
  std::optional<std::string> field;  // nothing: the header is refused
};

const Decoding kDecodings[] = {
    {1252, "\xE9t\xE9", "été"},
    {1252, "\x80", "€"},
    {1252, "\x81", std::nullopt},
    {1252, "a\x9D", std::nullopt},
    {1251, "\xE6\xB8", "жё"},
    {1251, "\x98", std::nullopt},
    {932, "\xB1", "ｱ"},
    {932, "\x81", std::nullopt},
    {65001, "\xE9t\xE9", "été"},
    {65001, "\x80\xFF", "€ÿ"},
    {65001, "\x81", std::nullopt},
};

TEST(HeaderCodePage, StoresEachCharacterInOneByteOfTheAnsiCodePage) {
  ASSERT_EQ(::GetACP(), ExpectedCodePage());
  int rows = 0;
  for (const Encoding& row : kEncodings) {
    if (row.codePage == ::GetACP()) {
      ++rows;
      EXPECT_EQ(Fonctions::EncodeForHeader(row.field), row.bytes) << row.field;
    }
  }
  EXPECT_GT(rows, 0) << "no case for code page " << ::GetACP();
}

TEST(HeaderCodePage, ReadsBackOnlyWhatTheCodePageDefines) {
  ASSERT_EQ(::GetACP(), ExpectedCodePage());
  int rows = 0;
  for (const Decoding& row : kDecodings) {
    if (row.codePage == ::GetACP()) {
      ++rows;
      EXPECT_EQ(Fonctions::DecodeFromHeader(row.bytes), row.field) << row.bytes;
    }
  }
  EXPECT_GT(rows, 0) << "no case for code page " << ::GetACP();
}

// Under 1252 and under UTF-8 alike the field is stored in Windows-1252, so that such sets join
// under their names on either.
TEST(HeaderCodePage, Windows1252FieldNamesTheCopy) {
  if (::GetACP() != 1252 && ::GetACP() != CP_UTF8) {
    GTEST_SKIP() << "code page " << ::GetACP() << " stores other bytes";
  }
  ScratchFolder folder;
  const std::string bytes = PatternBytes(kKB + 3, 14);
  WriteFile(folder / "relevé.été", bytes);
  WriteFile(folder / "liste.ŁÿŁ", bytes);
  RecordingHost host;
  Fonctions::SplitFile(EnginePath(folder / "relevé.été"), 1, host);
  Fonctions::SplitFile(EnginePath(folder / "liste.ŁÿŁ"), 1, host);
  EXPECT_EQ(ReadFile(folder / "relevé.001").substr(0, 8), "\xE9t\xE9  002");
  EXPECT_EQ(ReadFile(folder / "liste.001").substr(0, 8), "_\xFF_  002");
  Fonctions::JoinPieces(EnginePath(folder / "relevé.001"), host);
  Fonctions::JoinPieces(EnginePath(folder / "liste.001"), host);
  EXPECT_EQ(host.shown, (std::vector<Shown>{kSplitDone, kSplitDone, kJoinDone, kJoinDone}));
  EXPECT_EQ(ReadFile(folder / "relevé_Copie.été"), bytes);
  EXPECT_EQ(ReadFile(folder / "liste_Copie._ÿ_"), bytes);
}

}  // namespace
}  // namespace morcelo_test
