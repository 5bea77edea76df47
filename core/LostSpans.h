#pragma once

// What the damage a reader passes over costs the recording, in its own
// time: a reader reports the bytes it skipped (where and how many) while a
// read looks for the next valid frame, and the pictures lost lie between
// the last picture delivered before and the first one after. The damage a
// read reports (held from the listeners meanwhile, CReadProblemHold) waits
// for that next picture and is then told with the span (ReasonCode::
// PicturesLost, ms from the recording's begin) where more than a picture's
// time lies between the two; where it does not (bytes inserted between
// frames, data of another time passed over while the recording's own runs
// on), or where no picture came before it since the reading started
// afresh, it is told as the reader reported it. Where pictures were lost,
// those after them up to the next key frame refer to them and show nothing
// either: the span reaches that key frame. One reading thread at a time
// (the CAVFile's).

#include "AVFileContract.h"
#include "ReadProblems.h"

#include <cstdint>
#include <optional>
#include <vector>

class CLostSpans
{
public:
    CLostSpans() = default;
    // Tells what still waits.
    ~CLostSpans();
    CLostSpans(const CLostSpans&) = delete;
    CLostSpans& operator=(const CLostSpans&) = delete;

    // The recording's begin and end (its last picture) and frame rate
    // (0: 25), from its file information.
    void SetRecording(int64_t beginPts, int64_t endPts, int frameRate);
    bool Known() const { return m_known; }
    // After a read in file order: what the reader reported during it, and
    // the frame it delivered (null: the reading ended, and what waits lost
    // the pictures up to the recording's end).
    void Read(std::vector<ReadProblem> heard, const _tagFrameInfo* frame);
    // The reading starts afresh (a seek, a key-frame step, the begin):
    // what waits is told as reported, and no picture is known before what
    // comes next.
    void Restart();

private:
    // Whether pictures were lost between the last picture and `toPts`.
    bool Lost(int64_t toPts) const;
    // Tells what waits, with the span up to `toPts` where it lost pictures.
    void Tell(std::optional<int64_t> toPts);

    bool m_known = false;
    int64_t m_beginPts = 0;
    int64_t m_endPts = 0;
    int64_t m_frameMicros = 40000;
    std::optional<int64_t> m_lastPicture; // the latest picture delivered since the reading started
    std::vector<ReadProblem> m_waiting;   // damaged ranges passed since it, for the next picture
    bool m_lossFound = false;             // what waits lost pictures: it waits for the next key frame
};
