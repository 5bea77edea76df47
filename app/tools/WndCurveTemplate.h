#pragma once

// The fourth page of the curve panel: eight value series of fixed scales
// (the vehicle values the curve tree names: gear, temperatures, voltage,
// oil pressure, load, fuel, engine speed, mileage) and an event view that
// marks the found events of the playing recording's day. The curve tree
// chooses what the page shows by a mode number: 2000 and 2001 the event
// view, 2004, 3001 (also 2005), 3002 and 4001..4005 one series each; any
// other mode leaves the body empty.
//
// No recording format carries these vehicle values yet, so the series hold
// no points: each series page shows its grid and scale, and stays empty
// until a source of real values exists.
//
// How the program feeds it, on the user-interface thread: SetEventList
// after every search, SetFileInfo when a group starts playing (its date
// becomes the event view's day), SetMode from the curve tree.
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "DrawCurve.h"
#include "RecEvent.h"
#include "WndCurveBase.h"

#include <array>
#include <vector>

class CImgBase;

class CWndCurveTemplate : public CWndCurveBase
{
public:
    static constexpr int kSeriesCount = 8;
    static constexpr int kEventMode = 2001;

    explicit CWndCurveTemplate(QWidget* parent = nullptr);

    void SetFileInfo(const _tagRecFileInfo* info);
    // No recording: no day for the event view.
    void ClearRecording();
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetEventList(const std::vector<_tagRecEvent>& events);
    const std::vector<_tagRecEvent>& GetEventList() const { return m_events; }

    // The series a mode shows, or -1 (the event view or nothing).
    static int SeriesForMode(int mode);
    const CDrawCurve& GetSeries(int i) const { return m_series[static_cast<size_t>(i)]; }
    // The day the event view marks (year 0 until a recording is given).
    int GetEventYear() const { return m_eventYear; }

protected:
    int OnCreate() override;
    void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end) override;

private:
    void DrawEvents(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end);

    int m_eventYear = 0;
    int m_eventMonth = 0;
    int m_eventDay = 0;
    int m_mode = kEventMode;
    std::vector<_tagRecEvent> m_events;
    std::array<CDrawCurve, kSeriesCount> m_series;
    CImgBase* m_eventPicture = nullptr; // the image cache's
};
