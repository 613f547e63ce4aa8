// The arithmetic and the packets of recovery files: GF(2^16) against a plain shift-and-add
// product, checksums against their published check values, and the packet reader against
// damaged, cut and foreign bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <set>

#include "crc32.h"
#include "gf16.h"
#include "gf16_affine.h"
#include "md5.h"
#include "par2_packets.h"
#include "par2_reader.h"

namespace morcelo_test {
namespace {

namespace gf16 = Fonctions::gf16;
namespace par2 = Fonctions::par2;

// The product of two polynomials over GF(2), reduced by x^16 + x^12 + x^3 + x + 1.
std::uint16_t SlowProduct(std::uint32_t a, std::uint32_t b) {
  // Both operands have at most 16 bits, so the unreduced product has at most 31 and fits here.
  // Only the low 16 bits of b are read.
  std::uint32_t product = 0;
  for (int bit = 0; bit < 16; ++bit) {
    if (b & (1U << bit)) {
      product ^= a << bit;
    }
  }
  // Goes from the top down because clearing a bit also flips lower ones, the nearest four places
  // below, which may still be at 16 or above. For 0x8000 × 2 the sum is 0x10000: bit 16 is set,
  // and 0x10000 ^ 0x1100B leaves 0x100B.
  for (int bit = 31; bit >= 16; --bit) {
    if (product & (1U << bit)) {
      product ^= 0x1100BU << (bit - 16);
    }
  }
  return static_cast<std::uint16_t>(product);
}

TEST(Gf16, ProductsAreThoseOfTheGeneratorPolynomial) {
  std::uint32_t a = 1;
  for (int i = 0; i < 2000; ++i) {
    // A fixed sequence, so each run tests the same pairs. The mask keeps a within 16 bits, and a ×
    // 40503 + 7 then stays below 2^32.
    a = (a * 40503U + 7) & 0xFFFF;
    const std::uint32_t b = (a * 2654435761U >> 7) & 0xFFFF;
    ASSERT_EQ(gf16::Multiply(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)),
              SlowProduct(a, b))
        << a << " × " << b;
    // Zero has no inverse. The inverse is checked with SlowProduct, so its verdict does not rest
    // on gf16::Multiply.
    if (a != 0) {
      ASSERT_EQ(SlowProduct(a, gf16::Inverse(static_cast<std::uint16_t>(a))), 1U) << a;
    }
  }
}

// 2^n for n = 1, 2, 4, 7, 8, 11, ...: every n a multiple of none of 3, 5, 17 and 257; the
// constants of as many slices as a set may have are all different.
TEST(Gf16, InputConstantsArePowersOfTwoWithTheirExponentsSkipped) {
  // 65535 = 3 × 5 × 17 × 257, so 2 × 4 × 16 × 256 = 32768 of the exponents below it share no
  // factor with it: this asks for every constant there is.
  const std::vector<gf16::Element> constants = gf16::InputConstants(32768);
  std::uint16_t power = 1;
  std::size_t next = 0;
  // power is doubled for skipped exponents too, while next moves only on kept ones: 2^3 is passed
  // over and constants[2] is compared with 2^4 = 16. The twentieth kept exponent, the last
  // compared, is 41, well past n = 16, where the power is first reduced, to 0x100B.
  for (std::uint32_t n = 1; next < 20; ++n) {
    power = SlowProduct(power, 2);
    if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) {
      EXPECT_EQ(constants[next++], power) << "n = " << n;
    }
  }
  // A set drops duplicates, so equal sizes mean that no two constants are the same.
  EXPECT_EQ(std::set<gf16::Element>(constants.begin(), constants.end()).size(), constants.size());
}

