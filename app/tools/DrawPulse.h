#pragma once

// One on/off lane of the I/O window: samples (state, second of the day,
// extra value) in the order they were added, a run of equal samples in time
// order kept as its first and latest, drawn as a level high or low
// of the lane's middle, with the lane's name at its left.
//
// Seconds are signed: a sample left of the range (a frame before the
// recording's begin, or before midnight of a recording that crosses it) is
// passed over and the rest of the lane still draws.
//
// Drawing walks the samples of the range once and draws one segment per
// change of state, so a lane of a day of samples draws in the time of its
// changes.
//
// A level joins the samples of one stretch of play only: after BreakLine
// (a seek) the next sample starts a level of its own, so that time not
// played shows as a gap.
//
// Thread: the user-interface thread only.

#include "DC.h"

#include <QString>

#include <cstdint>
#include <vector>

class CDrawPulse
{
public:
    struct Sample
    {
        uint8_t state; // 0 low, 1 high
        int32_t second;
        int32_t value; // carried, not drawn
        bool startsLine = false; // not joined to the sample before
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    CDrawPulse() = default;
    virtual ~CDrawPulse() = default;

    // Ignored unless min < max.
    void SetRange(int32_t min, int32_t max);
    int32_t GetMin() const { return m_min; }
    int32_t GetMax() const { return m_max; }
    void SetName(const QString& name) { m_name = name; }
    const QString& GetName() const { return m_name; }
    // The room for the name left of the lane (46 pixels unless set); a
    // longer name ends in an ellipsis.
    void SetNameWidth(int width) { m_nameWidth = width; }

    void Add(const Sample& sample);
    // The next sample added starts a level of its own.
    void BreakLine() { m_breakNext = true; }
    void Clear();
    // Removes every sample whose second is greater; a run that went on past
    // the second ends there.
    void TruncateAfter(int32_t second);
    const std::vector<Sample>& GetSamples() const { return m_samples; }

    // The dotted middle line, the name, and the level of the samples in
    // [from, to] (-1: the lane's own min and max) with a dot on the last.
    // Nothing for an empty rectangle or range.
    void Draw(mfcx::DC& dc, int left, int top, int right, int bottom, int from, int to);

private:
    std::vector<Sample> m_samples;
    bool m_sorted = true; // every second is at least the previous one's
    bool m_breakNext = false;
    int32_t m_min = 0;
    int32_t m_max = 100;
    QString m_name;
    int m_nameWidth = 46;
};
