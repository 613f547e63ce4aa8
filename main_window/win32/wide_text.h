// The window's texts between the engine's UTF-8 and the UTF-16 of the wide-character calls.
#pragma once

#include <string>
#include <string_view>

namespace win32_window {

// A byte that is not valid UTF-8 becomes U+FFFD.
std::wstring Wide(std::string_view sUtf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view sWide);
// A wide text as the shared rules read it (wchar_t is UTF-16 on Windows).
std::u16string_view AsUtf16(std::wstring_view sWide);

}  // namespace win32_window