// A region, wherever it starts and however long, gets factor × source added word by word.
TEST(Gf16, MultiplyAddAddsTheProductOfEveryWord) {
  struct Case {
    std::size_t srcOffset;
    std::size_t dstOffset;
    std::size_t size;
    gf16::Element factor;
  };
  // Sizes are even because a word takes two bytes, but offsets may be odd. Factor 0 must leave the
  // destination as it was, and factor 1 must add the source unchanged.
  const Case cases[] = {{0, 0, 2, 3},       {0, 0, 4096, 0x8000}, {6, 6, 1000, 0x1234},
                        {2, 10, 70000, 77}, {1, 2, 66, 0xFFFF},   {0, 0, 64, 1},
                        {0, 0, 640, 0},     {8, 8, 6, 1},         {8, 8, 6, 0x1234},
                        {8, 40, 12, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The 64 spare bytes hold the largest offset, 40, and leave bytes after the region in which a
    // write too far would show.
    gf16::AlignedBuffer src = gf16::NewAlignedBuffer(c.size + 64);
    gf16::AlignedBuffer dst = gf16::NewAlignedBuffer(c.size + 64);
    for (std::size_t i = 0; i < c.size + 64; ++i) {
      src[i] = static_cast<char>(i * 7 + 1);
      dst[i] = static_cast<char>(i * 13 + 5);
    }
    // Starts as a copy of the whole destination, so the bytes around the region are expected to
    // keep their values.
    std::vector<char> expected(dst.get(), dst.get() + c.size + 64);
    for (std::size_t i = 0; i < c.size; i += 2) {
      // Words are read low byte first. Without the casts to unsigned char, a byte of 0x80 or more
      // could be sign-extended and spoil the high bits.
      const auto word = [](const char* p) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0]) |
                                          static_cast<unsigned char>(p[1]) << 8);
      };
      // Addition in this field is XOR, so the sum stays within 16 bits and splits into two bytes.
      const std::uint32_t sum = word(&expected[c.dstOffset + i]) ^
                                SlowProduct(word(src.get() + c.srcOffset + i), c.factor);
      expected[c.dstOffset + i] = static_cast<char>(sum & 0xFF);
      expected[c.dstOffset + i + 1] = static_cast<char>(sum >> 8);
    }
    gf16::MultiplyAdd(src.get() + c.srcOffset, dst.get() + c.dstOffset, c.size, c.factor);
    EXPECT_TRUE(std::memcmp(dst.get(), expected.data(), expected.size()) == 0);
  }
}

