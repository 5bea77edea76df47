/*
 * Answers the framework's questions about .svr recordings from the file name alone. CheckFileName
 * accepts or refuses a path and returns its name part, which the channel and start-time lookups
 * then index at fixed positions. Opening is handed to CFileMOLK through the shared reader factory,
 * and the folder search uses the pattern below.
 */
#include "FileSearchMOLK.h"

#include "FileMOLK.h"
#include "NameFields.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr char kPattern[] = "H*.svr";
// The fixed positions read below (9 for the dash, 19 for the channel) both lie inside a name of
// this length.
constexpr size_t kMinNameLength = 21;
constexpr size_t kChannelPosition = 19;
// '1' is channel 0, and the fifteen characters that follow it ('2'..'@')
// channels 1 to 15.
constexpr unsigned char kFirstChannelCharacter = '1';

} // namespace

CRecFile* CFileSearchMOLK::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                         int checkPassword, int* result)
{
    return CreateOpenedReader<CFileMOLK>(path, channel, password, reserved, checkPassword, result);
}

const char* CFileSearchMOLK::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const char* name = FileNamePart(path).data();
    const size_t length = std::strlen(name);
    if (length < kMinNameLength || name[0] != 'H' || strcasecmp(name + length - 4, ".svr") != 0) return nullptr;
    return name;
}

int CFileSearchMOLK::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* name = CheckFileName(path);
    if (name == nullptr) return 0;
    // Example: '3' gives channel 2. A character below '1' gives a negative value, which is not
    // pushed, yet 1 is still returned.
    const int channel = static_cast<unsigned char>(name[kChannelPosition]) - kFirstChannelCharacter;
    if (channel >= 0 && channel < kMaxGroupChannels) channels.push_back(channel);
    return 1;
}

int CFileSearchMOLK::GetFileAlarm(const char*)
{
    return 0;
}

int CFileSearchMOLK::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* name = CheckFileName(path);
    if (name == nullptr || start == nullptr) return 0;
    SYSTEMTIME parsed{};
    // The name's time is parsed only when a dash stands at 9. Parsing goes into a local copy, so a
    // failed parse leaves *start untouched.
    if (name[9] == '-' && ReadNameStartTime(name, &parsed)) *start = parsed;
    return 1;
}

int CFileSearchMOLK::GetFileFrameRate(const char*, int* fps)
{
    if (fps == nullptr) return 0;
    *fps = 25;
    return 1;
}

int CFileSearchMOLK::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    return SearchFile(folder, kPattern, user, cb);
}
