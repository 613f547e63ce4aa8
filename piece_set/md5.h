// MD5 of a stream of bytes, the digest the recovery files use for their packets, files and slices;
// computed by OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace Fonctions {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(Md5&& other) noexcept;
  Md5& operator=(Md5&& other) noexcept;
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  // Adds bytes to the message; any length, in as many calls as the caller likes.
  void Update(const void* data, std::size_t size);
  // The digest of everything added so far, the object left as it is, so that more bytes can
  // follow: one pass gives the MD5 of a message and of a longer one that begins with it.
  std::optional<Md5Digest> DigestSoFar() const;
  // The digest of everything added so far; nothing when the library failed at any step. The
  // object is then spent.
  std::optional<Md5Digest> Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of one block of bytes; nothing when the library failed.
std::optional<Md5Digest> Md5Of(const void* data, std::size_t size);

}  // namespace Fonctions
