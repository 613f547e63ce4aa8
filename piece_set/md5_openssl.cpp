// MD5 through OpenSSL 3's EVP interface.
#include "libcrypto.h"
#include "md5.h"

namespace Fonctions {

// The context and a failure flag that is never cleared once set. Without the library, context
// stays null and crypto is never called through.
struct Md5::State {
  const Libcrypto* crypto = LoadedLibcrypto();
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
  ~State() {
    if (context != nullptr) {
      crypto->MD_CTX_free(context);
    }
  }
};

Md5::Md5() : state_(std::make_unique<State>()) {
  const Libcrypto* crypto = state_->crypto;
  if (crypto != nullptr) {
    state_->context = crypto->MD_CTX_new();
  }
  // The null test comes first: it also covers a missing library, where crypto cannot be
  // dereferenced.
  state_->failed = state_->context == nullptr ||
                   crypto->DigestInit_ex(state_->context, crypto->md5(), nullptr) != 1;
}

Md5::~Md5() = default;
Md5::Md5(Md5&& other) noexcept = default;
Md5& Md5::operator=(Md5&& other) noexcept = default;

void Md5::Update(const void* data, std::size_t size) {
  // state_ is null once the object has been moved from.
  if (state_ && !state_->failed && size > 0) {
    state_->failed = state_->crypto->DigestUpdate(state_->context, data, size) != 1;
  }
}

std::optional<Md5Digest> Md5::Final() {
  if (!state_ || state_->failed) {
    return std::nullopt;
  }
  Md5Digest digest{};
  unsigned int length = 0;
  const bool done = state_->crypto->DigestFinal_ex(state_->context, digest.data(), &length) == 1 &&
                    length == digest.size();
  // A finished context takes no more data, so marking it failed makes later updates do nothing and
  // later digests return nothing.
  state_->failed = true;
  return done ? std::optional<Md5Digest>(digest) : std::nullopt;
}

std::optional<Md5Digest> Md5::DigestSoFar() const {
  if (!state_ || state_->failed) {
    return std::nullopt;
  }
  // Finishing ends a context, so the digest is taken from a copy and this object's own context can
  // go on.
  Md5 copy;
  if (copy.state_->failed ||
      state_->crypto->MD_CTX_copy_ex(copy.state_->context, state_->context) != 1) {
    return std::nullopt;
  }
  return copy.Final();
}

std::optional<Md5Digest> Md5Of(const void* data, std::size_t size) {
  Md5 md5;
  md5.Update(data, size);
  return md5.Final();
}

}  // namespace Fonctions
