// OpenSSL's libcrypto, loaded the first time a digest is asked for rather than when the program
// starts: its loading took two thirds of the time a split of a small file takes, and most
// commands hash nothing.
#pragma once

#include <openssl/evp.h>

namespace Fonctions {

struct Libcrypto {
  decltype(&EVP_MD_CTX_new) MD_CTX_new;
  decltype(&EVP_MD_CTX_free) MD_CTX_free;
  decltype(&EVP_MD_CTX_copy_ex) MD_CTX_copy_ex;
  decltype(&EVP_DigestInit_ex) DigestInit_ex;
  decltype(&EVP_DigestUpdate) DigestUpdate;
  decltype(&EVP_DigestFinal_ex) DigestFinal_ex;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_md5) md5;
};

// The library's functions, loaded once for the whole process; nothing when the system has no
// such library or it lacks one of them, and every digest then fails as a library failure does.
// Throws std::bad_alloc when the system refuses to map it.
const Libcrypto* LoadedLibcrypto();

}  // namespace Fonctions
