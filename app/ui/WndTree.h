#pragma once

// The curve selection tree at the left of the curve panel: up to three
// groups (driving, environment, engine) of curve items, drawn by code, one
// group open at a time. Clicking an item selects it and tells the panel
// which curve window to show and, for the multi-series page, which mode to
// draw. Items hidden by the status-window setup ([STATUS] SHIELD) are left
// out, and a group left with no item is not shown.
//
// Thread: the user-interface thread.

#include "Geometry.h"
#include "Wnd.h"

#include <QString>

#include <vector>

class CDlgCurve;
class CImgBase;

class CWndTree : public mfcx::Wnd
{
public:
    struct Item
    {
        QString text;
        mfcx::Rect rect; // where it was last laid out; empty while its group is closed
        int id = 0;
        int open = 0; // on a group's header: the group is open
    };
    struct Position
    {
        int group = -1;
        int item = -1;
        friend bool operator==(const Position&, const Position&) = default;
    };
    // What selecting an item does: the curve window to show (-1 none) and
    // the multi-series page's mode (0 none).
    struct Action
    {
        int window = -1;
        int mode = 0;
        friend bool operator==(const Action&, const Action&) = default;
    };
    static Action ActionFor(int id);

    explicit CWndTree(QWidget* parent = nullptr);

    void SetOwner(CDlgCurve* owner) { m_owner = owner; }
    // Builds the items again and keeps the selection where it still exists
    // (the owner is told when it is not the first item).
    void Reload();

    const std::vector<std::vector<Item>>& GetGroups() const { return m_groups; }
    Position GetSelection() const { return m_selection; }
    Position GetHover() const { return m_hover; }
    // The item at the point (only items of open groups), or (-1, -1).
    Position HitTest(mfcx::Point point) const;
    // The row height for a client height: 20 above 160 pixels, else 1/8.
    static int RowHeight(int clientHeight);

protected:
    int OnCreate() override;
    void OnPaint(mfcx::DC& dc) override;
    void OnSize(int width, int height) override;
    void OnMouseMove(UINT flags, mfcx::Point point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;

private:
    void Build();
    void LayoutItems();
    void Click(mfcx::Point point);
    void TellOwner() const;
    void DrawItem(mfcx::DC& dc, Position at, const Item& item) const;
    const Item* ItemAt(Position at) const;

    std::vector<std::vector<Item>> m_groups; // item 0 of a group is its header
    Position m_selection;
    Position m_hover;
    CDlgCurve* m_owner = nullptr;
    CImgBase* m_pictures[5] = {}; // the image cache's: open, closed, band left, middle, right
};

// "yyyy-mm-dd hh:mm:ss" of the time; empty for null.
QString FormatLogTime(const SYSTEMTIME* time);
