// The wide road keeps the 16 lanes' chaining values and partial blocks itself and hands whole
// blocks to the vector kernel; the narrow road hashes the messages one after the other through
// the system's SHA-256.
#include "sha256_lanes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "sha256_lanes_avx512.h"
#include "sha256_lanes_road.h"

namespace Fonctions {

namespace {

using sha256_avx512::kBlock;

std::atomic<bool> wideAllowed = true;

// The 16 lanes cost the same however many of them carry a message; with fewer messages than
// this, hashing them one after the other (SHA-NI where the processor has it) is as fast or faster.
constexpr std::size_t kFewestWideLanes = 6;

// The chaining values every message starts from.
constexpr std::uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

struct WideLanes {
  sha256_avx512::LaneWords chain;
  // Each lane's bytes short of a block, with room for the two blocks the padding may take.
  alignas(64) unsigned char partial[Sha256Lanes::kMaxLanes][2 * kBlock];
  std::size_t buffered = 0;
  std::uint64_t length = 0;  // of each message, in bytes

  WideLanes() {
    for (std::size_t word = 0; word < 8; ++word) {
      std::fill(std::begin(chain.words[word]), std::end(chain.words[word]), kInitialHash[word]);
    }
  }

  // `blocks` blocks of each lane from sources[lane]; the unused lanes read lane 0's bytes again,
  // which are the caller's, and their results are never looked at.
  void Compress(const unsigned char* const* sources, std::size_t lanes, std::size_t blocks) {
    const unsigned char* from[Sha256Lanes::kMaxLanes];
    for (std::size_t lane = 0; lane < Sha256Lanes::kMaxLanes; ++lane) {
      from[lane] = sources[lane < lanes ? lane : 0];
    }
    sha256_avx512::Compress(chain, from, blocks);
  }

  void CompressPartial(std::size_t lanes, std::size_t blocks) {
    const unsigned char* rows[Sha256Lanes::kMaxLanes];
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      rows[lane] = partial[lane];
    }
    Compress(rows, lanes, blocks);
  }
};

}  // namespace

namespace sha256_lanes_road {

void AllowWide(bool allowed) {
  wideAllowed = allowed;
}

}  // namespace sha256_lanes_road

struct Sha256Lanes::State {
  std::size_t lanes = 0;
  std::unique_ptr<WideLanes> wide;  // or else:
  std::vector<Sha256> messages;
};

bool Sha256Lanes::Wide() {
  return wideAllowed && sha256_avx512::Available();
}

Sha256Lanes::Sha256Lanes(std::size_t lanes) : state_(std::make_unique<State>()) {
  state_->lanes = std::clamp<std::size_t>(lanes, 1, kMaxLanes);
  if (Wide() && state_->lanes >= kFewestWideLanes) {
    state_->wide = std::make_unique<WideLanes>();
  } else {
    state_->messages.resize(state_->lanes);
  }
}

Sha256Lanes::~Sha256Lanes() = default;
Sha256Lanes::Sha256Lanes(Sha256Lanes&& other) noexcept = default;
Sha256Lanes& Sha256Lanes::operator=(Sha256Lanes&& other) noexcept = default;

std::size_t Sha256Lanes::Lanes() const {
  return state_ ? state_->lanes : 0;
}

void Sha256Lanes::Update(const void* const* data, std::size_t size) {
  if (!state_) {
    return;
  }
  const std::size_t lanes = state_->lanes;
  if (!state_->wide) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      state_->messages[lane].Update(data[lane], size);
    }
    return;
  }
  WideLanes& wide = *state_->wide;
  wide.length += size;
  const unsigned char* from[kMaxLanes];
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    from[lane] = static_cast<const unsigned char*>(data[lane]);
  }
  std::size_t done = 0;
  if (wide.buffered > 0) {
    done = std::min(size, kBlock - wide.buffered);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      std::memcpy(wide.partial[lane] + wide.buffered, from[lane], done);
    }
    wide.buffered += done;
    if (wide.buffered < kBlock) {
      return;
    }
    wide.CompressPartial(lanes, 1);
    wide.buffered = 0;
  }
  const std::size_t blocks = (size - done) / kBlock;
  if (blocks > 0) {
    const unsigned char* at[kMaxLanes];
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      at[lane] = from[lane] + done;
    }
    wide.Compress(at, lanes, blocks);
    done += blocks * kBlock;
  }
  wide.buffered = size - done;
  for (std::size_t lane = 0; lane < lanes && wide.buffered > 0; ++lane) {
    std::memcpy(wide.partial[lane], from[lane] + done, wide.buffered);
  }
}

std::optional<std::vector<Sha256Digest>> Sha256Lanes::Final() {
  if (!state_) {
    return std::nullopt;
  }
  const std::unique_ptr<State> state = std::move(state_);  // spent either way
  std::vector<Sha256Digest> digests;
  digests.reserve(state->lanes);
  if (!state->wide) {
    bool failed = false;
    for (Sha256& message : state->messages) {
      const std::optional<Sha256Digest> digest = message.Final();
      failed = failed || !digest;
      digests.push_back(digest.value_or(Sha256Digest{}));
    }
    return failed ? std::nullopt : std::optional(std::move(digests));
  }
  // The messages have one length, so one padding fits them all: a 1 bit, zeros, and the length in
  // bits, big-endian, ending a block.
  WideLanes& wide = *state->wide;
  const std::size_t blocks = wide.buffered + 1 + 8 <= kBlock ? 1 : 2;
  unsigned char tail[2 * kBlock] = {};
  tail[wide.buffered] = 0x80;
  const std::uint64_t bits = wide.length * 8;
  for (std::size_t i = 0; i < 8; ++i) {
    tail[blocks * kBlock - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  for (std::size_t lane = 0; lane < state->lanes; ++lane) {
    std::memcpy(wide.partial[lane] + wide.buffered, tail + wide.buffered,
                blocks * kBlock - wide.buffered);
  }
  wide.CompressPartial(state->lanes, blocks);
  for (std::size_t lane = 0; lane < state->lanes; ++lane) {
    Sha256Digest& digest = digests.emplace_back();
    for (std::size_t word = 0; word < 8; ++word) {
      const std::uint32_t value = wide.chain.words[word][lane];
      for (std::size_t i = 0; i < 4; ++i) {
        digest[4 * word + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
      }
    }
  }
  return digests;
}

}  // namespace Fonctions
