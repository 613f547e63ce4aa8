// SHA-256 through OpenSSL 3's libcrypto; sha256_windows.cpp is its twin.
#include "libcrypto.h"
#include "sha256.h"

namespace Fonctions {

// A context exists only if the library was loaded, so the destructor may call through crypto
// without checking it.
struct Sha256::State {
  const Libcrypto* crypto = LoadedLibcrypto();
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
  ~State() {
    if (context != nullptr) {
      crypto->MD_CTX_free(context);
    }
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  const Libcrypto* crypto = state_->crypto;
  if (crypto != nullptr) {
    state_->context = crypto->MD_CTX_new();
  }
  // The order matters: with no library the context stays null, and the test stops before crypto is
  // dereferenced.
  state_->failed = state_->context == nullptr ||
                   crypto->DigestInit_ex(state_->context, crypto->sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&& other) noexcept = default;
Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

// A failure sticks: later calls add nothing and Final returns nothing, so callers need to check
// only there.
void Sha256::Update(const void* data, std::size_t size) {
  if (state_ && !state_->failed && size > 0) {
    state_->failed = state_->crypto->DigestUpdate(state_->context, data, size) != 1;
  }
}

std::optional<Sha256Digest> Sha256::Final() {
  if (!state_ || state_->failed) {
    return std::nullopt;
  }
  Sha256Digest digest{};
  unsigned int length = 0;
  const bool done = state_->crypto->DigestFinal_ex(state_->context, digest.data(), &length) == 1 &&
                    length == digest.size();
  // Marking the state failed makes any later Update a no-op and a second Final return nothing.
  state_->failed = true;  // spent either way
  return done ? std::optional<Sha256Digest>(digest) : std::nullopt;
}

}  // namespace Fonctions
