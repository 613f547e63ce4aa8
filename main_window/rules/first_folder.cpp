/*
 * Chooses between two folders the caller hands in, by comparing path text alone: nothing here
 * touches the disk, so whether the program folder can be written to comes in as an argument. A
 * path is held first against the Unix trees, then against the first folder name on a Windows
 * drive.
 */
#include "first_folder.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace first_folder {

namespace {

// Whether sPath is sFolder or lies inside it.
bool IsInside(std::string_view sPath, std::string_view sFolder) {
  // The character after the prefix must be a slash: "/usr/bin" is inside "/usr", "/usrlocal" is
  // not. Equal sizes are tested first, so the index stays within sPath.
  return sPath.substr(0, sFolder.size()) == sFolder &&
         (sPath.size() == sFolder.size() || sPath[sFolder.size()] == '/');
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for a negative char, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsInstalledProgramFolder(std::string_view sFolder) {
  static constexpr std::array<std::string_view, 7> kUnixTrees = {
      "/usr", "/bin", "/sbin", "/lib", "/opt", "/snap", "/nix/store"};
  if (std::any_of(kUnixTrees.begin(), kUnixTrees.end(),
                  [sFolder](std::string_view tree) { return IsInside(sFolder, tree); })) {
    return true;
  }
  // "C:/Program Files/...": a drive letter, a colon, then the folder's first name.
  if (sFolder.size() < 3 || sFolder[1] != ':' || sFolder[2] != '/') {
    return false;
  }
  const std::string_view rest = sFolder.substr(3);
  // Without a further slash, find gives npos and the whole rest is kept: "C:/Windows" gives
  // "Windows".
  const std::string_view first = rest.substr(0, rest.find('/'));
  static constexpr std::array<std::string_view, 3> kWindowsTrees = {
      "Program Files", "Program Files (x86)", "Windows"};
  return std::any_of(kWindowsTrees.begin(), kWindowsTrees.end(),
                     [first](std::string_view tree) { return SameLetters(first, tree); });
}

std::string FirstFolder(std::string_view sProgramFolder, std::string_view sHome,
                        bool programFolderWritable) {
  const bool portable = programFolderWritable && !IsInstalledProgramFolder(sProgramFolder);
  return std::string(portable ? sProgramFolder : sHome);
}

}  // namespace first_folder
