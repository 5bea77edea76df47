/*
 * Answers the search framework's questions about Wuv recordings. Name checks, the start time and
 * the digit come from the name part alone. Channels and alarm flags come from opening the file
 * through CreateRecFile, and each reader is closed when its call returns. SearchFile collects each
 * run of listed records that share a name part into one group, and passes every group the
 * framework fills to the callback.
 */
#include "FileSearchQZV.h"

#include "DebugTrace.h"
#include "FileAsf.h"
#include "FileUtil.h"
#include "NameFields.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Appended to the folder as given; no separator is put in between.
constexpr char kPattern[] = "R*.264";
constexpr size_t kMinNameLength = 11;

// On success the caller owns the reader. On failure it is destroyed here, and `result` carries
// OpenFile's nonzero answer.
CRecFile* MakeReader(bool forPlayback, const char* path, int channel, const char* password, int reserved,
                     int checkPassword, int* result)
{
    auto reader = std::make_unique<CFileAsf>(forPlayback);
    *result = 1;
    *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
    return *result == 0 ? reader.release() : nullptr;
}

// The file opened for the search, or null.
std::unique_ptr<CFileAsf> OpenForSearch(CRecSearch& search, const char* path)
{
    // Goes through the virtual CreateRecFile, so the reader is the non-playback kind; channel 0 is
    // asked for.
    int result = 1;
    return std::unique_ptr<CFileAsf>(
        static_cast<CFileAsf*>(search.CreateRecFile(path, 0, nullptr, 0, 0, &result)));
}

} // namespace

CRecFile* CFileSearchQZV::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    return MakeReader(false, path, channel, password, reserved, checkPassword, result);
}

CRecFile* CFileSearchQZV::CreatePlayFile(const char* path, int channel, const char* password, int reserved,
                                         int checkPassword, int* result)
{
    return MakeReader(true, path, channel, password, reserved, checkPassword, result);
}

const char* CFileSearchQZV::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = PathNamePart(path);
    const size_t pathLength = std::strlen(path);
    // The path length test guards the subtraction, and the suffix comparison is case-sensitive.
    // For example, "R20190603-110718-0000-0.264" passes with a 27-character name. The returned
    // pointer points into `path`.
    if (name[0] != 'R' || std::strlen(name) < kMinNameLength || pathLength < 4 ||
        std::strcmp(path + pathLength - 4, ".264") != 0) {
        return nullptr;
    }
    return name;
}

int CFileSearchQZV::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const auto reader = OpenForSearch(*this, path);
    if (!reader) return 1;
    const uint32_t mask = reader->KeyFrameChannels();
    // Bit c of the mask becomes channel c, appended lowest first to what `channels` already holds;
    // a mask of 0x5 adds 0 and 2.
    for (int32_t channel = 0; channel < kMaxGroupChannels; ++channel) {
        if (mask & (1u << channel)) channels.push_back(channel);
    }
    return 1;
}

int CFileSearchQZV::GetFileAlarm(const char* path)
{
    const auto reader = OpenForSearch(*this, path);
    return reader ? reader->AlarmFlags() : 0;
}

int CFileSearchQZV::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* name = CheckFileName(path);
    if (name == nullptr || start == nullptr) return 0;
    return ReadNameStartTime(name, start) ? 1 : 0;
}

int CFileSearchQZV::GetFileFrameRate(const char* path, int* fps)
{
    const char* name = CheckFileName(path);
    // Index 20 must exist, so the name needs more than 20 characters.
    if (name == nullptr || fps == nullptr || std::strlen(name) <= 20) return 0;
    // A decimal digit gives its value; any other character gives its code minus 55, so 'C' (67)
    // gives 12.
    const char digit = name[20];
    *fps = digit >= '0' && digit <= '9' ? digit - '0' : digit - 55;
    return 1;
}

int CFileSearchQZV::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    if (folder == nullptr || cb == nullptr) return 0;
    const std::string pattern = std::string(folder) + kPattern;
    DebugTrace("%s", pattern.c_str());
    std::vector<_tagRecFile> records;
    ListRecFiles(folder, pattern.c_str(), records);
    while (!records.empty()) {
        // A file's records follow each other, one per channel, lowest first.
        const std::string_view name = CheckFileName(records.front().path);
        // The run ends at the first record with another name part. `name` views the front record's
        // path, so it must not be used after the erase below.
        const auto end = std::find_if(records.begin(), records.end(), [&](const _tagRecFile& record) {
            return name != CheckFileName(record.path);
        });
        auto group = std::make_unique<_tagRecGroup>();
        *group = _tagRecGroup{};
        // At most kMaxGroupChannels records join a group; any further records of the run are
        // erased with it and appear in no group.
        for (auto member = records.begin(); member != end && group->count < kMaxGroupChannels; ++member) {
            std::memcpy(group->path[group->count], member->path, MAX_PATH);
            group->channel[group->count] = member->channel;
            ++group->count;
        }
        records.erase(records.begin(), end);
        // The group's alarm comes from the file, or from GetFileAlarm there.
        if (FillRecGroup(group.get()) != 0) cb(group.get(), user);
    }
    return 0;
}
