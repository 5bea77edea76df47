#include "DiskNames.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct tm UtcOf(uint32_t second)
{
    const time_t value = second;
    struct tm utc
    {
    };
    gmtime_r(&value, &utc);
    return utc;
}

} // namespace

std::string DiskDayFolder(uint32_t second)
{
    const struct tm utc = UtcOf(second);
    char folder[32];
    std::snprintf(folder, sizeof folder, "Z://%04d-%02d-%02d/", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    return folder;
}

std::optional<uint32_t> DiskDayStart(const char* folder)
{
    int year = 0, month = 0, day = 0;
    if (std::sscanf(folder, "Z://%4d-%2d-%2d", &year, &month, &day) != 3) return std::nullopt;
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    struct tm date
    {
    };
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    const int64_t start = timegm(&date);
    // The whole day must lie in the disk's 32-bit seconds.
    if (start < 0 || start > int64_t{UINT32_MAX} - 86399) return std::nullopt;
    return static_cast<uint32_t>(start);
}

std::string DiskRecordingName(const RecordItem_t& record)
{
    const struct tm start = UtcOf(record.startTime);
    const struct tm end = UtcOf(record.endTime);
    char name[128];
    std::snprintf(name, sizeof name, "%02u-%02d%02d%02d-%02d%02d%02d-%08x-%u-%u-%u-%u.h26x",
                  record.recordWord >> 9 & 0x7F, start.tm_hour, start.tm_min, start.tm_sec, end.tm_hour, end.tm_min,
                  end.tm_sec, record.recordWord, record.startTime, record.endTime, record.kind, record.sizeOrPos);
    return name;
}

std::optional<RecordItem_t> ParseDiskRecordingName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    unsigned channel = 0, h1 = 0, m1 = 0, s1 = 0, h2 = 0, m2 = 0, s2 = 0;
    unsigned word = 0;
    unsigned long long start = 0, end = 0, kind = 0, size = 0;
    int consumed = 0;
    const int fields = std::sscanf(name, "%2u-%2u%2u%2u-%2u%2u%2u-%8x-%llu-%llu-%llu-%llu.h26x%n", &channel, &h1, &m1,
                                   &s1, &h2, &m2, &s2, &word, &start, &end, &kind, &size, &consumed);
    if (fields != 12 || consumed == 0 || name[consumed] != '\0') return std::nullopt;
    if (start > UINT32_MAX || end > UINT32_MAX || kind > UINT32_MAX || size > UINT32_MAX || end < start)
        return std::nullopt;
    RecordItem_t record{};
    record.recordWord = word;
    record.channel = channel;
    record.startTime = static_cast<uint32_t>(start);
    record.endTime = static_cast<uint32_t>(end);
    record.kind = static_cast<uint32_t>(kind);
    record.sizeOrPos = static_cast<uint32_t>(size);
    return record;
}
