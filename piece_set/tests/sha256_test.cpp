#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace {

using Fonctions::HexOf;
using Fonctions::Sha256;

std::string HexOfMessage(const std::string& message, std::size_t step) {
  Sha256 sha;
  for (std::size_t at = 0; at < message.size(); at += step) {
    sha.Update(message.data() + at, std::min(step, message.size() - at));
  }
  const auto digest = sha.Final();
  return digest ? HexOf(*digest) : "failed";
}

// The published test vectors, each fed whole and in uneven steps around the 64-byte block.
TEST(Sha256, KnownAnswers) {
  struct Case {
    const char* name;
    std::string message;
    const char* hex;
  };
  const Case cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    for (const std::size_t step : {std::size_t{1'000'000}, std::size_t{1}, std::size_t{63},
                                   std::size_t{64}, std::size_t{65}, std::size_t{4099}}) {
      if (step < 64 && c.message.size() > 100'000) {
        continue;  // a million calls of one byte prove nothing more than a thousand
      }
      SCOPED_TRACE(std::string(c.name) + " in steps of " + std::to_string(step));
      EXPECT_EQ(HexOfMessage(c.message, step), c.hex);
    }
  }
}

TEST(Sha256, AnObjectGivesOneDigest) {
  Sha256 sha;
  sha.Update("abc", 3);
  Sha256 moved = std::move(sha);
  EXPECT_FALSE(sha.Final().has_value());  // NOLINT(bugprone-use-after-move): it is the point
  ASSERT_TRUE(moved.Final().has_value());
  EXPECT_FALSE(moved.Final().has_value());
}

}  // namespace