// The affine code, on each width of vectors the processor has and with its factor prepared once
// or at each call, gives the library's bytes, for every kind of factor, at every offset and
// length, the short ends included; both write nothing outside the region.
TEST(Gf16, AffineRegionsGiveTheLibrarysBytes) {
  if (!gf16::affine::Available()) {
    GTEST_SKIP() << "this processor has no GFNI and AVX2: the library's code is the one used";
  }
  using Region = void (*)(const void*, void*, std::size_t, gf16::Element);
  struct Code {
    const char* name;
    bool available;
    Region multiplyAdd;
  };
  // Lambdas without captures convert to plain function pointers, which gives calls with different
  // signatures one type. The 256-bit entry needs no test of its own, since the check above has
  // already passed.
  const Code codes[] = {
      {"256-bit", true,
       [](const void* src, void* dst, std::size_t size, gf16::Element factor) {
         gf16::affine::MultiplyAdd256(src, dst, size, gf16::PrepareFactor(factor));
       }},
      {"512-bit", gf16::affine::Available512(),
       [](const void* src, void* dst, std::size_t size, gf16::Element factor) {
         gf16::affine::MultiplyAdd512(src, dst, size, gf16::PrepareFactor(factor));
       }},
      {"widest, factor at each call", true,
       [](const void* src, void* dst, std::size_t size, gf16::Element factor) {
         gf16::affine::MultiplyAdd(src, dst, size, factor);
       }},
      {"the engine's, factor prepared", true,
       [](const void* src, void* dst, std::size_t size, gf16::Element factor) {
         gf16::MultiplyAdd(src, dst, size, gf16::PrepareFactor(factor));
       }},
  };
  struct Case {
    std::size_t srcOffset;
    std::size_t dstOffset;
    std::size_t size;
  };
  // Sizes fall on and beside whole vectors: 1433608 is 22400 times 64 bytes and 8 over, 130 is
  // twice 64 and 2 over, 62 falls short of 64, and 0 must change nothing.
  const Case cases[] = {{0, 0, 1433608}, {0, 0, 32},   {6, 6, 1000},  {2, 10, 70000},
                        {1, 2, 66},      {0, 0, 62},   {8, 40, 12},   {0, 0, 4096},
                        {30, 4, 96},     {64, 0, 130}, {3, 18, 1026}, {0, 0, 0},
                        {0, 0, 128},     {0, 0, 192},  {5, 8, 254},   {0, 64, 2}};
  std::vector<gf16::Element> factors = {1, 2, 0x8000, 0xFFFF, 0x100B, 0x1234};
  // Adds 17 factors, from 3 to 65491. The counter is wider than 16 bits so that it can pass 0xFFFF
  // and end the loop.
  for (std::uint32_t f = 3; f < 0x10000; f += 4093) {
    factors.push_back(static_cast<gf16::Element>(f));
  }
  for (const Code& code : codes) {
    // Instructions that the processor lacks would end the whole test program, so that entry is
    // reported and passed over.
    if (!code.available) {
      std::cout << "not on this processor: the " << code.name << " affine code\n";
      continue;
    }
    for (const Case& c : cases) {
      const std::size_t length = c.size + 128;
      gf16::AlignedBuffer src = gf16::NewAlignedBuffer(length);
      gf16::AlignedBuffer mine = gf16::NewAlignedBuffer(length);
      gf16::AlignedBuffer library = gf16::NewAlignedBuffer(length);
      for (std::size_t i = 0; i < length; ++i) {
        // Takes bits 13 to 20 of the product, a pattern that repeats only after 2^21 bytes, more
        // than the longest case. A source word read from the wrong place is thus likely to show.
        src[i] = static_cast<char>((i * 2654435761U) >> 13);
        mine[i] = library[i] = static_cast<char>(i * 13 + 5);
      }
      // The buffers are not reset between factors: each product is added to the sums so far. Both
      // sides start each round equal because the assertion below ends the test at the first
      // difference.
      for (const gf16::Element factor : factors) {
        SCOPED_TRACE(testing::Message()
                     << code.name << " size " << c.size << " offsets " << c.srcOffset << "/"
                     << c.dstOffset << " factor " << factor);
        code.multiplyAdd(src.get() + c.srcOffset, mine.get() + c.dstOffset, c.size, factor);
        gf16::LibraryMultiplyAdd(src.get() + c.srcOffset, library.get() + c.dstOffset, c.size,
                                 factor);
        ASSERT_TRUE(std::memcmp(mine.get(), library.get(), length) == 0);
      }
    }
  }
}

