/*
 * Applies the frame library's name rules. CheckFileName asks one library object shared by the
 * process, serialized by a mutex, and the other getters read fixed positions of the name it
 * accepted. A refused name gives an empty view, so every length check fails and the getter answers
 * 0.
 */
#include "FileSearch.h"

#include "FileParse.h"
#include "NameFields.h"
#include "VorskApi.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kChannelAt = 19;
constexpr size_t kAlarmAt = 18;
constexpr size_t kFrameRateAt = 32;

// The name part of a path the search took (the library checked it).
std::string_view NameOf(CFileSearch& search, const char* path)
{
    const char* name = search.CheckFileName(path);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

} // namespace

CRecFile* CFileSearch::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                     int checkPassword, int* result)
{
    *result = 1;
    auto reader = std::make_unique<CFileParse>();
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    // The unique_ptr frees a reader whose open failed; ownership passes to the caller only on 0.
    return *result == 0 ? reader.release() : nullptr;
}

const char* CFileSearch::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    // Only '/' is searched for; a path without one is refused.
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return nullptr;
    // One library object answers the name checks of the process.
    static std::mutex lock;
    static CFF_VorskApi probe(1, 16, 1);
    // The static object is built once, and the mutex lets only one check use it at a time.
    std::lock_guard guard(lock);
    return probe.IsValidFileName(slash + 1) < 0 ? nullptr : slash + 1;
}

int CFileSearch::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const std::string_view name = NameOf(*this, path);
    if (name.size() <= kChannelAt) return 0;
    // The channel character minus '1': '1' gives 0 and '4' gives 3.
    channels.push_back(name[kChannelAt] - '1');
    return 1;
}

int CFileSearch::GetFileAlarm(const char* path)
{
    const std::string_view name = NameOf(*this, path);
    return name.size() > kAlarmAt && name[kAlarmAt] == 'A' ? 1 : 0;
}

int CFileSearch::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    return ReadNameStartTime(NameOf(*this, path), start) ? 1 : 0;
}

int CFileSearch::GetFileFrameRate(const char* path, int* fps)
{
    const std::string_view name = NameOf(*this, path);
    if (name.size() <= kFrameRateAt) return 0;
    // The digit at 32 is the rate, '5' giving 5; the answer is 1 even when fps is null.
    if (fps != nullptr) *fps = name[kFrameRateAt] - '0';
    return 1;
}

int CFileSearch::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    if (folder == nullptr) return 1;
    return CRecSearch::SearchFile(folder, "U*-*.26*", user, cb);
}
