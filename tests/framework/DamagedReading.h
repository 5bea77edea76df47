#pragma once

// A damaged recording read through a format plug-in's exports as a client
// reads it, and what the reading must show: the search lists it at the
// length its files open with, its damage is reported (a cut once, as cut
// short, with the pictures that remain), the reading goes past the damage
// to its real end, frames out of their place are not delivered among the
// others, and its bytes stay as they were.

#include "DamagedCopy.h"
#include "PluginTestSupport.h"
#include "ReadProblems.h"
#include "RecordingMath.h"
#include "ReportedProblems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plugintest {

// A recording's length ends with its last picture, or with the time that
// picture is shown (at most this long).
inline constexpr int64_t kPictureMicros = 100000;

struct ReadThrough
{
    int openResult = 1;
    _tagRecFileInfo info{};
    std::vector<Frame> frames;           // of the first read to the end
    std::vector<ReadProblem> problems;   // reported by the open and two reads to the end (SeekBegin between)
    std::optional<int64_t> lastVideoPts; // of the first read
    std::vector<int64_t> videoPts;       // of the first read, in read order
    std::string bytes;                   // the file's
};

inline ReadThrough ReadThroughTwice(PluginHost& host, const std::string& path, int channel)
{
    testsupport::ReportedProblems reported;
    ReadThrough out;
    {
        Reader reader(host, path, channel);
        out.openResult = reader.openResult;
        if (reader.openResult == 0) {
            host.GetFileInfo(reader.Handle(), &out.info);
            out.frames = ReadAll(host, reader.Handle());
            host.SeekBegin(reader.Handle());
            ReadAll(host, reader.Handle());
        }
    }
    out.problems = reported.Take();
    out.bytes = testsupport::ReadFile(path);
    for (const Frame& frame : out.frames) {
        if (frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) continue;
        out.lastVideoPts = frame.pts;
        out.videoPts.push_back(frame.pts);
    }
    return out;
}

// The group a search of `folder` lists `path` in, and what the search reported.
struct Listed
{
    std::optional<_tagRecGroup> group;
    std::vector<ReadProblem> problems;
};

inline Listed SearchFor(PluginHost& host, const std::string& folder, const std::string& path)
{
    testsupport::ReportedProblems reported;
    std::vector<_tagRecGroup> groups;
    host.SearchFile(folder.c_str(), &groups, CollectGroup);
    Listed out;
    out.problems = reported.Take();
    for (const _tagRecGroup& group : groups) {
        for (int i = 0; i < group.count; ++i)
            if (path == group.path[i]) out.group = group;
    }
    return out;
}

// The group's length as the player opens it: each of its files opened on
// its channel.
inline int32_t OpenedGroupDurationMs(PluginHost& host, const _tagRecGroup& group)
{
    std::vector<_tagRecFileInfo> infos;
    for (int i = 0; i < group.count; ++i) {
        Reader reader(host, group.path[i], group.channel[i]);
        if (reader.openResult != 0) continue;
        host.GetFileInfo(reader.Handle(), &infos.emplace_back());
    }
    return GroupDurationMs(infos);
}

// The times of the first and the last picture the files of a group deliver,
// each file read on its channel from its beginning: what the group spans.
struct PictureSpan
{
    int64_t first = 0;
    int64_t last = 0;
};

inline std::optional<PictureSpan> GroupPictureSpan(PluginHost& host, const _tagRecGroup& group)
{
    std::optional<PictureSpan> span;
    for (int i = 0; i < group.count; ++i) {
        Reader reader(host, group.path[i], group.channel[i]);
        if (reader.openResult != 0) continue;
        host.SeekBegin(reader.Handle());
        for (const Frame& frame : ReadAll(host, reader.Handle())) {
            if (frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) continue;
            if (!span) span = PictureSpan{frame.pts, frame.pts};
            span->first = std::min(span->first, frame.pts);
            span->last = std::max(span->last, frame.pts);
        }
    }
    return span;
}

// What a family's picture times count: microseconds of the recorder's
// clock from 1970, of its day, or from the recording's first picture.
enum class PictureClock
{
    Calendar,
    DayTime,
    FromStart,
};

