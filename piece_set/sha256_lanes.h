// SHA-256 of up to 16 messages of one length, advanced together. Where the processor has
// AVX-512, each message takes one 32-bit lane of the vector registers, several times the
// throughput of one message at a time; elsewhere the messages are hashed one after the other.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "sha256.h"

namespace Fonctions {

class Sha256Lanes {
 public:
  static constexpr std::size_t kMaxLanes = 16;

  // Whether the wide road runs on this processor. Without it, hashing several messages together
  // gains nothing over hashing them one by one.
  static bool Wide();

  // lanes: 1 to kMaxLanes messages.
  explicit Sha256Lanes(std::size_t lanes);
  ~Sha256Lanes();
  Sha256Lanes(Sha256Lanes&& other) noexcept;
  Sha256Lanes& operator=(Sha256Lanes&& other) noexcept;
  Sha256Lanes(const Sha256Lanes&) = delete;
  Sha256Lanes& operator=(const Sha256Lanes&) = delete;

  std::size_t Lanes() const;

  // Adds size bytes to every message: data[i] to message i, for each of Lanes() pointers.
  void Update(const void* const* data, std::size_t size);
  // The messages' digests, in lane order; nothing when hashing failed at any step. The object is
  // then spent.
  std::optional<std::vector<Sha256Digest>> Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Fonctions
