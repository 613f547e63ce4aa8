// SHA-256 of a stream of bytes, computed by the system's own library (OpenSSL's libcrypto on
// Linux, CNG on Windows) behind one small interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Fonctions {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The 64 lowercase hex digits that sha256sum prints.
std::string HexOf(const Sha256Digest& digest);

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // Adds bytes to the message; any length, in as many calls as the caller likes.
  void Update(const void* data, std::size_t size);
  // The digest of everything added so far; nothing when the library failed at any step. The
  // object is then spent: a new message needs a new object.
  std::optional<Sha256Digest> Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Fonctions
