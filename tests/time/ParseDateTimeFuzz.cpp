// Date-time texts from file names and user input: any bytes may come. A text
// that parses must give fields in range, and its fixed text must parse back
// to the same time.

#include "TimeUtil.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SYSTEMTIME time;
    const bool parsed = ParseDateTime(text.c_str(), &time);
    SYSTEMTIME wide;
    if (ParseDateTimeW(std::wstring(text.begin(), text.end()).c_str(), &wide) != parsed) std::abort();
    if (!parsed) return 0;
    if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 || time.wHour > 23 ||
        time.wMinute > 59 || time.wSecond > 59) {
        std::abort();
    }
    std::string fixed;
    SYSTEMTIME again;
    if (time.wYear < 10000 && (!ParseDateTime(FormatDateTimeText(fixed, &time).c_str(), &again) ||
                               CompareSystemTimeFields(&time, &again) != 0)) {
        std::abort();
    }
    SYSTEMTIME normalized;
    (void)ParseDateTimeNormalized(text.c_str(), &normalized);
    return 0;
}
