#include "FileSearchmp4.h"

#include "AsciiCase.h"
#include "FileMp4.h"
#include "NameFields.h"
#include "ReadProblemReport.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

// The files a folder check's probes refused, with the reason their reader
// told; set on the checking thread while a top-level check runs.
using Refusals = std::vector<std::pair<std::string, ReadReason>>;
thread_local Refusals* t_probeRefusals = nullptr;

} // namespace

bool ParseNameTime(const char* path, SYSTEMTIME* start)
{
    if (path == nullptr) return false;
    // A backslash is an ordinary character of a Linux name, never a separator.
    const char* slash = std::strrchr(path, '/');
    std::vector<std::string_view> parts;
    std::string_view name(slash != nullptr ? slash + 1 : path);
    for (size_t at; (at = name.find('_')) != std::string_view::npos; name.remove_prefix(at + 1))
        parts.push_back(name.substr(0, at));
    parts.push_back(name);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (parts.size() != 4 || parts[2].size() != 6 || parts[3].size() != 12 || !ReadDecimal(parts[2], 0, 2, year) ||
        !ReadDecimal(parts[2], 2, 2, month) || !ReadDecimal(parts[2], 4, 2, day) ||
        !ReadDecimal(parts[3], 0, 2, hour) || !ReadDecimal(parts[3], 2, 2, minute) ||
        !ReadDecimal(parts[3], 4, 2, second)) {
        return false;
    }
    start->wYear = static_cast<WORD>(2000 + year);
    start->wMonth = static_cast<WORD>(month);
    start->wDay = static_cast<WORD>(day);
    start->wHour = static_cast<WORD>(hour);
    start->wMinute = static_cast<WORD>(minute);
    start->wSecond = static_cast<WORD>(second);
    return true;
}

int CFileSearchmp4::CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                                _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel)
{
    if (topLevel == 0 || t_probeRefusals != nullptr)
        return CRecSearch::CheckFolder(folder, password, reserved, checkPassword, terminal, ioName, topLevel);
    Refusals refused;
    t_probeRefusals = &refused;
    const int result =
        CRecSearch::CheckFolder(folder, password, reserved, checkPassword, terminal, ioName, topLevel);
    t_probeRefusals = nullptr;
    // A folder that opens is searched, and the search reports what it leaves out.
    if (result != 0) {
        for (const auto& [path, reason] : refused)
            ReportLeftOut(path.c_str(), reason);
    }
    return result;
}

CRecFile* CFileSearchmp4::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    *result = 1;
    auto reader = std::make_unique<CFileMp4>();
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    if (*result == 0) return reader.release();
    if (t_probeRefusals != nullptr) {
        ReadReason told = TakeRefusal(path);
        // A ".mp4" file is the format's whatever it holds; a ".h264" file
        // that is no MP4 file may be another format's.
        if (told.Empty() && EndsWithNoCase(path, ".mp4")) {
            told = UnreadableReason(path);
            if (told.Empty()) told.code = ReasonCode::NoRecording;
        }
        if (!told.Empty()) {
            // Still told, for a report of the file that follows.
            TellRefusal(path, told);
            t_probeRefusals->emplace_back(path, std::move(told));
        }
    }
    return nullptr;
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
    if (CRecSearch::SearchFile(folder, "*.mp4", user, cb) != 0) return 0;
    return CRecSearch::SearchFile(folder, "*.h264", user, cb);
}
