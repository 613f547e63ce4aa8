// The messages one after the other, through the system's SHA-256.
#include "sha256_lanes.h"

#include <algorithm>

namespace Fonctions {

struct Sha256Lanes::State {
  std::vector<Sha256> messages;
};

bool Sha256Lanes::Wide() {
  return false;
}

Sha256Lanes::Sha256Lanes(std::size_t lanes) : state_(std::make_unique<State>()) {
  state_->messages.resize(std::clamp<std::size_t>(lanes, 1, kMaxLanes));
}

Sha256Lanes::~Sha256Lanes() = default;
Sha256Lanes::Sha256Lanes(Sha256Lanes&& other) noexcept = default;
Sha256Lanes& Sha256Lanes::operator=(Sha256Lanes&& other) noexcept = default;

std::size_t Sha256Lanes::Lanes() const {
  return state_ ? state_->messages.size() : 0;
}

void Sha256Lanes::Update(const void* const* data, std::size_t size) {
  if (!state_) {
    return;
  }
  for (std::size_t lane = 0; lane < state_->messages.size(); ++lane) {
    state_->messages[lane].Update(data[lane], size);
  }
}

std::optional<std::vector<Sha256Digest>> Sha256Lanes::Final() {
  if (!state_) {
    return std::nullopt;
  }
  std::vector<Sha256Digest> digests;
  digests.reserve(state_->messages.size());
  bool failed = false;
  for (Sha256& message : state_->messages) {
    const std::optional<Sha256Digest> digest = message.Final();
    failed = failed || !digest;
    digests.push_back(digest.value_or(Sha256Digest{}));
  }
  state_.reset();  // spent either way
  return failed ? std::nullopt : std::optional(std::move(digests));
}

}  // namespace Fonctions
