/*
 * Builds and parses the virtual names described in DiskNames.h. Day folders and recording names
 * come from the disk's 32-bit seconds, broken down as UTC through UtcOf. DiskDayStart reverses a
 * day folder with timegm. ParseDiskRecordingName reverses a recording name with the strict digit
 * reader NameFields, so a name from DiskRecordingName, for a record whose end is not before its
 * start, parses back to the same channel, unit word, seconds, kind and size word. No state is kept
 * between calls.
 */
#include "DiskNames.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

struct tm UtcOf(uint32_t second)
{
    // Widened to time_t before gmtime_r reads it as UTC, and the tm starts zeroed.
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
    // The widths cap each field, and any text after the day, such as a file name, is ignored, so a
    // recording's full path also yields its day.
    if (std::sscanf(folder, "Z://%4d-%2d-%2d", &year, &month, &day) != 3) return std::nullopt;
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    struct tm date
    {
    };
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // timegm reads the fields as UTC, matching UtcOf.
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
    // The channel is bits 9-15 of the unit word, so it runs up to 127, with three digits from 100
    // on. For example, unit word 0x00000600 gives channel 3, written "03", and the word itself as
    // "00000600". Only times of day are shown from start and end; the full seconds follow, so the
    // name alone rebuilds the record.
    std::snprintf(name, sizeof name, "%02u-%02d%02d%02d-%02d%02d%02d-%08x-%u-%u-%u-%u.h26x",
                  record.recordWord >> 9 & 0x7F, start.tm_hour, start.tm_min, start.tm_sec, end.tm_hour, end.tm_min,
                  end.tm_sec, record.recordWord, record.startTime, record.endTime, record.kind, record.sizeOrPos);
    return name;
}

namespace {

// Reads a name field by field: digits only, never a sign or a space.
class NameFields
{
public:
    explicit NameFields(const char* text) : m_at(text) {}

    // A number of `least` to `most` digits in `base`, at most UINT32_MAX.
    std::optional<uint32_t> Number(int least, int most, int base = 10)
    {
        // Reads at most `most` digits and stops at the first non-digit without taking it. A longer
        // run is caught by the separator check that follows: "1234-" with Number(2, 3) reads 123,
        // then Text("-") meets '4'. The 64-bit sum is checked after each digit, so 4294967296
        // fails.
        uint64_t value = 0;
        int digits = 0;
        for (; digits < most; ++digits, ++m_at) {
            const int digit = DigitOf(*m_at, base);
            if (digit < 0) break;
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            if (value > UINT32_MAX) return std::nullopt;
        }
        if (digits < least) return std::nullopt;
        return static_cast<uint32_t>(value);
    }

    bool Text(const char* expected)
    {
        const size_t length = std::strlen(expected);
        // The reader moves on only on a match and stays put otherwise.
        if (std::strncmp(m_at, expected, length) != 0) return false;
        m_at += length;
        return true;
    }

    bool AtEnd() const { return *m_at == '\0'; }

private:
    static int DigitOf(char c, int base)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const char* m_at;
};

} // namespace

std::optional<RecordItem_t> ParseDiskRecordingName(const char* path)
{
    // Only the text after the last '/' is read; without one, the whole path is the name.
    const char* slash = std::strrchr(path, '/');
    NameFields fields(slash != nullptr ? slash + 1 : path);
    // The channel has 7 bits: two digits, three from 100 on.
    const std::optional<uint32_t> channel = fields.Number(2, 3);
    if (!channel || *channel > 0x7F || !fields.Text("-")) return std::nullopt;
    for (int time = 0; time < 2; ++time) {
        for (int part = 0; part < 3; ++part) {
            // The time-of-day pairs are checked for shape only and dropped; the record's times
            // come from the start and end seconds.
            if (!fields.Number(2, 2)) return std::nullopt;
        }
        if (!fields.Text("-")) return std::nullopt;
    }
    const std::optional<uint32_t> word = fields.Number(8, 8, 16);
    std::optional<uint32_t> numbers[4];
    for (std::optional<uint32_t>& number : numbers) {
        if (!fields.Text("-") || !(number = fields.Number(1, 10))) return std::nullopt;
    }
    // A bad unit word is only refused here, after the four numbers, and the name must end right
    // after ".h26x".
    if (!word || !fields.Text(".h26x") || !fields.AtEnd()) return std::nullopt;
    const auto [start, end, kind, size] = numbers;
    if (*end < *start) return std::nullopt;
    // Value-initialising leaves the event mask and every other unset field zero.
    RecordItem_t record{};
    record.recordWord = *word;
    record.channel = *channel;
    record.startTime = *start;
    record.endTime = *end;
    record.kind = *kind;
    record.sizeOrPos = *size;
    return record;
}
