// Hidden names, the same on every system: the folder's prefix for Morcelo's hidden files, 64
// random bits, and an ending that says what the file is.
#include <algorithm>
#include <cstdio>
#include <random>

#include "file_io.h"

namespace Fonctions::io {

namespace {

constexpr std::size_t kHexDigits = 16;

std::string RandomHex() {
  // Each thread seeds its own generator on first use, so concurrent callers share no state and
  // need no lock.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[kHexDigits + 1];
  // Zero padding keeps the text at 16 digits even for a small number; HiddenKindOf counts on that
  // length.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

std::string_view EndingOf(HiddenKind kind) {
  switch (kind) {
    case HiddenKind::kTemporary:
      return ".tmp";
    case HiddenKind::kBackup:
      return ".bak";
    case HiddenKind::kJournal:
      return ".journal";
  }
  return ".tmp";
}

}  // namespace

std::string NewHiddenName(HiddenKind kind) {
  return std::string(kTemporaryPrefix) + RandomHex() + std::string(EndingOf(kind));
}

// Takes the name apart in the order NewHiddenName builds it. What follows the digits must equal an
// ending exactly, so ".tmp2" is refused.
std::optional<HiddenKind> HiddenKindOf(std::string_view sName) {
  if (!sName.starts_with(kTemporaryPrefix)) {
    return std::nullopt;
  }
  sName.remove_prefix(kTemporaryPrefix.size());
  // The size test comes first: it keeps begin() + kHexDigits inside the view.
  if (sName.size() < kHexDigits ||
      !std::all_of(sName.begin(), sName.begin() + kHexDigits,
                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    return std::nullopt;
  }
  sName.remove_prefix(kHexDigits);
  for (const HiddenKind kind :
       {HiddenKind::kTemporary, HiddenKind::kBackup, HiddenKind::kJournal}) {
    if (sName == EndingOf(kind)) {
      return kind;
    }
  }
  return std::nullopt;
}

File File::CreateHidden(const std::string& sFolder, HiddenKind kind, std::string& sPath,
                        std::error_code& ec, std::uint32_t permissions) {
  // Only a name already taken earns another draw; other errors return at once, with ec set. sPath
  // changes only on success.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = sFolder + NewHiddenName(kind);
    File file = CreateNew(path, ec, permissions);
    if (file.IsOpen()) {
      sPath = std::move(path);
      return file;
    }
    if (ec != std::errc::file_exists) {
      return file;
    }
  }
  return File();  // ec still says file_exists
}

}  // namespace Fonctions::io
