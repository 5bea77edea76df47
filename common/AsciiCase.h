#pragma once

// Comparisons and searches of narrow text that ignore the case of the ASCII
// letters only, so that they do not depend on the process locale and leave
// the other bytes of a UTF-8 text alone.

#include "StringUtil.h"

#include <algorithm>
#include <string>
#include <string_view>

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiToLower(x) == AsciiToLower(y); });
}

// The first position at or after `from` where `key` occurs; npos when it does
// not. An empty key is found at `from` (when that lies within the text).
inline size_t FindIgnoringAsciiCase(std::string_view text, std::string_view key, size_t from = 0)
{
    if (from > text.size()) return std::string_view::npos;
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), key.begin(), key.end(),
                    [](char x, char y) { return AsciiToLower(x) == AsciiToLower(y); });
    return found == text.end() && !key.empty() ? std::string_view::npos
                                               : static_cast<size_t>(found - text.begin());
}

inline std::string ToAsciiLower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return AsciiToLower(c); });
    return out;
}
