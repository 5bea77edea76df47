// The recorder-disk plug-in's frame layer from any bytes: the input is the
// disk reader's compact fuzz form, expanded into an in-memory disk image
// listed as the only image drive. The plug-in checks it, lists its days and
// recording groups, and opens each of the first recordings found, reads it
// through, seeks and steps both ways; nothing may crash or hang.

#include "AVFileContract.h"
#include "DiskImage.h"
#include "PluginFuzz.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint64_t kMaxDisk = 64 << 20;
constexpr size_t kMaxDays = 4;
constexpr size_t kMaxRecordings = 8;

void __stdcall OnDay(const _tagRecDay* day, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(day->folder);
}

void __stdcall OnGroup(const _tagRecGroup* group, void* user)
{
    auto* recordings = static_cast<std::vector<std::pair<std::string, int>>*>(user);
    for (int i = 0; i < group->count && i < kMaxGroupChannels; ++i)
        recordings->emplace_back(group->path[i], group->channel[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const pluginfuzz::MemoryFile file;
    static const bool listed = setenv("ZORVANE_DISK_IMAGES", file.Path().c_str(), 1) == 0;
    if (!listed) return 0;
    diskfixture::ExpandCompactDiskImage(std::span(data, size), file.Fd(), kMaxDisk);
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    if (AVFILE_CheckFolder(file.Path().c_str(), nullptr, 0, 0, &terminal, &ioName) != 0) return 0;
    std::vector<std::string> days;
    AVFILE_SearchDay(file.Path().c_str(), &days, OnDay);
    std::vector<std::pair<std::string, int>> recordings;
    for (size_t i = 0; i < days.size() && i < kMaxDays; ++i)
        AVFILE_SearchFile(days[i].c_str(), &recordings, OnGroup);
    for (size_t i = 0; i < recordings.size() && i < kMaxRecordings; ++i)
        pluginfuzz::ExerciseReader(recordings[i].first.c_str(), recordings[i].second);
    return 0;
}
