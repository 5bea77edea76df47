#pragma once

// The main window's panel in video mode: the video view, the curve panel
// below it, the band of the picker strip (the shown recording groups, one
// item each, captioned with the start time) with its show/hide button,
// and the container of the map at the right. The ShowMap and ShowCurve
// settings and the picker settings decide what is shown; in full screen
// the video view fills the panel alone. The panel also owns the capture
// popup.
//
// The panel observes the search session: the picker shows its shown groups
// (again after each change of them), the video view plays them with the
// session's plug-in, the curves take its I/O names and events. A new session
// ends what the panel showed of the one before: the group playing, its
// times on the control bar and its curves.
//
// A double click on a picker item asks the main window to play its group
// (WM_PLAY_GROUP with the group's index), a new selection shows its page of
// previews (WM_PICKER_SEL_CHANGED to the main window).
//
// Thread: the user-interface thread.

#include "CxTovinButton.h"
#include "Dialog.h"
#include "DlgCapture.h"
#include "DlgCurve.h"
#include "DlgVideo.h"
#include "WndFrame.h"
#include "WndPickerManager.h"

#include <string>

class CRecGroupList;
class CSearchSession;
class QHideEvent;

class CDlgPanelVideo : public mfcx::Dialog
{
public:
    static constexpr UINT kVideoViewId = 154;
    static constexpr UINT kCurvePanelId = 161;
    static constexpr UINT kMapFrameId = 403;
    static constexpr UINT kPickerId = 404;
    static constexpr UINT kPickerButtonId = 406;
    static constexpr int kMaxPickerItems = 200;
    static constexpr int kPlaceholderItems = 30;

    // What the layout depends on: [VIDEO] ShowMap and ShowCurve, [Picker]
    // HidePicker and ShowPicker.
    struct Options
    {
        bool showMap = true;
        bool showCurve = true;
        bool hidePicker = false;
        bool showPicker = true;
    };
    // The places of the panel's windows in its client rectangle. The curve
    // panel takes 30 % of the inner height, the picker band 120 pixels
    // (none with HidePicker), the video 60 % of the inner width beside the
    // map, or all the width the band leaves without the map.
    struct Layout
    {
        mfcx::Rect video;
        mfcx::Rect curve;
        mfcx::Rect pickerBand; // where the picker strip and its button lie
        mfcx::Rect picker;
        mfcx::Rect pickerButton;
        mfcx::Rect map;
    };
    static Layout LayoutFor(const mfcx::Rect& client, const Options& options);
    // The options as the settings store holds them (ShowPicker as kept by
    // the panel).
    Options CurrentOptions() const;

    explicit CDlgPanelVideo(QWidget* parent = nullptr);
    ~CDlgPanelVideo() override;

    // The session the panel shows (not owned; it outlives the panel), once
    // after the panel is created.
    void SetSession(CSearchSession* session);

    CDlgVideo& GetVideoView() { return m_video; }
    CDlgCurve& GetCurvePanel() { return m_curve; }
    CWndFrame& GetMapFrame() { return m_mapFrame; }
    CWndPickerManager& GetPickerWnd() { return m_picker; }
    CCxTovinButton& GetPickerButton() { return m_pickerButton; }

    // Full screen shows the video view alone; leaving it shows again what
    // the settings show.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    // Lays out again unless the panel is visible and the map and curves
    // are shown as ShowMap and ShowCurve say (after a settings change).
    void CheckLayout();
    // Shows or hides the picker strip and keeps the choice ([Picker]
    // ShowPicker). With the map shown only the map moves.
    void SetShowPicker(bool show);
    bool GetShowPicker() const { return m_showPicker; }
    // The groups the picker shows (not owned; the session's, which outlive
    // the panel); every change of them fills the picker again.
    void SetFileList(CRecGroupList* list);
    // Fills the picker with the first 200 groups of the list (nothing for
    // no list or an empty one): each item the group's preview picture and
    // start time, numbered by its index; they are drawn once the panel gets
    // WM_PANEL_VIDEO_PICKER_LOADED (posted once for the fills before it).
    void LoadPicker();
    // The picker shows no item.
    void ClearPicker();
    // The capture popup shows a picture just captured.
    void ShowCapture(const std::string& picture);
    CDlgCapture& GetCapturePopup() { return m_capture; }

protected:
    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Relayout();
    void SetPickerButtonImages();
    // The main window's map follows its container.
    void MoveMap();
    // The session's findings the panel's windows take.
    void ShowFindings();
    void DropLists();

    CDlgVideo m_video; // a child once created (a dialog made with a parent would be a window)
    CDlgCurve m_curve; // likewise
    CWndFrame m_mapFrame{this};
    CWndPickerManager m_picker{this};
    CDlgCapture m_capture; // a window of its own, made hidden
    bool m_fullScreen = false;
    bool m_showPicker = true;
    CRecGroupList* m_list = nullptr; // not owned
    int m_listListener = 0;
    bool m_pickerLoadPosted = false; // WM_PANEL_VIDEO_PICKER_LOADED is on its way
    CSearchSession* m_session = nullptr; // not owned
    int m_sessionListener = 0;
    CCxTovinButton m_pickerButton{this};
};
