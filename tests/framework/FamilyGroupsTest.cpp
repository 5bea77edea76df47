// Every family's search lists a group from its earliest picture to its
// latest, as the player opens it: each family's demo group, whole and with
// its first file cut short, against the pictures its files deliver; the
// recorder disk's group of channels that start and end apart.

#include "DamagedReading.h"
#include "DaxDemo.h"
#include "DiskImage.h"
#include "FrameSource.h"
#include "Mp4File.h"
#include "NirkDemo.h"
#include "OjuFile.h"
#include "PartnerDemo.h"
#include "QorDemo.h"
#include "SvrDemo.h"
#include "WuvDemo.h"
#include "ZekDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace plugintest;
namespace fs = std::filesystem;

namespace {

// Where a group's length ends: at its last picture, or where an MP4's
// edits end it, past the pictures to the last sound its tracks hold, so
// that the sound can be reached too.
enum class Ends
{
    AtTheLastPicture,
    AtTheLastSound,
};

struct Family
{
    const char* name;
    const char* plugin;
    // Writes a demo group into the folder; the file of it that is cut.
    std::function<fs::path(const fs::path&)> write;
    size_t framesAt = 0; // where a file's frames begin
    PictureClock clock = PictureClock::Calendar;
    Ends ends = Ends::AtTheLastPicture;
};

constexpr bremasffixture::PartnerDemoOptions kPartnerDemo{.seconds = 3, .width = 160, .height = 96};

const Family kFamilies[] = {
    {".264", DAX_PLUGIN,
     [](const fs::path& folder) {
         return daxfixture::WriteDemoFolder(
                    folder, {.days = 1, .recordingsPerDay = 1, .seconds = 3, .channels = 2, .width = 64, .height = 48})
             .front()
             .path;
     },
     4198400},
    {"Wuv", WUV_PLUGIN,
     [](const fs::path& folder) {
         return wuvfixture::WriteWuvDemo(folder, {.seconds = 4, .channels = 2, .width = 160, .height = 96})
             .front()
             .path;
     },
     0x500000},
    {".grec", QOR_PLUGIN,
     [](const fs::path& folder) {
         return qorfixture::WriteQorDemo(folder, {.channels = 2, .seconds = 3, .width = 160, .height = 96})
             .front()
             .path;
     },
     10752},
    {".hdt", ZEK_PLUGIN,
     [](const fs::path& folder) {
         return zekfixture::WriteZekDemo(folder, {.channels = 2, .seconds = 3, .width = 160, .height = 96})
             .front()
             .path;
     },
     200040, PictureClock::DayTime},
    {".svr", MOLK_PLUGIN,
     [](const fs::path& folder) {
         return molkfixture::WriteSvrDemoGroup(folder, {.seconds = 3, .channels = 2, .width = 160, .height = 96})
             .channels.front()
             .path;
     },
     0x10000},
    {"device-typed .h264", NIRK_PLUGIN,
     [](const fs::path& folder) {
         return nirkfixture::WriteNirkDemoGroup(folder, {.seconds = 3, .channels = 2, .width = 160, .height = 96})
             .channels.front()
             .path;
     },
     0x10000},
    {"elementary stream", OJU_PLUGIN,
     [](const fs::path& folder) { return ojufixture::WriteOjuDemo(folder, 3, 160, 96).front().path; }, 0,
     PictureClock::FromStart},
    // Two ASF files and an AVI-like file; the pictures' clock counts from
    // the start the names tell.
    {"partner .asf", BREM_ASF_PLUGIN,
     [](const fs::path& folder) {
         return bremasffixture::WritePartnerDemo(folder, kPartnerDemo).front().path;
     },
     0, PictureClock::FromStart},
    {"partner AVI-like", BREM_ASF_PLUGIN,
     [](const fs::path& folder) {
         return bremasffixture::WritePartnerDemo(folder, kPartnerDemo).back().path;
     },
     4104, PictureClock::FromStart},
    // Its index in front, so that a cut leaves it.
    {"MP4", MP4_PLUGIN,
     [](const fs::path& folder) {
         const fs::path path = mp4fixture::WriteMp4Demo(folder, 3, 160, 96).path;
         mp4fixture::MoveIndexToFront(path);
         return path;
     },
     0, PictureClock::FromStart, Ends::AtTheLastSound},
};

// The time of the last sound frame the files of a group deliver.
std::optional<int64_t> LastSound(PluginHost& host, const _tagRecGroup& group)
{
    std::optional<int64_t> last;
    for (int i = 0; i < group.count; ++i) {
        Reader reader(host, group.path[i], group.channel[i]);
        if (reader.openResult != 0) continue;
        for (const Frame& frame : ReadAll(host, reader.Handle()))
            if (frame.type == REC_FRAME_AUDIO) last = std::max(last.value_or(frame.pts), frame.pts);
    }
    return last;
}

// Expects a group whose sound runs past its pictures to last as its files
// open, from its first picture to its last sound frame, or to that frame's
// end.
void ExpectListedToItsLastSound(PluginHost& host, const _tagRecGroup& group)
{
    const std::optional<PictureSpan> span = GroupPictureSpan(host, group);
    const std::optional<int64_t> sound = LastSound(host, group);
    ASSERT_TRUE(span && sound) << "pictures and sound read";
    EXPECT_EQ(group.durationMs, OpenedGroupDurationMs(host, group)) << "as long as it opens";
    const int64_t reach = std::max(span->last, *sound) - span->first;
    EXPECT_GE(int64_t{group.durationMs} * 1000, reach) << "to the last sound";
    EXPECT_LE(int64_t{group.durationMs} * 1000, reach + kPictureMicros) << "to the last sound's end at most";
}

} // namespace

