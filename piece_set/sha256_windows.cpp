// SHA-256 through the system's CNG (bcrypt.dll); sha256_openssl.cpp is its twin.
#include "windows_api.h"

#include <bcrypt.h>

#include <algorithm>

#include "sha256.h"

namespace Fonctions {

namespace {

// BCryptHashData takes a ULONG count.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
  ~State() {
    if (hash != nullptr) {
      ::BCryptDestroyHash(hash);
    }
    if (algorithm != nullptr) {
      ::BCryptCloseAlgorithmProvider(algorithm, 0);
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  // The system keeps the hash object's memory itself when none is given.
  state_->failed = !BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(
                       &state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
                   !BCRYPT_SUCCESS(::BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0,
                                                      nullptr, 0, 0));
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));  // CNG only reads them
  while (state_ && !state_->failed && size > 0) {
    const std::size_t part = std::min(size, kMaxCall);
    state_->failed =
        !BCRYPT_SUCCESS(::BCryptHashData(state_->hash, bytes, static_cast<ULONG>(part), 0));
    bytes += part;
    size -= part;
  }
}

std::optional<Sha256Digest> Sha256::Final() {
  if (!state_ || state_->failed) {
    return std::nullopt;
  }
  Sha256Digest digest{};
  const bool done = BCRYPT_SUCCESS(
      ::BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  state_->failed = true;  // spent either way
  return done ? std::optional<Sha256Digest>(digest) : std::nullopt;
}

}  // namespace Fonctions
