#pragma once

// The common window of every time-axis display (speed, I/O lanes, G-sensor,
// recording strip, multi-series page): the day axis with its zoom levels, a
// picture slider below that moves the visible part of the day, an optional
// vertical slider that scrolls rows, a cursor marker with a time text that
// follows clicks and drags in the plot, and a zoom label shown for half a
// second after each wheel step. A derived window draws only its content
// into the body for the visible range and answers a few notifications
// (the protected virtuals).
//
// Geometry is the pure LayoutCurveWindow; PaintWindow draws the whole
// window into any device context from the window's state alone, so a
// window renders the same offscreen as on screen.
//
// Thread: the user-interface thread.

#include "DrawTimeScale.h"
#include "Wnd.h"
#include "WndPickerSlider.h"
#include "WndSliderEx.h"

#include <QString>

class CImgBase;

// The rectangles of a curve window (client coordinates).
struct CurveLayout
{
    mfcx::Rect plotArea;   // everything left of the right margin, above the time slider
    mfcx::Rect plot;       // P: labels to its left, cursor and axis at its top
    mfcx::Rect cursorText; // the row of the cursor's time text
    mfcx::Rect axisBand;
    mfcx::Rect topBand;
    mfcx::Rect body; // the curves themselves
    mfcx::Rect zoomLabel;
    mfcx::Rect timeSliderArea;
    mfcx::Rect timeSlider; // where the time slider lies; empty when hidden
    mfcx::Rect rowSlider;  // where the row slider lies; empty when hidden
};

// The layout of a client rectangle: labelWidth pixels of labels left of
// the plot, textHeight the height of one line of the interface font (at
// least 14), a 12-pixel band for each visible slider.
CurveLayout LayoutCurveWindow(const mfcx::Rect& client, int labelWidth, int textHeight, bool timeSlider,
                              bool rowSlider);

class CWndCurveBase : public mfcx::Wnd
{
public:
    static constexpr UINT kTimeSliderId = 2012;
    static constexpr UINT kRowSliderId = 2013;
    static constexpr UINT kZoomLabelTimer = 1234;
    static constexpr UINT kZoomLabelMs = 500;

    explicit CWndCurveBase(QWidget* parent = nullptr);
    ~CWndCurveBase() override;

    // The level whose span covers end - begin, shown from begin and held in
    // the day; the cursor, the time slider and SetTimeRange follow.
    void SetVisibleRange(double begin, double end);
    void ShowRowSlider(bool show);
    void SetLabelWidth(int width);
    int GetLabelWidth() const { return m_labelWidth; }
    // The cursor text formatted again for the cursor second.
    void RefreshCursorText();
    // The whole day in view, the cursor at its start and its text formatted
    // again (a window that forgot its recording).
    void ShowWholeDay();
    // Puts the cursor (the second the wheel zooms around) on the second.
    void SetCursorSecond(int second);
    // Repaints the plot area and top band, or the body (10 pixels more at
    // its bottom).
    void InvalidatePlot();
    void InvalidateBody();

    // The whole window as WM_PAINT draws it, into the DC over the client
    // rectangle.
    void PaintWindow(mfcx::DC& dc);

    const CDrawTimeScale& GetTimeScale() const { return m_scale; }
    const CurveLayout& GetLayout() const { return m_layout; }
    int GetCursorX() const { return m_cursorX; }
    const QString& GetCursorText() const { return m_cursorText; }
    bool IsZoomLabelVisible() const { return m_zoomLabelVisible != 0; }
    bool IsRowSliderShown() const { return m_rowSliderVisible != 0; }
    CWndSliderEx& GetTimeSlider() { return m_timeSlider; }
    CWndPickerSlider& GetRowSlider() { return m_rowSlider; }

protected:
    // The content of the visible range into the body. Base: a rounded
    // black frame.
    virtual void DrawCurve(mfcx::DC& dc, const mfcx::Rect& body, double begin, double end);
    // Told after every change of the visible range.
    virtual void SetTimeRange(double begin, double end);
    // The text shown at the cursor. Base: "hh:mm:ss" of the second.
    virtual QString FormatTimeText(double second, mfcx::Point point);
    // Base: white over the upper 40 %, a gradient to 0xE8E8E8 below.
    virtual void DrawBackground(mfcx::DC& dc, const mfcx::Rect& client);
    // A double click in the body at the cursor second.
    virtual void OnDblClkTime(double second, mfcx::Point point);
    // The row slider moved to the position.
    virtual void OnScrollRows(int pos);

    CDrawTimeScale& TimeScale() { return m_scale; }

    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnTimer(UINT id) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    bool OnMouseWheel(UINT flags, int delta, mfcx::Point point) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void Layout();
    void SetCursorX(int x);
    void InvalidateCursorText();
    void UpdateCursor();
    void ClickInPlot(mfcx::Point point);
    void SetCursorTextFor(mfcx::Point point);
    void ShowZoomLabel();
    void HideZoomLabel();
    void AfterRangeChange(bool fromSlider);
    void ScrollToSliderPos(int pos);

    CDrawTimeScale m_scale;
    CWndSliderEx m_timeSlider;
    CWndPickerSlider m_rowSlider;
    CurveLayout m_layout;
    mfcx::Rect m_cursorMark; // the marker picture's rectangle
    mfcx::Rect m_cursorTextRect; // where the cursor text is drawn, kept inside the client
    int m_cursorX = 0;
    int m_buttonDown = 0;
    int m_zoomLabelVisible = 0;
    CImgBase* m_cursorPicture = nullptr; // owned
    QString m_cursorText;
    int m_timeSliderVisible = 1;
    int m_rowSliderVisible = 0;
    int m_labelWidth = 50;
    int m_textHeight = 14;
};