TEST(FamilyGroups, ListedFromTheEarliestPictureToTheLatest)
{
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.name);
        PluginHost host(family.plugin);
        testsupport::TempDir demo;
        const fs::path file = family.write(demo.Path());
        // A first file cut short ends before the others: the group still
        // runs to the latest picture of any.
        const size_t framesAt = family.framesAt;
        const std::vector<testsupport::Damage> cuts{
            {"whole", testsupport::Damage::Kind::Inside, [](std::string bytes) { return bytes; }},
            {"first file cut", testsupport::Damage::Kind::Cut,
             [=](std::string bytes) {
                 const size_t size = bytes.size();
                 return testsupport::CutTo(std::move(bytes), framesAt + (size - framesAt) * 3 / 4);
             }},
        };
        testsupport::TempDir copies;
        for (size_t i = 0; i < cuts.size(); ++i) {
            SCOPED_TRACE(cuts[i].name);
            const fs::path copy =
                testsupport::DamagedCopy(demo.Path(), copies.Path() / std::to_string(i), file, cuts[i]);
            const Listed listed = SearchFor(host, copy.parent_path().string() + "/", copy.string());
            ASSERT_TRUE(listed.group) << "listed";
            if (family.ends == Ends::AtTheLastSound) {
                ExpectListedToItsLastSound(host, *listed.group);
            } else {
                ExpectListedAsItsPictures(host, *listed.group, family.clock);
            }
        }
    }
}

// A disk's group holds the records of one storage unit whose times overlap:
// channel 0 from 10:00:00 for 4 s, channel 1 from 10:00:01 for 5 s. It runs
// from channel 0's first picture to channel 1's last, not as either
// record's whole seconds.
TEST(FamilyGroups, ADiskGroupRunsFromItsEarliestPictureToItsLatest)
{
    const int64_t start = diskfixture::DiskSeconds(2024, 3, 1, 10);
    const diskfixture::FrameSource source(5, 10);
    diskfixture::Unit unit;
    unit.frames = source.Record(start, 4, 0x1);
    for (const diskfixture::Frame& frame : source.Record(start + 1, 5, 0x2))
        diskfixture::InsertFrame(unit, frame);
    diskfixture::Partition partition;
    partition.media = diskfixture::MediaPart{};
    partition.media->units = {unit};
    diskfixture::DiskImage image;
    image.partitions = {partition};
    testsupport::TempDir folder;
    const std::string path = (folder.Path() / "recorder.img").string();
    diskfixture::WriteDiskImage(path, image);

    PluginHost host(BREM_STD_PLUGIN);
    ASSERT_EQ(host.CheckFolder(path.c_str(), nullptr, 0, 0, nullptr, nullptr), 0);
    std::vector<_tagRecGroup> groups;
    host.SearchFile("Z://2024-03-01/", &groups, CollectGroup);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(GroupChannels(groups[0]), (std::vector<int>{0, 1}));
    ExpectListedAsItsPictures(host, groups[0]);
}
