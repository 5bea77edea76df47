#pragma once

// Reading the fields of recording file names.

#include <cstddef>
#include <string_view>

// The decimal number of `width` digits at `position` of a name; false when
// the name is too short or a character is not a digit.
inline bool ReadDecimal(std::string_view name, size_t position, size_t width, int& value)
{
    if (position + width > name.size()) return false;
    value = 0;
    for (size_t i = position; i < position + width; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + (name[i] - '0');
    }
    return true;
}
