#pragma once

// The day axis of the curve windows: twelve zoom levels from ten seconds to
// the whole day, the visible range [begin, end] in seconds of the day, the
// cursor second, and the mapping between seconds and the pixels of the axis
// rectangle. Draw paints the axis (base line, major and minor ticks, "hh:mm"
// labels) into a band of a device context.
//
// Every range the scale holds lies inside [0, 86400] and spans exactly its
// level's span (SetRange, the zooms and the scrolls keep both).
//
// Thread: the user-interface thread (the window that owns it).

#include "DC.h"
#include "Geometry.h"

#include <QString>

#include <vector>

class CDrawTimeScale
{
public:
    struct Level
    {
        int span;           // seconds shown
        int majorTicks;     // labelled ticks across the span
        int minorDivisions; // minor divisions per major tick
        const char* label;  // "10S" ... "24H"
    };
    static constexpr int kLevelCount = 12;
    static const Level& LevelAt(int level); // 0..11; others clamp
    // The finest level whose span covers the span.
    static int LevelForSpan(double span);

    CDrawTimeScale() = default;
    virtual ~CDrawTimeScale() = default;

    // Ignored unless 0 <= begin < end <= 86400: the level whose span covers
    // end - begin, shown from begin (or ending at 86400 when it would pass
    // the day's end).
    void SetRange(double begin, double end);
    // One level finer or coarser around the cursor second (ApplyLevel);
    // nothing at the finest or coarsest level.
    void ZoomIn();
    void ZoomOut();
    // The level's span centred on the cursor second when it lies in the
    // range (from 0 when the cursor is within half a span of the day's
    // start), else on the middle of the range; held inside the day.
    void ApplyLevel(int level);
    // Moves the range by delta seconds, held inside the day.
    void Scroll(int delta);
    // Moves the range so that it ends at the second.
    void ScrollToEnd(int second);

    // The axis rectangle the mapping uses (Draw sets it from its band).
    void SetAxisRect(const RECT& rect) { m_axis = rect; }
    const mfcx::Rect& GetAxisRect() const { return m_axis; }
    // The second at pixel x; 0 for an empty axis rectangle.
    double XToTime(int x) const;
    // The cursor second becomes the (truncated) second at the point's x.
    void SetCurrentFromPoint(POINT point);
    // The pixel of the cursor second; 0 for an empty rectangle or range.
    int CursorToX() const;

    double GetBegin() const { return m_begin; }
    double GetEnd() const { return m_end; }
    int GetLevel() const { return m_level; }
    int GetCursor() const { return m_cursor; }
    void SetCursor(int second) { m_cursor = second; }
    // The level's span / 86400.
    double GetSpanRatio() const;
    QString GetLevelLabel() const;
    // "hh:mm:ss" of the cursor second.
    QString FormatCursor() const;

    // The axis into the band: pen 0x7B7B7B, "hh:mm" labels in the interface
    // font of 14 pixels. The band's last column is left out, so that the
    // axis ends where the body's right frame line begins. A label that would
    // reach into the columns of keepClear (the cursor's time text) is left
    // out whole rather than shown cut.
    void Draw(mfcx::DC& dc, const RECT& band, const mfcx::Rect& keepClear = {});
    // The labels the last Draw placed, left to right: the begin's left of
    // the axis where no tick stands at its start, the ticks' that keep
    // apart, and the end's where the last tick label leaves room before the
    // axis end (it takes the place of tick labels it would run into).
    struct Label
    {
        QString text;
        mfcx::Rect place;
    };
    const std::vector<Label>& GetLabels() const { return m_labels; }

private:
    void Store(double begin, double end);

    int m_level = kLevelCount - 1;
    int m_cursor = 0;
    double m_begin = 0;
    double m_end = 86400;
    mfcx::Rect m_axis;
    std::vector<Label> m_labels;
};

// "hh:mm" of int(second + 0.5), or "hh:mm:ss" withSeconds; hours run on past
// 24 (86400 gives "24:00").
QString FormatAxisLabel(double second, bool withSeconds = false);
