// A recorder disk image played as a user plays it: the core finds the
// plug-in for the image, searches its virtual day folder, plays its group to
// the end with every picture and GPS reading; the GPS export library exports
// the same group's track. Images whose data is out of its place play and
// convert every whole picture at its time.

#include "BremStdTestSupport.h"
#include "ConvertedChannel.h"
#include "DamagedCopy.h"
#include "GroupPlay.h"
#include "HorvendHost.h"
#include "KeptPictures.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

using namespace bremstdtest;

namespace {

constexpr int kSeconds = 4;

// Channels 0 and 1, sound on 0, a GPS fix each second on channel 0.
MediaPart PlayedRecorder()
{
    MediaPart media;
    Unit unit;
    unit.frames = Frames().Record(Day1(), kSeconds, 0x3, 0x1);
    for (int s = 0; s < kSeconds; ++s) {
        GpsRecordValues gps;
        gps.latitudeMinutes = static_cast<int8_t>(30 + s);
        InsertFrame(unit, {int64_t{Day1()} * kSecond + s * kSecond + 300000, kInfoFrame, 0, GpsRecord(gps)});
    }
    media.units = {unit};
    return media;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

TEST(BremStdPlay, ADiskImagePlaysThroughTheCoreAndExportsItsTrack)
{
    ListedDisk disk(PlayedRecorder());
    _tagRecGroup group{};
    {
        avplaytest::CoreCopy core({{"avfile_brem_std", "libmerrow_brem_std.so", BREM_STD_PLUGIN}});
        char plugin[MAX_PATH] = {};
        ASSERT_EQ(core.CheckFolder(disk.Path().c_str(), nullptr, 0, 0, plugin, nullptr, nullptr), 0);
        ASSERT_STREQ(plugin, "libmerrow_brem_std.so");
        std::vector<_tagRecDay> days;
        ASSERT_EQ(core.SearchDay("Z://", plugin, &days, CollectDay), 0);
        ASSERT_EQ(days.size(), 1u);
        std::vector<_tagRecGroup> groups;
        ASSERT_EQ(core.SearchFile(days[0].folder, plugin, &groups, CollectGroup), 0);
        ASSERT_EQ(groups.size(), 1u);
        group = groups[0];
        ASSERT_EQ(GroupChannels(group), (std::vector<int>{0, 1}));

        const avplaytest::GroupPlayed played = avplaytest::PlayGroup(core, plugin, group, 64, 48);
        ASSERT_TRUE(played.ended);
        EXPECT_EQ(int64_t{played.info.beginPts}, int64_t{Day1()} * kSecond);
        EXPECT_EQ(played.pictures, (std::vector<int>{kSeconds * 5, kSeconds * 5}));
        EXPECT_EQ(played.gpsFrames, kSeconds);
    }

    gpsexporttest::ProgramFolder folder({BREM_STD_PLUGIN});
    gpsexporttest::HorvendHost host(folder.LibraryPath());
    ASSERT_EQ(host.Initialize(), 0);
    char plugin[MAX_PATH] = {};
    ASSERT_EQ(host.CheckFolder(disk.Path().c_str(), plugin), 0);
    ASSERT_STREQ(plugin, "libmerrow_brem_std.so");
    GpsExportHandle job = nullptr;
    ASSERT_EQ(host.OpenFile(plugin, group.path, group.channel, group.count, &job), 0);
    testsupport::TempDir out;
    ASSERT_EQ(host.ExportFile(job, GPS_EXPORT_GPRMC, (out.Path() / "track").c_str()), 0);
    char path[MAX_PATH] = {};
    ASSERT_EQ(host.GetFilePath(job, path, MAX_PATH), 0);
    ASSERT_EQ(host.ReadInfoFrame(job), 0);
    ASSERT_EQ(host.CloseFile(job), 0);
    EXPECT_EQ(host.UnInitialize(), 0);

    const std::vector<std::string> sentences = Lines(testsupport::ReadFile(path));
    ASSERT_EQ(sentences.size(), size_t{kSeconds});
    EXPECT_EQ(sentences[0].rfind("$GPRMC,100000,A,2230.3", 0), 0u) << sentences[0];
    EXPECT_NE(sentences[3].find("2233.3"), std::string::npos) << sentences[3];
    EXPECT_NE(sentences[0].find(",N,11315.0"), std::string::npos) << sentences[0];
    EXPECT_NE(sentences[0].find(",W,"), std::string::npos) << sentences[0];
}

namespace {

constexpr int kWidth = 64; // the fixture's pictures
constexpr int kHeight = 48;
constexpr int kMovedSeconds = 12;

// A group as the core lists it from the disk image at `image`.
std::optional<_tagRecGroup> ListedGroup(avplaytest::CoreCopy& core, const std::string& image, char (&plugin)[MAX_PATH])
{
    if (core.CheckFolder(image.c_str(), nullptr, 0, 0, plugin, nullptr, nullptr) != 0) return std::nullopt;
    std::vector<_tagRecDay> days;
    core.SearchDay("Z://", plugin, &days, CollectDay);
    std::vector<_tagRecGroup> groups;
    for (const _tagRecDay& day : days) core.SearchFile(day.folder, plugin, &groups, CollectGroup);
    if (groups.size() != 1) return std::nullopt;
    return groups[0];
}

// What one channel of the disk's group shows: its pictures stepped through
// and its conversion's, and the group's listed length.
struct ChannelShown
{
    std::vector<avplaytest::ShownPicture> stepped;
    std::vector<avplaytest::HeldPicture> converted;
    int32_t listedMs = 0;
};

std::vector<ChannelShown> ShownByChannel(avplaytest::CoreCopy& core, const std::string& image)
{
    char plugin[MAX_PATH] = {};
    const std::optional<_tagRecGroup> group = ListedGroup(core, image, plugin);
    EXPECT_TRUE(group) << image;
    if (!group) return {};
    std::vector<ChannelShown> shown;
    for (int i = 0; i < group->count; ++i) {
        ChannelShown& channel = shown.emplace_back();
        channel.listedMs = group->durationMs;
        channel.stepped = avplaytest::StepThrough(core, plugin, group->path[i], group->channel[i], kWidth, kHeight);
        const std::string out = image + "." + std::to_string(i) + ".mp4";
        EXPECT_TRUE(avplaytest::ConvertChannel(core, plugin, group->path[i], group->channel[i],
                                               kMovedSeconds * 1000, out));
        channel.converted = avplaytest::ReadHeldTimes(out).pictures;
    }
    return shown;
}

} // namespace

// A disk whose recording has blocks traded far apart or with their
// neighbours, or the bytes before a place written again there, steps through
// and converts every picture the damage left whole (and decoded from whole
// ones) with its content at its time, once; a recording whose end was
// traded away with a free unit's head is listed up to its last picture and
// told cut short with the seconds that remain of those recorded.
TEST(BremStdPlay, DataOutOfPlaceKeepsEveryWholePictureAtItsTime)
{
    // 12 s of channels 0 and 1 with sound on 0, in unit 0 of eight.
    MediaPart media;
    Unit unit;
    unit.frames = Frames().Record(Day1(), kMovedSeconds, 0x3, 0x1);
    media.units = {unit};
    ListedDisk disk(media);
    const std::string whole = testsupport::ReadFile(disk.Path());
    Partition partition;
    partition.media = media;
    const size_t area = PartitionOffset(partition) + diskfixture::kUnitAreaOffset + diskfixture::UnitHeadSize(1);
    const std::vector<uint32_t> positions = diskfixture::FramePositions(unit);
    const size_t frames = positions.back() + 24 + unit.frames.back().payload.size();
    const size_t freeUnitHead = PartitionOffset(partition) + diskfixture::kUnitAreaOffset + media.blkSize;

    struct Damage
    {
        const char* name;
        std::string bytes;
        std::vector<size_t> edges; // where the damage cuts the intact image's frames
        size_t lostFrom;           // frames from here on are gone from the unit
    };
    const size_t far = area + frames / 5;
    const size_t farEnd = area + frames * 3 / 4;
    const size_t middle = area + frames / 2;
    // Frame heads at or after a place.
    auto headFrom = [&](size_t at) { return area + *std::lower_bound(positions.begin(), positions.end(), at - area); };
    const size_t copyFrom = headFrom(middle - 32768);
    const size_t copyTo = headFrom(middle);
    const size_t last = area + frames - 16384;
    const Damage damages[] = {
        {"a block traded with one far on", testsupport::Swapped(whole, far, farEnd, 16384),
         {far, far + 16384, farEnd, farEnd + 16384}, SIZE_MAX},
        {"neighbouring blocks traded", testsupport::Swapped(whole, middle, middle + 4096, 4096),
         {middle, middle + 4096, middle + 8192}, SIZE_MAX},
        {"the bytes before a place written again there", testsupport::CopiedFrom(whole, middle - 8192, 8192, middle, false),
         {middle}, SIZE_MAX},
        {"the seconds before a frame written again before it", testsupport::CopiedFrom(whole, copyFrom, copyTo - copyFrom, copyTo, false),
         {}, SIZE_MAX},
        {"the recording's end traded with a free unit's head", testsupport::Swapped(whole, last, freeUnitHead, 16384),
         {last}, last},
    };

    avplaytest::CoreCopy core({{"avfile_brem_std", "libmerrow_brem_std.so", BREM_STD_PLUGIN}});
    const std::vector<ChannelShown> intact = ShownByChannel(core, disk.Path());
    ASSERT_EQ(intact.size(), 2u);
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string path = disk.Dir().Folder() + std::to_string(&damage - damages) + ".img";
        testsupport::WriteFile(path, damage.bytes);
        testsupport::ReportedProblems problems;
        const std::vector<ChannelShown> read = ShownByChannel(core, path);
        ASSERT_EQ(read.size(), intact.size());
        for (uint32_t channel = 0; channel < read.size(); ++channel) {
            SCOPED_TRACE(channel);
            // The pictures the damage spares: whole, and decoded from whole
            // ones since their group's key frame.
            std::set<int64_t> spared;
            bool broken = false;
            for (size_t i = 0; i < unit.frames.size(); ++i) {
                const DiskFrame& frame = unit.frames[i];
                if (frame.channel != channel || (frame.type != kVideoFrame && frame.type != kKeyFrame)) continue;
                const size_t from = area + positions[i];
                const size_t to = from + 24 + frame.payload.size();
                if (frame.type == kKeyFrame) broken = false;
                broken = broken || to > damage.lostFrom ||
                         std::any_of(damage.edges.begin(), damage.edges.end(),
                                     [&](size_t edge) { return from < edge && edge < to; });
                if (!broken) spared.insert(frame.pts);
            }
            ASSERT_GT(spared.size(), unit.frames.size() / 8);

            // Every spared picture is shown with its content at its time, and
            // every picture shown at a spared time is the recording's; once
            // each, in time's order.
            avplaytest::ExpectKept(intact[channel].stepped, read[channel].stepped, spared,
                                   [](const avplaytest::ShownPicture& p) { return p.pts; });
            avplaytest::ExpectKept(intact[channel].converted, read[channel].converted, spared,
                                   [](const avplaytest::HeldPicture& p) { return int64_t{Day1()} * kSecond + p.ms * 1000; });
        }
        const std::vector<ReadProblem> told = problems.Take();
        EXPECT_FALSE(told.empty()) << "reported";
        if (damage.lostFrom != SIZE_MAX) {
            // Listed up to its last picture, cut short after it: the seconds
            // that remain of those recorded are told.
            int64_t lastKept = 0;
            for (size_t i = 0; i < unit.frames.size(); ++i) {
                if (unit.frames[i].type <= kKeyFrame && area + positions[i] + 24 + unit.frames[i].payload.size() <= last)
                    lastKept = std::max(lastKept, unit.frames[i].pts);
            }
            const int64_t lastKeptMs = (lastKept - int64_t{Day1()} * kSecond) / 1000;
            EXPECT_EQ(read[0].listedMs, lastKeptMs);
            const bool lostTold = std::any_of(told.begin(), told.end(), [&](const ReadProblem& problem) {
                return problem.reason == ReadReason{ReasonCode::CutShort, {lastKeptMs, kMovedSeconds * 1000 - 200}};
            });
            EXPECT_TRUE(lostTold);
        }
    }
}
