#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sha256.h"
#include "sha256_lanes.h"

namespace {

using Fonctions::HexOf;
using Fonctions::Sha256;
using Fonctions::Sha256Lanes;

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

// Messages hashed together give each the digest it has alone: every lane count, lengths around
// the block and the padding's boundary, steps that cut blocks, and messages that differ from their
// neighbours in one byte (a lane mixed up with another would show).
TEST(Sha256Lanes, EachLaneHasTheDigestOfItsMessageAlone) {
  for (const std::size_t lanes : {1, 2, 3, 7, 8, 15, 16}) {
    for (const std::size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 65'536, 300'001}) {
      for (const std::size_t step : {std::size_t{64}, std::size_t{100}, std::size_t{16'384}}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes, " + std::to_string(length) +
                     " bytes in steps of " + std::to_string(step));
        std::vector<std::string> messages;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
          std::string message(length, '\0');
          std::uint32_t seed = 2463534242u;
          for (char& byte : message) {
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            byte = static_cast<char>(seed);
          }
          if (length > 0) {
            message[(lane * 7919) % length] ^= static_cast<char>(lane + 1);
          }
          messages.push_back(std::move(message));
        }
        Sha256Lanes together(lanes);
        ASSERT_EQ(together.Lanes(), lanes);
        for (std::size_t at = 0; at < length; at += step) {
          std::vector<const void*> data;
          for (const std::string& message : messages) {
            data.push_back(message.data() + at);
          }
          together.Update(data.data(), std::min(step, length - at));
        }
        const auto digests = together.Final();
        ASSERT_TRUE(digests.has_value());
        ASSERT_EQ(digests->size(), lanes);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
          EXPECT_EQ(HexOf((*digests)[lane]), HexOfMessage(messages[lane], length + 1))
              << "lane " << lane;
        }
      }
    }
  }
}

TEST(Sha256Lanes, AnObjectGivesOneSetOfDigests) {
  Sha256Lanes lanes(4);
  EXPECT_TRUE(lanes.Final().has_value());
  EXPECT_FALSE(lanes.Final().has_value());
}

}  // namespace
