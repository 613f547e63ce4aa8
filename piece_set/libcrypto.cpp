#include "libcrypto.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

namespace Fonctions {

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

std::optional<Libcrypto> Load() {
  // Never closed: digests may be computed until the process ends.
  void* library = ::dlopen(MORCELO_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The loader says why only in words. A library that is not there fails every digest; any
    // other refusal is one to map it, for lack of memory (ulimit -v), and a command short of
    // memory says so, as for any other allocation, rather than blaming a file.
    const char* why = ::dlerror();
    if (why != nullptr && std::strstr(why, std::strerror(ENOENT)) != nullptr) {
      return std::nullopt;
    }
    throw std::bad_alloc();
  }
  Libcrypto crypto{};
  const bool found = Find(library, "EVP_MD_CTX_new", crypto.MD_CTX_new) &&
                     Find(library, "EVP_MD_CTX_free", crypto.MD_CTX_free) &&
                     Find(library, "EVP_MD_CTX_copy_ex", crypto.MD_CTX_copy_ex) &&
                     Find(library, "EVP_DigestInit_ex", crypto.DigestInit_ex) &&
                     Find(library, "EVP_DigestUpdate", crypto.DigestUpdate) &&
                     Find(library, "EVP_DigestFinal_ex", crypto.DigestFinal_ex) &&
                     Find(library, "EVP_sha256", crypto.sha256) &&
                     Find(library, "EVP_md5", crypto.md5);
  if (!found) {
    return std::nullopt;
  }
  return crypto;
}

}  // namespace

const Libcrypto* LoadedLibcrypto() {
  // A load that threw is tried again by the next caller.
  static const std::optional<Libcrypto> loaded = Load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace Fonctions
