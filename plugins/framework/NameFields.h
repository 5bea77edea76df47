#pragma once

// Reading the fields recorders put into their file names.

#include <cstddef>
#include <string_view>

// The file-name part of a path: the text after its last '/' or '\' (a path
// text from the Windows world may use either).
inline const char* FileNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

// The decimal number of `width` digits at `position` of a name; false when
// the name is too short or a character there is not a digit.
inline bool ReadNameDecimal(std::string_view name, size_t position, size_t width, int& value)
{
    if (position + width > name.size()) return false;
    value = 0;
    for (size_t i = position; i < position + width; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + (name[i] - '0');
    }
    return true;
}
