// The system's reason that the command line adds to a failure, from the system's error codes.
#include "system_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace morcelo_cli {
namespace {

// Each row goes through make_error_code, so its code arrives in the generic category, and the
// reason must match to the letter, accents included. Two codes may share one reason:
// permission_denied and operation_not_permitted both give "accès refusé".
TEST(CliSystemReason, TheCasesUsersMeetInFrench) {
  struct Case {
    std::errc code;
    const char* reason;
  };
  const Case cases[] = {
      {std::errc::no_such_file_or_directory, "fichier ou dossier introuvable"},
      {std::errc::not_a_directory, "un élément du chemin n'est pas un dossier"},
      {std::errc::is_a_directory, "c'est un dossier"},
      {std::errc::permission_denied, "accès refusé"},
      {std::errc::operation_not_permitted, "accès refusé"},
      {std::errc::read_only_file_system, "support en lecture seule"},
      {std::errc::no_space_on_device, "disque plein"},
      {std::errc::io_error, "erreur d'entrée-sortie"},
      {std::errc::filename_too_long, "nom trop long"},
      {std::errc::too_many_links, "trop de liens"},
      {std::errc::too_many_symbolic_link_levels, "trop de liens"},
      {std::errc::file_too_large, "fichier trop grand"},
      {std::errc::invalid_argument, "ce n'est pas un fichier ordinaire"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure's output, since one assertion serves the whole table.
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(SystemReason(std::make_error_code(c.code)), c.reason);
  }
#ifndef _WIN32
  // The C library's codes come as the system's category too.
  EXPECT_EQ(SystemReason({EROFS, std::system_category()}), "support en lecture seule");
  // std::errc has no name for an exceeded quota, so this code cannot stand in the table above.
  EXPECT_EQ(SystemReason({EDQUOT, std::system_category()}), "disque plein");
#endif
}

// Any other code: the system's own text, never an empty reason.
TEST(CliSystemReason, OtherCodesGiveTheSystemsText) {
  // Stands in no row above; comparing with message() keeps the test free of each platform's
  // wording.
  const std::error_code crossDevice = std::make_error_code(std::errc::cross_device_link);
  EXPECT_EQ(SystemReason(crossDevice), crossDevice.message());
  // Equality alone would also hold if both texts were empty.
  EXPECT_FALSE(SystemReason(crossDevice).empty());
}

#ifdef _WIN32
// The category decides how a number reads: ERROR_PATH_NOT_FOUND is 3, which as an errno value
// names another error.
TEST(CliSystemReason, WindowsCodesToo) {
  struct Case {
    DWORD code;
    const char* reason;
  };
  const Case cases[] = {
      {ERROR_WRITE_PROTECT, "support en lecture seule"},
      {ERROR_NOT_READY, "lecteur non prêt"},
      {ERROR_CRC, "erreur d'entrée-sortie"},
      {ERROR_FILENAME_EXCED_RANGE, "nom trop long"},
      {ERROR_TOO_MANY_LINKS, "trop de liens"},
      {ERROR_SHARING_VIOLATION, "fichier utilisé par un autre programme"},
      {ERROR_PATH_NOT_FOUND, "fichier ou dossier introuvable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // DWORD is unsigned and error_code takes an int, to which braces refuse to narrow without the
    // cast.
    EXPECT_EQ(SystemReason({static_cast<int>(c.code), std::system_category()}), c.reason);
  }
  // FormatMessageW's text, without its line break and final dot.
  const std::string other = SystemReason({ERROR_INVALID_FUNCTION, std::system_category()});
  // Only the shape is checked, as Windows words this text in its display language.
  EXPECT_FALSE(other.empty());
  EXPECT_EQ(other.find('\n'), std::string::npos) << other;
  EXPECT_FALSE(other.ends_with(".")) << other;
}
#endif

}  // namespace
}  // namespace morcelo_cli