// Several sources added at once give the library's bytes for each added in turn: any count of
// sources (a round of eight, more, fewer), factors of every kind (0 among them), any length and
// offset; nothing outside the region is written.
TEST(Gf16, SumsOfSeveralProductsGiveTheLibrarysBytes) {
  using Many = void (*)(const void* const*, const gf16::RegionFactor* const*, std::size_t, void*,
                        std::size_t);
  struct Code {
    const char* name;
    bool available;
    Many multiplyAdd;
  };
  // The engine's entry runs on any processor, so this test, unlike the one before, is not skipped
  // as a whole.
  const Code codes[] = {{"512-bit", gf16::affine::Available512(), gf16::affine::MultiplyAddMany512},
                        {"the engine's", true, gf16::MultiplyAddMany}};
  struct Case {
    std::size_t count;
    std::size_t size;
    std::size_t srcOffset;
    std::size_t dstOffset;
  };
  // The fields here are count, size, source offset, destination offset. Counts of 9, 12 and 17
  // leave 1, 4 and 1 sources after rounds of eight.
  const Case cases[] = {{1, 16384, 0, 0},  {3, 1000, 6, 6},  {8, 8192, 0, 0},   {9, 130, 2, 10},
                        {16, 70002, 0, 0}, {17, 62, 1, 2},   {8, 0, 0, 0},      {5, 2, 0, 64},
                        {2, 64, 30, 4},    {12, 128, 3, 18}, {8, 1433608, 0, 0}};
  for (const Code& code : codes) {
    if (!code.available) {
      std::cout << "not on this processor: the " << code.name << " sum of products\n";
      continue;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << code.name << ": " << c.count << " sources of " << c.size
                                      << " bytes, offsets " << c.srcOffset << "/" << c.dstOffset);
      const std::size_t length = c.size + 128;
      std::vector<gf16::AlignedBuffer> sources;
      std::vector<const void*> srcs;
      std::vector<gf16::RegionFactor> factors;
      for (std::size_t s = 0; s < c.count; ++s) {
        sources.push_back(gf16::NewAlignedBuffer(length));
        for (std::size_t i = 0; i < length; ++i) {
          // Each source is the same pattern begun 977 bytes further on, so sources taken in the
          // wrong order or twice give other sums.
          sources.back()[i] = static_cast<char>(((i + 977 * s) * 2654435761U) >> 13);
        }
        srcs.push_back(sources.back().get() + c.srcOffset);
        // Source 2 gets factor 0, so a case of three sources or more has one that must add
        // nothing. Source 1 gets 0x1234 + 4093 + 0x8000 = 0xA231.
        factors.push_back(gf16::PrepareFactor(
            s == 2 ? 0
                   : static_cast<gf16::Element>(0x1234 + 4093 * s + (s % 3 == 1 ? 0x8000 : 0))));
      }
      std::vector<const gf16::RegionFactor*> pointers;
      // Addresses are taken only once factors is full: a later push_back could move its elements
      // and leave these pointers dangling. The loop variable must be a reference for the same
      // reason, not a copy.
      for (const gf16::RegionFactor& factor : factors) {
        pointers.push_back(&factor);
      }
      gf16::AlignedBuffer mine = gf16::NewAlignedBuffer(length);
      gf16::AlignedBuffer library = gf16::NewAlignedBuffer(length);
      for (std::size_t i = 0; i < length; ++i) {
        mine[i] = library[i] = static_cast<char>(i * 13 + 5);
      }
      code.multiplyAdd(srcs.data(), pointers.data(), c.count, mine.get() + c.dstOffset, c.size);
      // Adding one source at a time gives the same sum, since XOR does not depend on order.
      for (std::size_t s = 0; s < c.count; ++s) {
        gf16::LibraryMultiplyAdd(srcs[s], library.get() + c.dstOffset, c.size, factors[s].value);
      }
      ASSERT_TRUE(std::memcmp(mine.get(), library.get(), length) == 0);
    }
  }
}

TEST(Checksums, GiveTheirPublishedCheckValues) {
  EXPECT_EQ(Fonctions::Crc32(0, "123456789", 9), 0xCBF43926U);
  // Passing the first part's checksum as the start of the second must give the checksum of the
  // whole, so data can be fed in parts.
  EXPECT_EQ(Fonctions::Crc32(Fonctions::Crc32(0, "1234", 4), "56789", 5), 0xCBF43926U);
  const Fonctions::Md5Digest empty = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                      0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  EXPECT_EQ(Fonctions::Md5Of("", 0), empty);
}

// --- The packet reader --------------------------------------------------------------------

par2::Id SetId() {
  // The braces zero every byte, so the id is the same in each packet built here.
  par2::Id id{};
  id[0] = 0x42;
  return id;
}

std::string Creator(const std::string& text) {
  return par2::Packet(SetId(), par2::PacketType::kCreator, par2::CreatorBody(text));
}

// The body is the exponent in four bytes, then the data. After the 64-byte header the data thus
// start at byte 68 of the packet, the 68 in the expected offsets below.
std::string RecoverySlice(std::uint32_t exponent, std::size_t size) {
  std::string body;
  par2::AppendNumber(body, exponent, 4);
  body += std::string(size, 'r');
  return par2::Packet(SetId(), par2::PacketType::kRecoverySlice, body);
}

