// A .264 recording with two neighbouring blocks of its frames swapped,
// through a copy of the core: each channel, stepped through picture by
// picture and converted, keeps every picture the damage left alone, with its
// content, at its time, as the intact recording shows it; the damage is
// reported.

#include "ConvertedChannel.h"
#include "DamagedCopy.h"
#include "DaxFile.h"
#include "GroupPlay.h"
#include "KeptPictures.h"
#include "ReportedProblems.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace avplaytest;

namespace {

constexpr char kDax[] = "libmerrow_dax.so";
constexpr int64_t kFramesStart = 4198400;
constexpr int64_t kFrameHead = 24;
constexpr int kGop = 20;
constexpr int kTicks = 150; // 6 s at 25 pictures a second
constexpr int kChannels = 2;
constexpr int kWidth = 160;
constexpr int kHeight = 96;

int64_t TickPts(int64_t startSeconds, int tick)
{
    return startSeconds * 1000000 + int64_t{tick} * 40000;
}

} // namespace

TEST(DamagedRecording, SwappedBlocksLeaveEveryOtherPictureAtItsTimeInPlayAndConversion)
{
    // The same pictures on both channels, the channels tick by tick.
    const std::vector<testkit::MediaFrame> video =
        testkit::EncodeVideo({.width = kWidth, .height = kHeight, .gop = kGop}, kTicks);
    daxfixture::DaxRecording whole;
    whole.startSeconds = daxfixture::RecorderSeconds(2024, 3, 1, 10, 0, 0);
    whole.endSeconds = whole.startSeconds + kTicks / 25;
    whole.mediaChannels = 3;
    struct Placed
    {
        int tick;
        int channel;
        int64_t begin;
        int64_t end;
    };
    std::vector<Placed> placed;
    int64_t offset = kFramesStart;
    for (int tick = 0; tick < kTicks; ++tick) {
        for (int channel = 0; channel < kChannels; ++channel) {
            const testkit::MediaFrame& frame = video[static_cast<size_t>(tick)];
            whole.frames.push_back(
                {frame.key ? daxfixture::DaxFrameType::Key : daxfixture::DaxFrameType::Video, channel,
                 TickPts(whole.startSeconds, tick), frame.bytes});
            const int64_t end = offset + kFrameHead + static_cast<int64_t>(frame.bytes.size());
            placed.push_back({tick, channel, offset, end});
            offset = end;
        }
    }
    // Two neighbouring blocks of a tenth of the frames' bytes, a third into
    // them, traded.
    const int64_t damaged = kFramesStart + (offset - kFramesStart) / 3;
    const int64_t block = (offset - kFramesStart) / 10;
    testsupport::TempDir dir;
    const std::string intact = dir.Folder() + "R20240301-100000N_025_3.264";
    daxfixture::WriteDaxFile(intact, whole);
    std::filesystem::create_directories(dir.Path() / "swapped");
    const std::string swapped = dir.Folder() + "swapped/R20240301-100000N_025_3.264";
    testsupport::WriteFile(
        swapped, testsupport::Swapped(testsupport::ReadFile(intact), static_cast<size_t>(damaged),
                                      static_cast<size_t>(damaged + block), static_cast<size_t>(block)));

    CoreCopy core({{"avfile_dax", kDax, DAX_PLUGIN}});
    testsupport::ReportedProblems problems;
    for (int channel = 0; channel < kChannels; ++channel) {
        SCOPED_TRACE(channel);
        // The times the damage spares: in each group of pictures, those
        // before its first picture whose bytes the swap touched.
        std::set<int64_t> spared;
        int touchedFrom = kTicks;
        for (const Placed& p : placed) {
            if (p.channel != channel) continue;
            if (p.tick % kGop == 0) touchedFrom = kTicks;
            if (p.begin < damaged + 2 * block && damaged < p.end) touchedFrom = std::min(touchedFrom, p.tick);
            if (p.tick < touchedFrom) spared.insert(TickPts(whole.startSeconds, p.tick));
        }
        ASSERT_GT(spared.size(), static_cast<size_t>(kTicks) / 2);
        ASSERT_LT(spared.size(), static_cast<size_t>(kTicks));

        // Every spared picture is shown with the intact content at its time;
        // every other picture shown lies among those not spared, in time's
        // order.
        const std::vector<ShownPicture> shown = StepThrough(core, kDax, intact, channel, kWidth, kHeight);
        ASSERT_EQ(shown.size(), static_cast<size_t>(kTicks));
        ExpectKept(shown, StepThrough(core, kDax, swapped, channel, kWidth, kHeight), spared,
                   [](const ShownPicture& p) { return p.pts; });

        const auto converted = [&](const std::string& path) {
            const std::string out = path + "." + std::to_string(channel) + ".mp4";
            EXPECT_TRUE(ConvertChannel(core, kDax, path, channel, kTicks * 40, out));
            return ReadHeldTimes(out).pictures;
        };
        const std::vector<HeldPicture> held = converted(intact);
        ASSERT_EQ(held.size(), static_cast<size_t>(kTicks));
        // The conversion's times count from the first picture.
        ExpectKept(held, converted(swapped), spared,
                   [&](const HeldPicture& p) { return whole.startSeconds * 1000000 + p.ms * 1000; });
    }
    EXPECT_FALSE(problems.Take().empty()) << "reported";
}
