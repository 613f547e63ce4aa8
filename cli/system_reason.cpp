/*
 * Looks a failure's code up in a table of short French texts, and falls back on the system's
 * wording when the code is not listed. The number alone does not say what failed: the category of
 * the error_code decides which table applies. On Windows, system_category codes go to the Win32
 * table, then to FormatMessageW; elsewhere they are errno values and share the other table with
 * generic_category. Codes of another category go straight to message().
 */
#include "system_reason.h"

#include <cerrno>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <windows.h>

#include "wide_text.h"
#endif

namespace morcelo_cli {

namespace {

constexpr std::string_view kNotFound = "fichier ou dossier introuvable";
constexpr std::string_view kNotAFolder = "un élément du chemin n'est pas un dossier";
constexpr std::string_view kAFolder = "c'est un dossier";
constexpr std::string_view kDenied = "accès refusé";
constexpr std::string_view kReadOnly = "support en lecture seule";
constexpr std::string_view kFull = "disque plein";
constexpr std::string_view kInputOutput = "erreur d'entrée-sortie";
constexpr std::string_view kNameTooLong = "nom trop long";
constexpr std::string_view kTooManyLinks = "trop de liens";
constexpr std::string_view kTooBig = "fichier trop grand";
constexpr std::string_view kInUse = "fichier utilisé par un autre programme";
// What the engine's file layer says of a FIFO, a device or a socket given as a file to read.
constexpr std::string_view kNotAFile = "ce n'est pas un fichier ordinaire";

struct Reason {
  int code;
  std::string_view text;
};

// The enumerators of std::errc have the values of the matching errno macros, so the cast gives the
// number that error_code::value() carries.
constexpr int Errno(std::errc code) {
  return static_cast<int>(code);
}

// errno values, as the C library and the engine's portable codes give them.
constexpr Reason kPosixReasons[] = {
    {Errno(std::errc::no_such_file_or_directory), kNotFound},
    {Errno(std::errc::not_a_directory), kNotAFolder},
    {Errno(std::errc::is_a_directory), kAFolder},
    {Errno(std::errc::permission_denied), kDenied},
    {Errno(std::errc::operation_not_permitted), kDenied},
    {Errno(std::errc::read_only_file_system), kReadOnly},
    {Errno(std::errc::no_space_on_device), kFull},
#ifdef EDQUOT
    {EDQUOT, kFull},
#endif
    {Errno(std::errc::io_error), kInputOutput},
    {Errno(std::errc::filename_too_long), kNameTooLong},
    {Errno(std::errc::too_many_links), kTooManyLinks},
    {Errno(std::errc::too_many_symbolic_link_levels), kTooManyLinks},
    {Errno(std::errc::file_too_large), kTooBig},
    {Errno(std::errc::text_file_busy), kInUse},
    {Errno(std::errc::device_or_resource_busy), kInUse},
    {Errno(std::errc::invalid_argument), kNotAFile},
};

#ifdef _WIN32
constexpr std::string_view kNotReady = "lecteur non prêt";  // a drive without its medium

// Win32 error codes, as GetLastError gives them.
constexpr Reason kWindowsReasons[] = {
    {ERROR_FILE_NOT_FOUND, kNotFound},
    {ERROR_PATH_NOT_FOUND, kNotFound},
    {ERROR_INVALID_DRIVE, kNotFound},
    {ERROR_BAD_NETPATH, kNotFound},
    {ERROR_DIRECTORY, kNotAFolder},
    {ERROR_ACCESS_DENIED, kDenied},
    {ERROR_WRITE_PROTECT, kReadOnly},
    {ERROR_NOT_READY, kNotReady},
    {ERROR_DISK_FULL, kFull},
    {ERROR_HANDLE_DISK_FULL, kFull},
    {ERROR_CRC, kInputOutput},
    {ERROR_SEEK, kInputOutput},
    {ERROR_SECTOR_NOT_FOUND, kInputOutput},
    {ERROR_WRITE_FAULT, kInputOutput},
    {ERROR_READ_FAULT, kInputOutput},
    {ERROR_GEN_FAILURE, kInputOutput},
    {ERROR_IO_DEVICE, kInputOutput},
    {ERROR_FILENAME_EXCED_RANGE, kNameTooLong},
    {ERROR_TOO_MANY_LINKS, kTooManyLinks},
    {ERROR_FILE_TOO_LARGE, kTooBig},
    {ERROR_SHARING_VIOLATION, kInUse},
    {ERROR_LOCK_VIOLATION, kInUse},
};

// The system's own text for a Win32 code, in the system's language, without its line break.
std::string WindowsText(int code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call allocates the text itself and stores its address in text, hence
  // the cast; LocalFree must release it once it is copied. IGNORE_INSERTS leaves marks like %1 as
  // they are, since no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // A code for which the system has no text still tells its number, e.g. "erreur 12345".
  if (length == 0 || text == nullptr) {
    return "erreur " + std::to_string(code);
  }
  std::wstring wide(text, length);
  ::LocalFree(text);
  // The reason ends a longer message, so the full stop goes as well as the line break: a text
  // ending in a full stop, a carriage return and a line feed loses all three.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                           wide.back() == L'.')) {
    wide.pop_back();
  }
  return Fonctions::windows::Utf8FromUtf16(wide);
}
#endif

// Takes the table by reference, so that its length N is deduced and no end mark is needed. The
// first match wins. The view returned points at a string literal and stays valid after the call.
template <std::size_t N>
std::optional<std::string_view> Find(const Reason (&reasons)[N], int code) {
  for (const Reason& reason : reasons) {
    if (reason.code == code) {
      return reason.text;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string SystemReason(const std::error_code& cause) {
#ifdef _WIN32
  // The category must be told before the number is looked up: 5 is access denied as a Win32 code,
  // but an input/output error as an errno value.
  if (cause.category() == std::system_category()) {
    const std::optional<std::string_view> known = Find(kWindowsReasons, cause.value());
    return known ? std::string(*known) : WindowsText(cause.value());
  }
#endif
  // Here the system's codes are errno values, some without a portable name (EDQUOT).
  const bool errnoValue =
      cause.category() == std::generic_category() || cause.category() == std::system_category();
  const std::optional<std::string_view> known =
      errnoValue ? Find(kPosixReasons, cause.value()) : std::nullopt;
  return known ? std::string(*known) : cause.message();
}

}  // namespace morcelo_cli
