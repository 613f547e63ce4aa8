/*
 * Converts between UTF-8 and UTF-16 in two calls each way: the first, without a buffer, gives the
 * length, and the second fills a string of that size.
 */
#include "wide_text.h"

#include "win32_api.h"

namespace win32_window {

std::wstring Wide(std::string_view sUtf8) {
  // The system call treats a length of zero as an error, so empty text is answered here.
  if (sUtf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(sUtf8.size());
  std::wstring wide(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, sUtf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

std::string Utf8(std::wstring_view sWide) {
  if (sWide.empty()) {
    return {};
  }
  const int size = static_cast<int>(sWide.size());
  std::string utf8(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, sWide.data(), size,
                                                                nullptr, 0, nullptr, nullptr)),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, sWide.data(), size, utf8.data(), static_cast<int>(utf8.size()),
                      nullptr, nullptr);
  return utf8;
}

std::u16string_view AsUtf16(std::wstring_view sWide) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  // Nothing is copied: the view is valid only while the text behind sWide lives.
  return {reinterpret_cast<const char16_t*>(sWide.data()), sWide.size()};
}

}  // namespace win32_window
