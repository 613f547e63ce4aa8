#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "sha256.h"
#include "sha256_lanes.h"
#include "sha256_lanes_road.h"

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

struct KnownAnswer {
  const char* name;
  std::string message;
  const char* hex;
};

// The published test vectors.
std::vector<KnownAnswer> KnownAnswers() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"a million a", std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

// The published test vectors, each fed whole and in uneven steps around the 64-byte block.
TEST(Sha256, KnownAnswers) {
  const std::vector<KnownAnswer> cases = KnownAnswers();
  for (const KnownAnswer& c : cases) {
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

// Runs check on the wide road where this processor has it, then on the one-by-one road.
void OnEachRoad(const std::function<void()>& check) {
  if (Sha256Lanes::Wide()) {
    SCOPED_TRACE("wide road");
    check();
  }
  Fonctions::sha256_lanes_road::AllowWide(false);
  {
    SCOPED_TRACE("one message after the other");
    EXPECT_FALSE(Sha256Lanes::Wide());
    check();
  }
  Fonctions::sha256_lanes_road::AllowWide(true);
}

// The digests of messages of one length hashed together, fed in Update calls of the given sizes.
std::vector<std::string> LaneHexes(const std::vector<const unsigned char*>& messages,
                                   const std::vector<std::size_t>& steps) {
  Sha256Lanes together(messages.size());
  std::vector<const void*> data(messages.begin(), messages.end());
  for (const std::size_t step : steps) {
    together.Update(data.data(), step);
    for (const void*& at : data) {
      at = static_cast<const unsigned char*>(at) + step;
    }
  }
  std::vector<std::string> hexes;
  const auto digests = together.Final();
  for (std::size_t lane = 0; digests && lane < digests->size(); ++lane) {
    hexes.push_back(HexOf((*digests)[lane]));
  }
  return hexes;
}

// Messages of `length` bytes hashed together give each the digest of the system's SHA-256 alone.
void ExpectEachLaneAlone(const std::vector<const unsigned char*>& messages, std::size_t length,
                         const std::vector<std::size_t>& steps) {
  const std::vector<std::string> together = LaneHexes(messages, steps);
  ASSERT_EQ(together.size(), messages.size());
  for (std::size_t lane = 0; lane < messages.size(); ++lane) {
    Sha256 alone;
    alone.Update(messages[lane], length);
    const auto digest = alone.Final();
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(together[lane], HexOf(*digest)) << "lane " << lane;
  }
}

// Messages hashed together give each the digest it has alone: every lane count, lengths around
// the block and the padding's boundary, steps that cut blocks, and messages that differ from their
// neighbours in one byte (a lane mixed up with another would show).
TEST(Sha256Lanes, EachLaneHasTheDigestOfItsMessageAlone) {
  OnEachRoad([] {
    for (const std::size_t lanes : {1, 2, 3, 6, 7, 8, 15, 16}) {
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
  });
}

TEST(Sha256Lanes, AnObjectGivesOneSetOfDigests) {
  OnEachRoad([] {
    Sha256Lanes lanes(4);
    EXPECT_TRUE(lanes.Final().has_value());
    EXPECT_FALSE(lanes.Final().has_value());
  });
}

// The published vectors in every lane at once, with lanes left unused and with all of them.
TEST(Sha256Lanes, KnownAnswersInEveryLane) {
  const std::vector<KnownAnswer> cases = KnownAnswers();
  OnEachRoad([&] {
    for (const KnownAnswer& c : cases) {
      for (const std::size_t lanes : {5, 7, 16}) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(lanes) + " lanes");
        const std::vector<const unsigned char*> messages(
            lanes, reinterpret_cast<const unsigned char*>(c.message.data()));
        EXPECT_EQ(LaneHexes(messages, {c.message.size()}), std::vector<std::string>(lanes, c.hex));
      }
    }
  });
}

// Random lane counts, lengths and cuts into Update calls (some of 0 bytes), each lane's message at
// its own odd offset from any alignment: every lane against the system's SHA-256 alone.
TEST(Sha256Lanes, RandomCutsOfUnalignedMessages) {
  std::mt19937 random(20261225);
  OnEachRoad([&] {
    for (int trial = 0; trial < 60; ++trial) {
      const std::size_t lanes = 1 + random() % Sha256Lanes::kMaxLanes;
      const std::size_t length = random() % (trial % 4 == 0 ? 20'000 : 300);
      std::vector<unsigned char> bytes(lanes * (length + 17));
      for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
      }
      std::vector<const unsigned char*> messages;
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        messages.push_back(bytes.data() + lane * (length + 17) + 1 + 2 * lane % 15);
      }
      std::vector<std::size_t> steps;
      for (std::size_t left = length; left > 0 || steps.empty();) {
        const std::size_t step =
            std::min<std::size_t>(left, random() % 3 == 0 ? 0 : random() % 200);
        steps.push_back(step);
        left -= step;
      }
      SCOPED_TRACE(std::to_string(lanes) + " lanes of " + std::to_string(length) + " bytes in " +
                   std::to_string(steps.size()) + " calls");
      ExpectEachLaneAlone(messages, length, steps);
    }
  });
}

#if !defined(_WIN32)
// Each message ends where an unreadable page begins, so that a read past any message's end,
// whatever lanes are used, stops the test.
TEST(Sha256Lanes, ReadsNothingPastTheMessages) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  OnEachRoad([&] {
    for (const std::size_t lanes : {1, 3, 7, 16}) {
      for (const std::size_t length : {std::size_t{64}, std::size_t{1000}, 2 * page - 5}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes of " + std::to_string(length) + " bytes");
        // Per lane, the pages its message ends in, then one it may not read.
        const std::size_t span = (length + page - 1) / page * page + page;
        void* map = ::mmap(nullptr, lanes * span, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        const std::unique_ptr<void, std::function<void(void*)>> unmap(
            map, [&](void* at) { ::munmap(at, lanes * span); });
        std::vector<const unsigned char*> messages;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
          unsigned char* guard = static_cast<unsigned char*>(map) + (lane + 1) * span - page;
          ASSERT_EQ(::mprotect(guard, page, PROT_NONE), 0);
          unsigned char* message = guard - length;
          for (std::size_t i = 0; i < length; ++i) {
            message[i] = static_cast<unsigned char>(i * 31 + lane);
          }
          messages.push_back(message);
        }
        ExpectEachLaneAlone(messages, length, {length / 3, length - length / 3});
      }
    }
  });
}
#endif

}  // namespace
