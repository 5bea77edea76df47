#pragma once

// When a track's samples are shown, beside when they are decoded, and which
// part of its media the movie shows, read from the file's boxes: the
// composition offsets (pictures stored ahead of the ones shown before them,
// as B pictures make them) of the track's 'ctts' table and of the run boxes
// ('trun') of the fragments that follow the movie box, and the track's edit
// list: where the first edit that shows media starts in the media, after
// the empty edits in front of it, and how long the edits show it.
//
// The track's timeline, as players present it: a sample is decoded at its
// decode time (from the track's first sample) - Start(), and shown at that
// time + Offset(sample); the movie shows the track from 0 (what lies before
// is there for decoding only) to End(). A track without these boxes is
// shown at its decode times, from its first sample to its last. Damaged
// boxes count as absent; every count is held to the bytes its box holds and
// to the track's samples.

#include "Mp4Boxes.h"

#include <cstdint>
#include <optional>
#include <vector>

class CMp4TrackTimes
{
public:
    CMp4TrackTimes() = default;

    // Of the track `trackId` ('tkhd') of the file's movie box, whose track
    // has `samples` samples (with those of the fragments behind the box).
    static CMp4TrackTimes Read(int fd, int64_t fileSize, const Mp4Box& movie, int64_t trackId, uint32_t samples);

    // A stretch of the media shown from `at` on the timeline, in the
    // track's units: from the media time `media` for `length` (none: to the
    // media's end, the last edit's only).
    struct Edit
    {
        int64_t at = 0;
        int64_t media = 0;
        std::optional<int64_t> length;
    };

    // The composition offset of the sample, in the track's units.
    int64_t Offset(uint32_t sample) const;
    // The edits that show media, in the order of the timeline, edits that
    // follow on in the media joined; at least one (without an edit list, the
    // media from its start at 0).
    const std::vector<Edit>& Edits() const { return m_edits; }
    // Where on the timeline the media the last edit shows ends; none when it
    // does not say (no edit list, an edit of no length).
    std::optional<int64_t> End() const;
    // Whether every sample of the track lies in the fragments behind the
    // movie box.
    bool InFragments() const { return m_inFragments; }
    // The decode time of the track's first sample in its media: the first
    // fragment's 'tfdt' for a track in fragments (0 without one), else 0.
    int64_t FirstDecodeTime() const { return m_firstDecodeTime; }

private:
    struct Run
    {
        uint32_t first; // sample
        int32_t offset; // composition offset
    };

    void AddOffset(uint32_t sample, int32_t offset);
    void ReadCompositionOffsets(int fd, int64_t body, int64_t end, uint32_t samples);
    // The run boxes of the track's fragments, for the samples from `first`
    // on; false when they do not account for exactly the track's samples.
    bool ReadFragments(int fd, int64_t from, int64_t fileSize, int64_t trackId, uint32_t first, uint32_t samples);
    void ReadEdits(int fd, int64_t body, int64_t end, int64_t movieScale, int64_t mediaScale);

    std::vector<Run> m_runs; // by first sample; none: 0 for every sample
    std::vector<Edit> m_edits = {Edit{}};
    bool m_inFragments = false;
    int64_t m_firstDecodeTime = 0;
};
