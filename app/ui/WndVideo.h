#pragma once

// One of the sixteen channel panes of the video view: a rounded border, red
// while it is the active pane, around the overlay window (CWndView) into
// which the playback core draws channel i of the group being played. The
// pane keeps the overlay sized to the picture as the film mode setting says,
// zooms and pans its channel's picture, offers the pane's context menu, and
// tells its owner view of clicks.
//
// Thread: the user-interface thread.

#include "PaintCache.h"
#include "WndView.h"

#include <QCursor>
#include <QString>

#include <optional>
#include <vector>

class CDlgVideo;
class CQuendralDlg;
struct _tagRecGroupItem;

// One item of the pane's context menu; an id of 0 is a separator.
struct PaneMenuItem
{
    UINT id = 0;
    QString text;
    bool checked = false;
};

// What the context menu shows.
struct PaneMenuState
{
    bool open = false;      // a group is open
    int frameMode = 0;      // the player's clock direction
    int wndNum = 2;         // panes per row and column (1..4)
    int filmMode = 1;       // 0 picture ratio, 1 fill, 2 16:9, 3 4:3
    bool dxva2 = false;     // hardware decoding on: no mirror items
    bool mirrored = false;  // this pane's channel is mirrored
    bool allMirrored = false;
    bool showParamSetting = false;
    bool fullScreen = false;
    bool showBar = false;
    bool showMap = false;
    bool showCurve = false;
    // The active pane and the group being played, for the delete and copy
    // items (none without a group).
    int activeIndex = 0;
    const _tagRecGroupItem* group = nullptr;
};

class CWndVideo : public mfcx::Wnd
{
public:
    static constexpr UINT kViewId = 100;
    static constexpr int kMaxZoomStep = 8;
    // Menu commands of the pane.
    enum Command : UINT
    {
        kSplit1 = 32771,
        kSplit4 = 32772,
        kSplit9 = 32773,
        kSplit16 = 32860,
        kParamSetting = 32774,
        kFilmFill = 32778,
        kFilmRatio = 32779,
        kFilm16To9 = 32784,
        kFilm4To3 = 32785,
        kMirror = 32780,
        kMirrorAll = 32781,
        kFullScreen = 32783,
        kShowMap = 32818,
        kShowCurve = 32820,
        kShowBar = 32822,
        kStepFrame = 32825,
        kStepNextKeyFrame = 32826,
        kStepBackKeyFrame = 32828,
        kForward = 32833,
        kForwardFree = 32831,
        kBackward = 32832,
    };
    // Delete and copy of the file in slot i: 32789 + i and 32800 + i for
    // slots 0..7, as the main window's channel menu numbers them; slots
    // 8..15 have ranges of their own, so no slot's command is another
    // command of the menu.
    static UINT DeleteCommand(int slot);
    static UINT CopyCommand(int slot);
    // The slot of a delete or copy command, else -1.
    static int DeleteSlot(UINT command);
    static int CopySlot(UINT command);

    explicit CWndVideo(QWidget* parent = nullptr);

    void SetOwnerDlg(CDlgVideo* owner) { m_owner = owner; }
    CDlgVideo* GetOwnerDlg() const { return m_owner; }
    void SetMainWnd(CQuendralDlg* mainWnd) { m_mainWnd = mainWnd; }
    CQuendralDlg* GetMainWnd() const { return m_mainWnd; }
    CWndView& GetView() { return m_view; }

    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    int GetChannel() const { return m_channel; }
    void SetChannel(int channel) { m_channel = channel; }
    // The picture size the core reported for the channel (352 x 288 until
    // then).
    void SetPictureSize(int width, int height);
    int GetPictureWidth() const { return m_pictureWidth; }
    int GetPictureHeight() const { return m_pictureHeight; }

    // Places the overlay inside the pane as the film mode says.
    void FitVideo();
    // The digital zoom step 0..8 (100 % to 400 %), told to the core when it
    // changes and a group is open.
    void SetZoomLevel(int step);
    int GetZoomLevel() const { return m_zoomStep; }
    // Back to the whole picture without telling the core (the view clears
    // its panes).
    void ResetZoom();
    bool IsPanning() const { return m_panning; }

    // Mouse actions of the pane, shared with the overlay: points in pane
    // client coordinates.
    void LeftPress(mfcx::Point point);
    void MouseMove(mfcx::Point point);
    void EndPanning();
    void DoubleClick();
    void ContextMenu(mfcx::Point point);

    // The zoom factor in per cent of a step 0..8.
    static int ZoomFactor(int step);
    // The pane's cursor in the view's mouse mode: a magnifier with a plus
    // (1, zoom in) or a minus (2, zoom out), else the arrow.
    static QCursor MouseModeCursor(int mode);
    // Where the overlay goes in a pane of the client rectangle: R is the
    // client inset by one pixel, widened by the window offsets (left,
    // right, top, bottom, in picture pixels) when the core knows the
    // picture size; film mode 1 fills R, 0 keeps the stored picture's ratio
    // centred in R, any other mode as AspectRect. Nothing for an empty R
    // (except in mode 1).
    static std::optional<mfcx::Rect> FitRect(const mfcx::Rect& client, int filmMode, int pictureWidth,
                                             int pictureHeight, int coreWidth, int coreHeight,
                                             const int offsets[4]);
    static std::vector<PaneMenuItem> BuildMenu(const PaneMenuState& state);

protected:
    int OnCreate() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonUp(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    void OnRButtonDown(UINT flags, mfcx::Point point) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    bool OnCommand(UINT id, UINT code) override;
    void hideEvent(QHideEvent* event) override;

private:
    PaneMenuState MenuState() const;
    // The point in per mille of the pane's width and height.
    mfcx::Point PerMille(mfcx::Point point) const;

    CWndView m_view{this};
    CPaintCache m_face;
    bool m_selected = false;
    int m_channel = 0;
    CQuendralDlg* m_mainWnd = nullptr;
    CDlgVideo* m_owner = nullptr;
    int m_pictureWidth = 352;
    int m_pictureHeight = 288;
    int m_zoomStep = 0;
    bool m_panning = false;
};
