/*
 * Works out values the readers take from a recording: calendar times from seconds since 1970, a
 * header start time checked against the first frame's clock, whether a key-frame index runs past a
 * cut file's end, clamped millisecond durations, and a signed GPS fix. CheckedStartTime builds on
 * UtcCalendar; the other functions stand alone.
 */
#include "RecordingMath.h"

#include "InfoPayload.h"
#include "LittleEndian.h"
#include "TimeUtil.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

// Times beyond this many seconds from 1970 hold no calendar year SYSTEMTIME
// can show, and would overflow the conversion.
constexpr int64_t kMaxCalendarSeconds = 100000000000;

} // namespace

SYSTEMTIME UtcCalendar(int64_t seconds)
{
    if (seconds < -kMaxCalendarSeconds || seconds > kMaxCalendarSeconds) return SYSTEMTIME{};
    const time_t value = static_cast<time_t>(seconds);
    tm parts{};
    // A failed conversion, or a year outside the 1601 to 30827 that SYSTEMTIME holds, yields the
    // all-zero time.
    if (gmtime_r(&value, &parts) == nullptr || parts.tm_year + 1900 < 1601 || parts.tm_year + 1900 > 30827) {
        return SYSTEMTIME{};
    }
    // A leap second (tm_sec 60) is held to 59, and milliseconds stay 0.
    return SYSTEMTIME{static_cast<WORD>(parts.tm_year + 1900), static_cast<WORD>(parts.tm_mon + 1),
                      static_cast<WORD>(parts.tm_wday),        static_cast<WORD>(parts.tm_mday),
                      static_cast<WORD>(parts.tm_hour),        static_cast<WORD>(parts.tm_min),
                      static_cast<WORD>(std::min(parts.tm_sec, 59)), 0};
}

SYSTEMTIME CheckedStartTime(const SYSTEMTIME& header, int64_t firstPts, bool& damaged)
{
    constexpr int kDaySeconds = 86400;
    damaged = false;
    // Microseconds become whole seconds; a zeroed result has year 0, under 2000, so the header
    // stands unjudged.
    SYSTEMTIME frame = UtcCalendar(firstPts / 1000000);
    if (frame.wYear < 2000) return header;
    // A header time that is no date counts as far from every time.
    const int apart = DiffSystemTimeSec(&header, &frame);
    if (apart >= -kDaySeconds && apart <= kDaySeconds) return header;
    damaged = true;
    frame.wDayOfWeek = 0;
    return frame;
}

bool IndexRunsPastEnd(std::span<const int64_t> offsets, int64_t fileSize)
{
    size_t tail = offsets.size(); // the first entry of the run behind the end
    // Walks back over the trailing run of entries at or past the end while they rise in file
    // order.
    while (tail > 0 && offsets[tail - 1] >= fileSize &&
           (tail == offsets.size() || offsets[tail - 1] <= offsets[tail]))
        --tail;
    if (tail == offsets.size()) return false;
    // With offsets {100, 1300, 1200} and size 1000, the walk stops at tail 2 and 1300 < 1200
    // fails, so this answers false.
    return tail == 0 || offsets[tail - 1] < offsets[tail];
}

int32_t DurationMs(int64_t beginPts, int64_t endPts)
{
    // The 128-bit difference cannot overflow for any two int64 values; division truncates toward
    // zero.
    const __int128 ms = (static_cast<__int128>(endPts) - beginPts) / 1000;
    return static_cast<int32_t>(std::clamp<__int128>(ms, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

void ReadRecorderFix(const uint8_t* reading, _tagGpsInfo& gps)
{
    const double latitude = MinuteReadingDegrees(reading[4], reading[5], LeI32(reading + 8));
    const double longitude = MinuteReadingDegrees(reading[6], reading[7], LeI32(reading + 12));
    gps.valid = 1;
    gps.latitude = reading[18] == 'N' ? latitude : -latitude;
    gps.longitude = reading[19] == 'E' ? longitude : -longitude;
}
