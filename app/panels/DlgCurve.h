#pragma once

// The curve area of the video panel: the speed curve, the I/O lanes, the
// G-sensor curve and the multi-series page in one place, one of them
// visible, and the curve tree at the left from which the user picks the
// one to show. The main window feeds the curve windows through the
// accessors (each window's header says with what); the panel only shows
// them and lays them out.
//
// A child panel of the video panel: created with Create, Enter and Esc do
// nothing.
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"
#include "WndCurveTemplate.h"
#include "WndIO.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"
#include "WndTree.h"

class CDlgCurve : public mfcx::Dialog
{
public:
    static constexpr UINT kSensorButtonId = 1135;
    static constexpr UINT kSpeedButtonId = 1132;
    static constexpr UINT kIOButtonId = 1133;
    static constexpr UINT kSpeedId = 201;
    static constexpr UINT kIOId = 202;
    static constexpr UINT kSensorId = 203;
    static constexpr UINT kTemplateId = 204;
    static constexpr UINT kTreeId = 205;
    // Curve windows by index.
    enum CurveIndex
    {
        kSpeed = 0,
        kIO = 1,
        kSensor = 2,
        kTemplate = 3,
    };

    explicit CDlgCurve(QWidget* parent = nullptr);

    // Shows curve window i (0..3) and hides the other three.
    void ShowCurveWnd(int i);
    // The visible curve window's index; -1 before creation.
    int GetShownCurve() const;

    // Every curve forgets the recording it showed (a new search session).
    void ClearRecording();

    CWndSpeedCurve& GetSpeedCurve() { return m_speed; }
    CWndIO& GetIOCurve() { return m_io; }
    CWndSensor& GetSensorCurve() { return m_sensor; }
    CWndCurveTemplate& GetCurveTemplate() { return m_template; }
    CWndTree& GetTree() { return m_tree; }

    // The places of the curve windows and the tree in a client rectangle.
    struct Layout
    {
        mfcx::Rect curves;
        mfcx::Rect tree;
    };
    static Layout LayoutFor(const mfcx::Rect& client);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    bool OnCommand(UINT id, UINT code) override;

private:
    mfcx::WndCore* CurveAt(int i);

    CCxTovinButton m_sensorButton;
    CCxTovinButton m_speedButton;
    CCxTovinButton m_ioButton;
    CWndSpeedCurve m_speed;
    CWndIO m_io;
    CWndSensor m_sensor;
    CWndTree m_tree;
    CWndCurveTemplate m_template;
};
