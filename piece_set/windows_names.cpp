#include "windows_names.h"

#include <algorithm>
#include <array>

namespace Fonctions {

namespace {

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// The ports' numbers: a digit, or the superscripts 1, 2 and 3 of Latin-1, which the system
// folds to digits when it looks a name up among its devices.
bool IsPortNumber(std::string_view sText) {
  if (sText.size() == 1) {
    return sText[0] >= '0' && sText[0] <= '9';
  }
  return sText == "\xC2\xB9" || sText == "\xC2\xB2" || sText == "\xC2\xB3";
}

bool IsDeviceName(std::string_view sStem) {
  constexpr std::array<std::string_view, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  if (std::any_of(kDevices.begin(), kDevices.end(),
                  [&](std::string_view device) { return SameLetters(sStem, device); })) {
    return true;
  }
  return sStem.size() >= 4 &&
         (SameLetters(sStem.substr(0, 3), "COM") || SameLetters(sStem.substr(0, 3), "LPT")) &&
         IsPortNumber(sStem.substr(3));
}

}  // namespace

bool Win32RefusesName(std::string_view sName) {
  if (sName.empty() || sName == "." || sName == "..") {
    return false;  // no name of a file; the calls that use such a path report it
  }
  if (sName.back() == '.' || sName.back() == ' ' || sName.find(':') != std::string_view::npos) {
    return true;
  }
  // A device answers to its name before the first dot, spaces at its end left out.
  std::string_view stem = sName.substr(0, sName.find('.'));
  while (!stem.empty() && stem.back() == ' ') {
    stem.remove_suffix(1);
  }
  return IsDeviceName(stem);
}

}  // namespace Fonctions
