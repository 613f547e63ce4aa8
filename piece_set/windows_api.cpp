#include "windows_api.h"

namespace Fonctions::windows {

std::wstring Utf16FromUtf8(std::string_view sUtf8) {
  if (sUtf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(sUtf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, text.data(), length);
  return text;
}

std::string Utf8FromUtf16(std::wstring_view sUtf16) {
  if (sUtf16.empty()) {
    return {};
  }
  const int size = static_cast<int>(sUtf16.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, sUtf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, sUtf16.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace Fonctions::windows
