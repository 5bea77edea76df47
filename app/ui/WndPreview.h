#pragma once

// One cell of the preview pages: the picture of a recording group's first
// frame (a picture window) and under it the group's texts (alarm state,
// start, length and, with the ShowAlarmType setting, the alarm types),
// framed by a rounded border that turns blue while the cell is selected.
// Alarm recordings show their texts in red. Until the picture window shows
// a picture the whole cell stays white.
//
// Clicks reach the parent as WM_PREVIEW_CLICK (posted) with the action as
// wParam (1000 click, 1001 double click, 1034 right click on the picture)
// and the cell index as lParam; nothing is posted without a parent.
//
// Thread: the user-interface thread.

#include "Wnd.h"
#include "WndImg.h"

#include <QFont>
#include <QString>

struct _tagRecGroupItem;

class CWndPreview : public mfcx::Wnd
{
public:
    static constexpr UINT kPictureId = 1001;
    // The actions of WM_PREVIEW_CLICK.
    static constexpr WPARAM kClick = 1000;
    static constexpr WPARAM kDblClick = 1001;
    static constexpr WPARAM kRightClick = 1034;

    explicit CWndPreview(QWidget* parent = nullptr);

    void SetCellIndex(int index) { m_cellIndex = index; }
    int GetCellIndex() const { return m_cellIndex; }
    // The index of the shown group in the group list; -1 for none.
    void SetGroupIndex(int index) { m_groupIndex = index; }
    int GetGroupIndex() const { return m_groupIndex; }
    // The cell is the chosen one; the mark shows while it holds a group.
    void SetSelected(int selected);
    int IsSelected() const { return m_selected; }

    // The picture window shows the file (see CWndImg::LoadImage).
    bool LoadImage(const char* path);
    // The picture window shows nothing.
    void ClearImage();
    bool HasPicture() const;
    HWND GetImageHwnd() const { return m_picture.GetSafeHwnd(); }
    CWndImg& GetPicture() { return m_picture; }

    // The group's texts; null empties them (and the damage and cut marks).
    void SetGroup(const _tagRecGroupItem* group);
    bool IsAlarm() const { return m_alarm != 0; }
    // Marks the group as holding damage that playing passed over, or a
    // file cut short: its state line says so.
    void SetReadMarks(bool damaged, bool cut);
    bool IsDamaged() const { return m_damaged; }
    bool IsCut() const { return m_cut; }
    // The texts of the lines (label, ":" and value), three or four by the
    // ShowAlarmType setting.
    QStringList LineTexts() const;
    // The lines as the cell draws them in its width: the start time, which
    // tells the groups apart, gives up its date, then its label, rather
    // than be cut; another line too long is cut with an ellipsis.
    QStringList ShownLines() const;

    // Where the parts of a cell go in its client rectangle: the border's
    // top 70 %, the picture inside it, the texts below; the border gives up
    // height where the texts need more (textHeight) in a low cell.
    struct Layout
    {
        mfcx::Rect border;
        mfcx::Rect picture;
        mfcx::Rect text;
    };
    static Layout LayoutFor(const mfcx::Rect& client, int textHeight = 0);

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void NotifyParent(WPARAM action);
    void DrawTexts(mfcx::DC& dc);
    // The tip tells the whole lines while one of them is cut short.
    void UpdateTip();
    bool ShowsSelected() const { return m_selected != 0 && m_hasGroup; }

    CWndImg m_picture{this};
    Layout m_layout;
    int m_cellIndex = 0;
    int m_selected = 0;
    int m_fontHeight = 12;
    QFont m_font;
    QString m_alarmState;
    QString m_startTime;
    QString m_length;
    QString m_alarmTypes;
    int m_groupIndex = -1;
    bool m_hasGroup = false; // SetGroup was given one
    int m_alarm = 0;
    bool m_damaged = false;
    bool m_cut = false;
};
