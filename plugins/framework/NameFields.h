#pragma once

// The fields recorders put in their file names, read at fixed positions.

#include "WinTypes.h"

#include <cstddef>
#include <string_view>

// The file-name part of a path: what follows its last '/' or '\'.
std::string_view FileNamePart(const char* path);

// The decimal number of the `width` digits at `position`; false when the
// name is too short or a character there is not a digit.
bool ReadNameDecimal(std::string_view name, size_t position, size_t width, int& value);

// The calendar time of a name's date and time fields (day of week and
// milliseconds 0).
SYSTEMTIME NameTime(int year, int month, int day, int hour, int minute, int second);
