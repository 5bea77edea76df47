#pragma once

// Reading the fields of recording file names.

#include "FileUtil.h"
#include "WinTypes.h"

#include <cstddef>
#include <string_view>

// The file-name part of a path: what follows its last '/' (a backslash is
// an ordinary character of a Linux name).
inline std::string_view FileNamePart(const char* path)
{
    return PathNamePart(path);
}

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

// The start time that recording names of several formats carry from
// position 1: year (4 digits), month, day, then at 10 hour, minute, second
// (2 digits each). Fills the six fields and leaves the others; false when a
// field is missing or not a number.
inline bool ReadNameStartTime(std::string_view name, SYSTEMTIME* start)
{
    int year, month, day, hour, minute, second;
    if (!ReadDecimal(name, 1, 4, year) || !ReadDecimal(name, 5, 2, month) || !ReadDecimal(name, 7, 2, day) ||
        !ReadDecimal(name, 10, 2, hour) || !ReadDecimal(name, 12, 2, minute) ||
        !ReadDecimal(name, 14, 2, second)) {
        return false;
    }
    start->wYear = static_cast<WORD>(year);
    start->wMonth = static_cast<WORD>(month);
    start->wDay = static_cast<WORD>(day);
    start->wHour = static_cast<WORD>(hour);
    start->wMinute = static_cast<WORD>(minute);
    start->wSecond = static_cast<WORD>(second);
    return true;
}

// The calendar time of a name's date and time fields (day of week and
// milliseconds 0).
inline SYSTEMTIME NameTime(int year, int month, int day, int hour, int minute, int second)
{
    return SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month),  0, static_cast<WORD>(day),
                      static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
}
