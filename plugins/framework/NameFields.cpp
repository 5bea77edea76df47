/*
 * Helpers for file-name fields: the part of a path after its last '/' or '\\', a fixed-width
 * decimal field, and a SYSTEMTIME built from date fields.
 */
#include "NameFields.h"

std::string_view FileNamePart(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

bool ReadNameDecimal(std::string_view name, size_t position, size_t width, int& value)
{
    // The width is checked against the bytes left after position, so position plus width cannot
    // overflow. `value` is written only on success.
    if (position > name.size() || width > name.size() - position) return false;
    int number = 0;
    for (size_t i = position; i < position + width; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        number = number * 10 + (name[i] - '0');
    }
    value = number;
    return true;
}

SYSTEMTIME NameTime(int year, int month, int day, int hour, int minute, int second)
{
    return SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month),  0, static_cast<WORD>(day),
                      static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
}