// Expects a listed group to run from its first picture (its start the
// second of that picture, where the times tell it) to its last, as its
// files open.
inline void ExpectListedAsItsPictures(PluginHost& host, const _tagRecGroup& group,
                                      PictureClock clock = PictureClock::Calendar)
{
    const std::optional<PictureSpan> span = GroupPictureSpan(host, group);
    ASSERT_TRUE(span) << "pictures read";
    EXPECT_EQ(group.durationMs, (span->last - span->first) / 1000) << "to the last picture";
    EXPECT_EQ(group.durationMs, OpenedGroupDurationMs(host, group)) << "as long as it opens";
    if (clock == PictureClock::FromStart) return;
    const time_t seconds = static_cast<time_t>(span->first / 1000000);
    tm first{};
    gmtime_r(&seconds, &first);
    std::vector<int> listed{group.start.wHour, group.start.wMinute, group.start.wSecond};
    std::vector<int> shown{first.tm_hour, first.tm_min, first.tm_sec};
    if (clock == PictureClock::Calendar) {
        listed.insert(listed.begin(), {group.start.wYear, group.start.wMonth, group.start.wDay});
        shown.insert(shown.begin(), {first.tm_year + 1900, first.tm_mon + 1, first.tm_mday});
    }
    EXPECT_EQ(listed, shown) << "from the first picture";
}

// The damaged ranges of `path` among the problems, each once.
inline std::vector<ReadProblem> DamagedRanges(const std::vector<ReadProblem>& problems,
                                              const std::string& path)
{
    std::vector<ReadProblem> ranges;
    std::set<int64_t> seen;
    for (const ReadProblem& problem : problems) {
        if (problem.kind == ReadProblemKind::Damaged && problem.path == path &&
            seen.insert(problem.offset).second)
            ranges.push_back(problem);
    }
    return ranges;
}

// The times of the pictures of a recording read whole whose bytes lie away
// from every range of its file that `touched` names: where each picture's
// last unit (its slice, behind the last start code; a reader may deliver the
// units before it behind start codes where the file stores lengths) stands
// in the file, searched in read order by its first bytes, with room for the
// heads and records around the picture's bytes.
inline std::set<int64_t> SparedPictures(const ReadThrough& whole,
                                        const std::vector<std::pair<size_t, size_t>>& touched)
{
    constexpr size_t kAround = 2048;
    constexpr size_t kSearched = 256; // a frame joined from pieces is whole this far
    constexpr uint8_t kStartCode[] = {0, 0, 1};
    std::set<int64_t> spared;
    size_t from = 0;
    for (const Frame& frame : whole.frames) {
        if ((frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) || frame.data.empty())
            continue;
        auto unit = std::find_end(frame.data.begin(), frame.data.end(), std::begin(kStartCode), std::end(kStartCode));
        unit = unit == frame.data.end() ? frame.data.begin() : unit + 3;
        const auto unitAt = static_cast<size_t>(unit - frame.data.begin());
        const std::string first(unit, unit + static_cast<std::ptrdiff_t>(std::min<size_t>(frame.data.end() - unit,
                                                                                              kSearched)));
        const size_t found = first.empty() ? std::string::npos : whole.bytes.find(first, from);
        if (found == std::string::npos) continue;
        from = found + first.size();
        const size_t at = found > unitAt ? found - unitAt : 0;
        const size_t begin = at > kAround ? at - kAround : 0;
        const size_t end = at + frame.data.size() + kAround;
        if (std::none_of(touched.begin(), touched.end(),
                         [&](const auto& range) { return range.first < end && begin <= range.second; }))
            spared.insert(frame.pts);
    }
    return spared;
}

