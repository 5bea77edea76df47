#pragma once

// When a track's samples are shown, beside when they are decoded: the
// composition offsets of its 'ctts' table (pictures stored ahead of the
// ones shown before them, as B pictures make them) and the start of its
// edit list (the first edit that shows media, less the empty edits in front
// of it), read from the file's boxes. Presentation time = decode time (from
// the track's first sample) + Offset(sample), in the track's time units, as
// players present the track. A track without these boxes is shown at its
// decode times. Damaged boxes count as absent; every count is held to the
// bytes its box holds and to the track's samples.

#include <cstdint>
#include <vector>

class CMp4TrackTimes
{
public:
    CMp4TrackTimes() = default;

    // Of the track `trackId` ('tkhd') of the file's movie box, whose track
    // has `samples` samples.
    static CMp4TrackTimes Read(int fd, int64_t fileSize, int64_t trackId, uint32_t samples);

    int64_t Offset(uint32_t sample) const;
    // Whether any sample is shown at another time than it is decoded.
    bool Reordered() const { return m_runs.size() > 1 || (!m_runs.empty() && m_runs.front().offset != 0); }

private:
    struct Run
    {
        uint32_t first; // sample
        int32_t offset; // composition offset
    };

    void ReadCompositionOffsets(int fd, int64_t body, int64_t end, uint32_t samples);
    void ReadEdits(int fd, int64_t body, int64_t end, int64_t movieScale, int64_t mediaScale);

    std::vector<Run> m_runs; // by first sample; none: 0 for every sample
    int64_t m_editStart = 0; // media time shown at the track's start, in its units
};