// A sound packet of a type the reader does not know.
std::string PacketOfAnotherType(const std::string& body) {
  const par2::Id id = SetId();
  std::string hashed(reinterpret_cast<const char*>(id.data()), id.size());
  // The explicit 16 is needed because the type holds zero bytes, and a string built without a
  // length would stop at the first.
  hashed += std::string("PAR 2.0\0Unknown\0", 16) + body;
  const Fonctions::Md5Digest hash = *Fonctions::Md5Of(hashed.data(), hashed.size());
  std::string packet(par2::kMagic);
  // The length counts the whole packet: 8 bytes of magic, 8 of length and 16 of hash make 32, then
  // the hashed part. With the body "zzzz" that is 32 + 36 = 68.
  par2::AppendNumber(packet, 32 + hashed.size(), 8);
  packet.append(reinterpret_cast<const char*>(hash.data()), hash.size());
  return packet + hashed;
}

// What the reader kept: the creator texts, then "slice <exponent>@<offset>" for each slice.
std::vector<std::string> Read(const std::string& bytes) {
  par2::MemorySource source(bytes);
  const par2::FileOfPackets found = par2::ReadPackets(source);
  std::vector<std::string> kept;
  // Every packet kept is read as a creator, so one of another type that got through would add an
  // entry and fail the comparison.
  for (const par2::FoundPacket& packet : found.packets) {
    kept.push_back(par2::ParseCreator(packet.body));
  }
  for (const par2::FoundRecoverySlice& slice : found.recoverySlices) {
    kept.push_back("slice " + std::to_string(slice.exponent) + "@" +
                   std::to_string(slice.dataOffset) + "+" + std::to_string(slice.dataLength));
  }
  return kept;
}

TEST(Par2Reader, KeepsOnlyWholeSoundPackets) {
  const std::string one = Creator("one");
  const std::string two = Creator("second one");
  const std::string slice = RecoverySlice(7, 40);
  std::string flipped = two;
  // Byte 70 lies past the 64-byte header, in the body, so the stored hash no longer matches.
  flipped[70] ^= 1;
  std::string longer = one;
  // Byte 8 is the low byte of the length. Four more keeps it a multiple of 4, so that rule alone
  // does not refuse it. The next packet now begins inside the claimed range, and is found only if
  // the search does not skip that range.
  longer[8] += 4;  // its length now takes four bytes of the next packet
  std::string unaligned = one;
  unaligned[8] += 1;
  const std::string otherType = PacketOfAnotherType("zzzz");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> kept;
  };
  // The slice takes 64 + 4 + 40 = 108 bytes, so the cut at 100 loses its last 8. Eight bytes of
  // 0xFF make a length of 2^64 - 1, which would overflow if added to an offset.
  const Case cases[] = {
      {"three packets",
       one + two + slice,
       {"one", "second one", "slice 7@" + std::to_string(one.size() + two.size() + 68) + "+40"}},
      {"bytes before, between and after",
       "xyz" + one + "PAR2" + slice + "PAR2\0PK",
       {"one", "slice 7@" + std::to_string(3 + one.size() + 4 + 68) + "+40"}},
      {"a packet damaged", one + flipped + two, {"one", "second one"}},
      {"a packet cut short", one + slice.substr(0, 100), {"one"}},
      {"a length past the next packet", longer + two, {"second one"}},
      {"a length that is no multiple of 4", unaligned + two, {"second one"}},
      {"a length past the end", one.substr(0, 8) + std::string(8, '\xFF') + one.substr(16), {}},
      {"a packet of another type", one + otherType + two, {"one", "second one"}},
      {"an empty file", "", {}},
      {"the magic alone", std::string(par2::kMagic), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.bytes), c.kept);
  }
}

}  // namespace
}  // namespace morcelo_test
