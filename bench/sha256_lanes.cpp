// The throughput of Sha256Lanes against Sha256 (the system's library, one message after the
// other) on the same bytes, on one core: each message is fed in chunks from a buffer per lane
// small enough to stay in the core's cache, as the split's copy buffers do. The two roads are
// timed in alternation, several rounds, and the median of each is printed with their ratio.
//   sha256-lanes [ROUNDS [LANES]]     LANES alone, or 16, 8, 4, 2 and 1 lanes in turn
// Built against the project's build/, and pinned to one core:
//   c++ -O2 -std=c++20 -Ipiece_set -o sha256-lanes bench/sha256_lanes.cpp
//       build/piece_set/libmorcelo_piece_set.a -lcrypto -lpthread
//   taskset -c 8 ./sha256-lanes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sha256.h"
#include "sha256_lanes.h"

namespace {

using Clock = std::chrono::steady_clock;
using Fonctions::Sha256;
using Fonctions::Sha256Lanes;

// Keeps the digests alive, so that nothing is optimised away.
unsigned sink = 0;

double SecondsLanes(const std::vector<const void*>& data, std::size_t chunk, std::size_t chunks) {
  const Clock::time_point start = Clock::now();
  Sha256Lanes lanes(data.size());
  for (std::size_t i = 0; i < chunks; ++i) {
    lanes.Update(data.data(), chunk);
  }
  const auto digests = lanes.Final();
  sink += digests ? (*digests)[0][0] : 1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double SecondsOneByOne(const std::vector<const void*>& data, std::size_t chunk,
                       std::size_t chunks) {
  const Clock::time_point start = Clock::now();
  for (const void* lane : data) {
    Sha256 sha;
    for (std::size_t i = 0; i < chunks; ++i) {
      sha.Update(lane, chunk);
    }
    const auto digest = sha.Final();
    sink += digest ? (*digest)[0] : 1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  std::printf("wide road: %s\n", Sha256Lanes::Wide() ? "yes" : "no");
  std::printf("%5s %9s %12s %12s %7s\n", "lanes", "chunk", "lanes GB/s", "1-by-1 GB/s", "ratio");
  constexpr std::size_t kBytesPerLane = 64U << 20;  // of each message, per timing
  std::vector<std::size_t> laneCounts = {16, 8, 4, 2, 1};
  if (argc > 2) {
    laneCounts = {std::clamp<std::size_t>(std::strtoul(argv[2], nullptr, 10), 1, 16)};
  }
  for (const std::size_t lanes : laneCounts) {
    for (const std::size_t chunk : {16U << 10, 32U << 10, 64U << 10}) {
      std::vector<unsigned char> buffer(lanes * chunk);
      unsigned seed = 12345;
      for (unsigned char& byte : buffer) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<unsigned char>(seed >> 16);
      }
      std::vector<const void*> data;
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        data.push_back(buffer.data() + lane * chunk);
      }
      const std::size_t chunks = kBytesPerLane / chunk;
      std::vector<double> wide;
      std::vector<double> single;
      for (int round = 0; round < rounds; ++round) {
        wide.push_back(SecondsLanes(data, chunk, chunks));
        single.push_back(SecondsOneByOne(data, chunk, chunks));
      }
      const double bytes = static_cast<double>(lanes * kBytesPerLane);
      const double wideRate = bytes / Median(wide) / 1e9;
      const double singleRate = bytes / Median(single) / 1e9;
      std::printf("%5zu %6zu KiB %12.2f %12.2f %7.2f\n", lanes, chunk >> 10, wideRate, singleRate,
                  wideRate / singleRate);
    }
  }
  return sink == 0x12345678U ? 1 : 0;
}
