// The conversions between the engine's UTF-8 and the UTF-16 of Windows' wide-character calls.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace Fonctions::windows {

// A byte that is not valid UTF-8 becomes U+FFFD.
std::wstring Utf16FromUtf8(std::string_view sUtf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::wstring_view sUtf16);

}  // namespace Fonctions::windows
#endif
