/*
 * Answers the core's questions about MP4 recordings from their names alone: which paths count,
 * which single channel they hold and when they start. Opening a file goes to CFileMp4, and only an
 * opened reader is handed back. Listing a folder runs its ".mp4" pattern first, then its ".h264"
 * pattern.
 */
#include "FileSearchmp4.h"

#include "AsciiCase.h"
#include "FileMp4.h"
#include "NameFields.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

} // namespace

bool ParseNameTime(const char* path, SYSTEMTIME* start)
{
    if (path == nullptr) return false;
    // A backslash is an ordinary character of a Linux name, never a separator.
    const char* slash = std::strrchr(path, '/');
    std::vector<std::string_view> parts;
    std::string_view name(slash != nullptr ? slash + 1 : path);
    // Each '_' cuts off one part, and the rest is the last part: "cam_x_240105_103015ab.mp4" gives
    // "cam", "x", "240105" and "103015ab.mp4", which is 12 characters long.
    for (size_t at; (at = name.find('_')) != std::string_view::npos; name.remove_prefix(at + 1))
        parts.push_back(name.substr(0, at));
    parts.push_back(name);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Only the first six characters of the fourth part are read as digits, and its other
    // characters are never checked. A name with more or fewer than four parts is refused.
    if (parts.size() != 4 || parts[2].size() != 6 || parts[3].size() != 12 || !ReadDecimal(parts[2], 0, 2, year) ||
        !ReadDecimal(parts[2], 2, 2, month) || !ReadDecimal(parts[2], 4, 2, day) ||
        !ReadDecimal(parts[3], 0, 2, hour) || !ReadDecimal(parts[3], 2, 2, minute) ||
        !ReadDecimal(parts[3], 4, 2, second)) {
        return false;
    }
    // The two-digit year counts from 2000, so "240105" gives 2024-01-05.
    start->wYear = static_cast<WORD>(2000 + year);
    start->wMonth = static_cast<WORD>(month);
    start->wDay = static_cast<WORD>(day);
    start->wHour = static_cast<WORD>(hour);
    start->wMinute = static_cast<WORD>(minute);
    start->wSecond = static_cast<WORD>(second);
    return true;
}

CRecFile* CFileSearchmp4::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    *result = 1;
    // The reader stays owned here until it opens, so a failed open destroys it and leaves the
    // open's code in result.
    auto reader = std::make_unique<CFileMp4>();
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    return *result == 0 ? reader.release() : nullptr;
}

const char* CFileSearchmp4::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    return EndsWithNoCase(path, ".mp4") || EndsWithNoCase(path, ".h264") ? path : nullptr;
}

int CFileSearchmp4::GetFileChn(const char*, std::vector<int32_t>& channels)
{
    channels.push_back(0);
    return 1;
}

int CFileSearchmp4::GetFileAlarm(const char*)
{
    return 0;
}

int CFileSearchmp4::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    return ParseNameTime(path, start) ? 1 : 0;
}

int CFileSearchmp4::GetFileFrameRate(const char*, int*)
{
    return 0;
}

int CFileSearchmp4::CheckWaterMark(const uint8_t*, int)
{
    return 1;
}

int CFileSearchmp4::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    // When the ".mp4" search returns nonzero, 0 is returned and the ".h264" pattern is never
    // searched.
    if (CRecSearch::SearchFile(folder, "*.mp4", user, cb) != 0) return 0;
    return CRecSearch::SearchFile(folder, "*.h264", user, cb);
}
