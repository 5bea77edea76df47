// A .264 recording cut short, as a card pulled while recording leaves it,
// through a copy of the core: it plays the pictures the cut left, tells its
// length from them and reports the cut once; cut before its first frame it
// does not open, and says why. Converted over the length it was recorded
// with, its conversion ends telling what the output holds of it and why.

#include "ConvertedChannel.h"
#include "DaxDemo.h"
#include "GroupPlay.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

using namespace avplaytest;

namespace {

constexpr char kDax[] = "libmerrow_dax.so";
constexpr int64_t kFramesStart = 4198400;

} // namespace

TEST(CutRecording, PlaysThePicturesItHoldsAndReportsTheCutOnce)
{
    testsupport::TempDir demo;
    const daxfixture::DemoOptions options{
        .days = 1, .recordingsPerDay = 1, .seconds = 4, .channels = 1, .width = 160, .height = 96};
    const daxfixture::DemoRecording written = daxfixture::WriteDemoFolder(demo.Path(), options).at(0);
    const std::string whole = testsupport::ReadFile(written.path);
    const int64_t frameBytes = static_cast<int64_t>(whole.size()) - kFramesStart;
    CoreCopy core({{"avfile_dax", kDax, DAX_PLUGIN}});
    testsupport::ReportedProblems problems;

    struct Case
    {
        const char* name;
        int64_t size; // of the cut file
        bool opens;
    };
    const Case cases[] = {
        {"nine tenths of the frames", kFramesStart + frameBytes * 9 / 10, true},
        {"half of the frames", kFramesStart + frameBytes / 2, true},
        {"a fifth of the frames", kFramesStart + frameBytes / 5, true},
        {"inside the index area", static_cast<int64_t>(whole.size()) * 7 / 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.size, static_cast<int64_t>(whole.size()));
        const std::string path = demo.Folder() + "cut/" + written.path.filename().string();
        std::filesystem::create_directories(demo.Folder() + "cut");
        testsupport::WriteFile(path, whole.substr(0, static_cast<size_t>(c.size)));
        problems.Take();

        _tagRecGroup group{};
        std::strncpy(group.path[0], path.c_str(), MAX_PATH - 1);
        group.count = 1;
        const GroupPlayed played = PlayGroup(core, kDax, group, 160, 96);
        const std::vector<ReadProblem> reported = problems.Take();
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0].kind, ReadProblemKind::Damaged);
        EXPECT_EQ(reported[0].path, path);
        EXPECT_EQ(reported[0].reason.code, ReasonCode::CutShort);
        EXPECT_EQ(reported[0].offset + reported[0].bytes, static_cast<int64_t>(whole.size()));
        if (!c.opens) {
            EXPECT_TRUE(played.pictures.empty());
            continue;
        }
        // Played to the end of what the cut left, and no further.
        EXPECT_TRUE(played.ended);
        ASSERT_EQ(played.pictures.size(), 1u);
        EXPECT_GT(played.pictures[0], 0);
        EXPECT_LT(played.pictures[0], written.videoFrames);
        EXPECT_GT(played.info.durationMs, 0);
        EXPECT_LT(played.info.durationMs, options.seconds * 1000);
        EXPECT_NEAR(played.info.durationMs, played.pictures[0] * 40, 200);

        // Converted over the 4 s it was recorded with: the output holds what
        // the cut left, and the end says so with the cut's reason.
        const std::optional<_tagConvertEnd> end =
            ConvertChannel(core, kDax, path, 0, options.seconds * 1000,
                           demo.Folder() + "cut/" + std::to_string(c.size) + ".mp4");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->askedMs, options.seconds * 1000);
        EXPECT_NEAR(end->heldMs, played.info.durationMs, 100);
        EXPECT_EQ(end->damagedRanges, 0);
        EXPECT_EQ(end->reasonCode, static_cast<int>(ReasonCode::CutShort));
        ASSERT_EQ(end->figureCount, 2);
        EXPECT_EQ(end->figures[0], played.info.durationMs);
        EXPECT_EQ(end->figures[1], options.seconds * 1000) << "the length the header gives the recording";
    }
}
