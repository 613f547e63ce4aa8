#include <gtest/gtest.h>

#include "code_page.h"
#include "piece_header.h"
#include "utf8.h"

namespace Fonctions {
namespace {

HeaderBytes Bytes(std::string_view text) {
  HeaderBytes header{};
  for (std::size_t i = 0; i < header.size(); ++i) {
    header[i] = static_cast<unsigned char>(text[i]);
  }
  return header;
}

struct HeaderCase {
  const char* field;
  int count;
  HeaderBytes bytes;
};

const HeaderCase kHeaders[] = {
    {"zip", 3, {0x7A, 0x69, 0x70, 0x20, 0x20, 0x30, 0x30, 0x33}},
    {"zip", 10, {0x7A, 0x69, 0x70, 0x20, 0x20, 0x30, 0x31, 0x30}},
    {"zip", 100, {0x7A, 0x69, 0x70, 0x20, 0x20, 0x31, 0x30, 0x30}},
    {".md", 12, {0x2E, 0x6D, 0x64, 0x20, 0x20, 0x30, 0x31, 0x32}},
    {"ile", 999, {0x69, 0x6C, 0x65, 0x20, 0x20, 0x39, 0x39, 0x39}},
    {"ile", 1, {0x69, 0x6C, 0x65, 0x20, 0x20, 0x30, 0x30, 0x31}},
};

TEST(PieceHeader, WrittenAndReadBack) {
  for (const HeaderCase& c : kHeaders) {
    EXPECT_EQ(HeaderText(c.field, c.count), c.bytes) << c.field << " " << c.count;
    const std::optional<HeaderContent> read = ReadHeader(c.bytes);
    ASSERT_TRUE(read) << c.field << " " << c.count;
    EXPECT_EQ(read->extensionText, c.field);
    EXPECT_EQ(read->count, c.count);
  }
}

#ifndef _WIN32
// Off Windows the field is stored in Windows-1252, the code page of sets made on French Windows.
TEST(PieceHeader, FieldIsStoredInWindows1252) {
  EXPECT_EQ(HeaderText("été", 2), Bytes("\xE9t\xE9  002"));
  EXPECT_EQ(HeaderText("x€y", 2), Bytes("x\x80y  002"));
  // Characters it cannot store become '_', never another letter.
  EXPECT_EQ(HeaderText("ĀŁ日", 2), Bytes("___  002"));
  EXPECT_EQ(HeaderText("a\xFF"
                       "b",
                       2),
            Bytes("a_b  002"));

  const std::optional<HeaderContent> read = ReadHeader(Bytes("\xE9t\xE9  002"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->extensionText, "été");
  EXPECT_EQ(DecodeFromHeader("\x80\x9F"), "€Ÿ");
}
#endif

// What the header rule refuses is stored as '_', so that every header the split writes reads
// back: each refused character in a field, and every one of the first 0x180 code points (the
// controls, ASCII, the C1 controls, Latin-1 and beyond) in each of the three places.
TEST(PieceHeader, EveryHeaderWrittenReadsBack) {
  const std::pair<std::string_view, std::string_view> stored[] = {
      {"a/b", "a_b"},
      {"a\\b", "a_b"},
      {"a:b", "a_b"},
      {"a*b", "a_b"},
      {"a?b", "a_b"},
      {"a\"b", "a_b"},
      {"a<b", "a_b"},
      {"a>b", "a_b"},
      {"a|b", "a_b"},
      {"a\x01"
       "b",
       "a_b"},
      {"\x7F\x1F\t", "___"},
      {"a\u0085b", "a_b"},
  };
  for (const auto& [field, bytes] : stored) {
    EXPECT_EQ(HeaderText(field, 1), Bytes(std::string(bytes) + "  001")) << field;
  }
  for (char32_t codePoint = 0; codePoint < 0x180; ++codePoint) {
    std::string character;
    utf8::Append(character, codePoint);
    for (const std::string& field : {character + "ab", "a" + character + "b", "ab" + character}) {
      EXPECT_TRUE(ReadHeader(HeaderText(field, 7))) << static_cast<unsigned>(codePoint);
    }
  }
}

TEST(PieceHeader, ExtensionTextLosesTrailingSpacesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"gz   001", "gz"},   {"    x003", ""},    {" a   001", " a"},
      {"zip! 001", "zip!"}, {"a b  001", "a b"},
  };
  for (const auto& [text, extension] : cases) {
    ASSERT_EQ(std::string_view(text).size(), kHeaderSize) << text;
    const std::optional<HeaderContent> read = ReadHeader(Bytes(text));
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->extensionText, extension) << text;
  }
  // Byte 4 is not examined.
  const std::optional<HeaderContent> read = ReadHeader(Bytes("zip X042"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->extensionText, "zip");
  EXPECT_EQ(read->count, 42);
}

TEST(PieceHeader, RefusesWhatNoSplitWrites) {
  const char* const refused[] = {
      "zip   12",
      "zip  1 2",
      "zip  -12",
      "zip  +12",
      "zip  0x1",
      "zip  abc",
      "zip  000",  // count: no split writes 000, an empty source is refused
      "../  001",
      "a/b  001",
      "..\\  001",
      "C:x  001",
      "a*b  001",
      "a?b  001",  // steering
      "a\"b  001",
      "a<b  001",
      "a>b  001",
      "a|b  001",  // forbidden
      "a\tb  001",
      "\nab  001",
      "a\x7F"
      "b  001",  // control
      "a\x81"
      "b  001",
      "a\x8D"
      "b  001",
      "\x8F\x90\x9D  001",  // undefined
  };
  for (const char* text : refused) {
    ASSERT_EQ(std::string_view(text).size(), kHeaderSize) << text;
    EXPECT_FALSE(ReadHeader(Bytes(std::string_view(text, kHeaderSize)))) << text;
  }
  const HeaderBytes nul = Bytes(std::string_view("a\0b  001", kHeaderSize));
  EXPECT_FALSE(ReadHeader(nul));
}

}  // namespace
}  // namespace Fonctions
