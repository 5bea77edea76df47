#pragma once

// UTF-8, UTF-16 and UTF-32 (wchar_t) conversions. Malformed input becomes
// U+FFFD; nothing throws.

#include "WinExport.h"

#include <string>
#include <string_view>

WINPORT_API std::wstring Utf8ToWide(std::string_view text);
WINPORT_API std::string WideToUtf8(std::wstring_view text);
WINPORT_API std::u16string Utf8ToUtf16(std::string_view text);
WINPORT_API std::string Utf16ToUtf8(std::u16string_view text);
