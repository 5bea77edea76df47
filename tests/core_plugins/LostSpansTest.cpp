// The damage a reader passes over is told with the span of the recording it
// cost: from the last picture delivered before it to the first after, where
// more than a picture's time lies between them; as reported where it lost
// nothing, where no picture came before it since the reading started
// afresh, or where it has a reason of its own.

#include "LostSpans.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int64_t kBegin = 1000000000;

ReadProblem Damage(int64_t offset, ReadReason reason = {})
{
    return {ReadProblemKind::Damaged, "/r/a.svr", offset, 100, 0, std::move(reason)};
}

_tagFrameInfo Picture(int64_t ms)
{
    _tagFrameInfo frame{};
    frame.pts = kBegin + ms * 1000;
    frame.length = 10;
    frame.type = REC_FRAME_VIDEO;
    return frame;
}

_tagFrameInfo Key(int64_t ms)
{
    _tagFrameInfo frame = Picture(ms);
    frame.type = REC_FRAME_KEY_VIDEO;
    return frame;
}

_tagFrameInfo Sound(int64_t ms)
{
    _tagFrameInfo frame = Picture(ms);
    frame.type = REC_FRAME_AUDIO;
    return frame;
}

// One step of a reading: what the read reported and what it delivered (none: the end), or a restart.
struct Step
{
    std::vector<ReadProblem> heard;
    std::optional<_tagFrameInfo> frame;
    bool restart = false;
};

} // namespace

TEST(LostSpans, DamageIsToldWithTheSpanOfPicturesItCost)
{
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<ReadReason> told; // the reasons of the damage told, in order
    } cases[] = {
        {"pictures lost between two",
         {{{}, Picture(1000)}, {{Damage(10)}, Key(2400)}},
         {{ReasonCode::PicturesLost, {1000, 2400}}}},
        // The pictures behind a loss up to the next key frame refer to
        // pictures lost.
        {"up to the next key frame",
         {{{}, Picture(1000)},
          {{Damage(10)}, Picture(2400)},
          {{}, Sound(2420)},
          {{}, Picture(2440)},
          {{}, Key(3000)}},
         {{ReasonCode::PicturesLost, {1000, 3000}}}},
        {"the span reaches the next picture, past sound",
         {{{}, Picture(1000)}, {{Damage(10)}, Sound(1100)}, {{}, Sound(1200)}, {{}, Key(1600)}},
         {{ReasonCode::PicturesLost, {1000, 1600}}}},
        {"no picture lost: the next one follows", {{{}, Picture(1000)}, {{Damage(10)}, Picture(1040)}}, {{}}},
        {"the reading ends: lost up to the recording's end",
         {{{}, Picture(1000)}, {{Damage(10)}, std::nullopt}},
         {{ReasonCode::PicturesLost, {1000, 8040}}}},
        {"nothing before it since the reading started", {{{Damage(10)}, Picture(1000)}}, {{}}},
        {"a restart tells it as reported",
         {{{}, Picture(1000)}, {{Damage(10)}, Sound(1100)}, {{}, {}, true}},
         {{}}},
        {"a cut keeps its reason",
         {{{}, Picture(1000)}, {{Damage(10, {ReasonCode::CutShort, {1000}})}, Picture(3000)}},
         {{ReasonCode::CutShort, {1000}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ReportedProblems reported;
        {
            CLostSpans lost;
            lost.SetRecording(kBegin, kBegin + 8000000, 25);
            for (const Step& step : c.steps) {
                if (step.restart) {
                    lost.Restart();
                    continue;
                }
                lost.Read(step.heard, step.frame ? &*step.frame : nullptr);
            }
        }
        std::vector<ReadReason> told;
        for (const ReadProblem& problem : reported.Take())
            told.push_back(problem.reason);
        EXPECT_EQ(told, c.told);
    }
}