// Expects of the damaged copy `path` (read on `channel`, listed by a search
// of `folder`) what every reader owes: `whole` is the intact recording read
// the same way.
inline void ExpectDamageHandled(PluginHost& host, const std::string& folder, const std::string& path,
                                int channel, const testsupport::Damage& damage, const ReadThrough& whole)
{
    using Kind = testsupport::Damage::Kind;
    const std::string before = testsupport::ReadFile(path);
    const Listed listed = SearchFor(host, folder, path);
    const ReadThrough read = ReadThroughTwice(host, path, channel);
    EXPECT_EQ(testsupport::ReadFile(path), before) << "the recording's bytes stay";
    ASSERT_EQ(read.openResult, 0);
    ASSERT_TRUE(listed.group) << "listed";
    EXPECT_EQ(listed.group->durationMs, OpenedGroupDurationMs(host, *listed.group)) << "as long as it opens";

    // Reported, each range once by the reader however often it passes it.
    std::vector<ReadProblem> problems = listed.problems;
    problems.insert(problems.end(), read.problems.begin(), read.problems.end());
    const std::vector<ReadProblem> ranges = DamagedRanges(problems, path);
    EXPECT_FALSE(ranges.empty()) << "reported";
    EXPECT_EQ(DamagedRanges(read.problems, path).size(),
              static_cast<size_t>(std::count_if(read.problems.begin(), read.problems.end(),
                                                [&](const ReadProblem& p) {
                                                    return p.kind == ReadProblemKind::Damaged &&
                                                           p.path == path;
                                                })))
        << "once each";
    const auto cuts = std::count_if(ranges.begin(), ranges.end(), [](const ReadProblem& p) {
        return p.reason.code == ReasonCode::CutShort;
    });
    EXPECT_EQ(cuts, damage.kind == Kind::Cut ? 1 : 0) << "a cut is told as one";
    for (const ReadProblem& range : ranges) {
        if (range.reason.code == ReasonCode::CutShort) {
            EXPECT_EQ(range.reason.Figure(0, -1), read.info.durationMs) << "with the pictures that remain";
        }
    }

    // Read past the damage to the real end: the last picture's.
    ASSERT_TRUE(read.lastVideoPts);
    EXPECT_LE(*read.lastVideoPts, int64_t{read.info.endPts});
    EXPECT_GE(*read.lastVideoPts, int64_t{read.info.endPts} - kPictureMicros)
        << "the length is the pictures'";
    if (damage.kind == Kind::Cut) {
        EXPECT_LT(read.info.durationMs, whole.info.durationMs);
    } else {
        // To the recording's end; damage that took its first pictures
        // makes it begin later.
        EXPECT_EQ(int64_t{read.info.endPts}, int64_t{whole.info.endPts});
        EXPECT_EQ(read.lastVideoPts, whole.lastVideoPts) << "read to the end";
    }
    if (damage.kind == Kind::OutOfPlace) {
        // In time's order, without the frames out of place jumping ahead of
        // those that follow; every picture the damage left alone is there.
        EXPECT_TRUE(std::is_sorted(read.videoPts.begin(), read.videoPts.end())) << "in time's order";
        const std::set<int64_t> delivered(read.videoPts.begin(), read.videoPts.end());
        const std::set<int64_t> spared = SparedPictures(whole, damage.touched);
        EXPECT_GE(spared.size(), whole.videoPts.size() / 2);
        EXPECT_TRUE(std::includes(delivered.begin(), delivered.end(), spared.begin(), spared.end()))
            << "every picture the damage left alone";
    }
}

// Damages copies of the folder `demo` that holds the intact recording
// `file` (read on `channel`), one copy for each damage, and expects of each
// damaged copy what ExpectDamageHandled says, searching the copy's folder.
inline void ExpectDamagedCopiesHandled(PluginHost& host, const std::filesystem::path& demo,
                                       const std::filesystem::path& file, int channel,
                                       const std::vector<testsupport::Damage>& damages)
{
    const ReadThrough whole = ReadThroughTwice(host, file.string(), channel);
    for (const ReadProblem& problem : whole.problems)
        ADD_FAILURE() << DescribeReadProblem(problem);
    testsupport::TempDir copies;
    for (size_t i = 0; i < damages.size(); ++i) {
        SCOPED_TRACE(damages[i].name);
        const std::filesystem::path copy =
            testsupport::DamagedCopy(demo, copies.Path() / std::to_string(i), file, damages[i]);
        ExpectDamageHandled(host, copy.parent_path().string() + "/", copy.string(), channel, damages[i],
                            whole);
    }
}

} // namespace plugintest
