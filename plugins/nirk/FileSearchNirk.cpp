/*
 * Reads the fields of the device-typed .h264 names at fixed character positions and leaves folder
 * search and grouping to the base class; readers are CFileNirk objects. Every field getter runs
 * CheckFileName first, so a name that is not 32 characters with its four dashes yields 0 and
 * leaves the outputs untouched, except the frame rate, which is set to 25 before the check.
 */
#include "FileSearchNirk.h"

#include "FileNirk.h"
#include "NameFields.h"
#include "RecPool.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char kPattern[] = "*-*-*-*-*.h264";
constexpr size_t kNameLength = 32;
// Zero-based indexes into the name part; the 32 of kNameLength includes the ".h264".
constexpr size_t kDashes[] = {3, 6, 13, 20};
constexpr size_t kChannelPosition = 5;
constexpr size_t kFrameRatePosition = 24;
constexpr size_t kAlarmPosition = 25;
// The names hold no date.
constexpr WORD kNameYear = 2012;
// The tolerant grouping pass reaches this many seconds before and after the reference start.
constexpr int kToleranceSeconds = 10;
constexpr size_t kMaxGroupFiles = 8;

// The "%2d" field at `position`: its digits, 0 when there are none.
int TwoDigits(std::string_view name, size_t position)
{
    int value = 0;
    // Two digits are read first, then one; a field with no digit counts as 0, so a damaged time
    // still gives a start time.
    if (ReadDecimal(name, position, 2, value)) return value;
    return ReadDecimal(name, position, 1, value) ? value : 0;
}

} // namespace

CRecFile* CFileSearchNirk::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                         int checkPassword, int* result)
{
    return CreateOpenedReader<CFileNirk>(path, channel, password, reserved, checkPassword, result);
}

const char* CFileSearchNirk::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    // The answer points into `path`, so it lives only as long as the caller's string.
    const char* name = FileNamePart(path).data();
    if (std::strlen(name) != kNameLength) return nullptr;
    for (size_t dash : kDashes) {
        if (name[dash] != '-') return nullptr;
    }
    return name;
}

int CFileSearchNirk::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    // In "ABC-X1-101010-ABCDEF-XXXy0X.h264" the character at 5 is '1', which gives channel 0.
    channels.push_back(static_cast<unsigned char>(name[kChannelPosition]) - '1');
    return 1;
}

int CFileSearchNirk::GetFileAlarm(const char* path)
{
    const char* name = CheckFileName(path);
    return name != nullptr && name[kAlarmPosition] != '0' ? 1 : 0;
}

int CFileSearchNirk::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* name = CheckFileName(path);
    if (name == nullptr || start == nullptr) return 0;
    *start = SYSTEMTIME{kNameYear, 1, 0, 1, static_cast<WORD>(TwoDigits(name, 7)),
                        static_cast<WORD>(TwoDigits(name, 9)), static_cast<WORD>(TwoDigits(name, 11)), 0};
    return 1;
}

int CFileSearchNirk::GetFileFrameRate(const char* path, int* fps)
{
    if (fps == nullptr) return 0;
    *fps = 25;
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    // The character read as the recorder's signed char: bytes above 127 lie below 'a'.
    const int letter = static_cast<signed char>(name[kFrameRatePosition]);
    // 127 is tested before the letter range, so it gives 30 rather than 31; 'y' (121) gives 121 -
    // 96 = 25.
    if (letter == 127) {
        *fps = 30;
    } else if (letter >= 'a') {
        *fps = letter - 96;
    }
    return 1;
}

void CFileSearchNirk::MatchRecFiles(const _tagRecFile* ref, int exact, CRecPool& pool,
                                    std::vector<_tagRecFile>& group)
{
    // The names hold no date, so every start lies on the reference's day.
    const SYSTEMTIME& start = ref->start;
    // 10:10:10 gives 36610 s. The tolerant pass hands TakeWindow 36600..36620, the exact pass
    // 36610..36610, with kMaxGroupFiles as the cap.
    const int at = start.wHour * 3600 + start.wMinute * 60 + start.wSecond;
    const int reach = exact != 0 ? 0 : kToleranceSeconds;
    TakeWindow(start, at - reach, at + reach, pool, group, kMaxGroupFiles);
}

int CFileSearchNirk::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    return SearchFile(folder, kPattern, user, cb);
}
