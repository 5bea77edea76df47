/*
 * Builds the curve tree's groups from a fixed table, leaving out what the setting shields, lays
 * them out as equal-height rows, paints them, and turns clicks into selection changes that are
 * passed to the owning curve dialog. Build fills m_groups and resets the selection. LayoutItems
 * gives each visible row its rectangle, and HitTest, Click and DrawItem all rely on those
 * rectangles, so LayoutItems must run after every change to the groups or to an open flag.
 * ActionFor maps an item id to the owner's window and mode, and TellOwner applies it for the
 * current selection.
 */
#include "WndTree.h"

#include "BindImage.h"
#include "DlgCurve.h"
#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "Setting.h"
#include "SkinNames.h"
#include "TimeHelpers.h"
#include "WndCurveTemplate.h"

namespace {

// One row of the fixed content table: the group it belongs to, the language string for its text,
// and the item id that ActionFor maps to an action.
struct Entry
{
    int group;
    int textId; // 0: the literal "IO"
    int id;
};

// The groups and their items; the first item of each group is its header.
constexpr Entry kContent[] = {
    {0, 10319, 1000}, {0, 10318, 2002}, {0, 10316, 2003}, {0, 10317, 2004}, {0, 0, 2005}, {0, 10322, 2001},
    {1, 10320, 1001}, {1, 10323, 3001}, {1, 10324, 3002},
    {2, 10321, 1002}, {2, 10325, 4001}, {2, 10326, 4002}, {2, 10327, 4003}, {2, 10328, 4004}, {2, 10329, 4005},
};
// Must match the group numbers used in kContent; Build scans the whole table once for each group
// index below this count.
constexpr int kGroupCount = 3;

constexpr COLORREF kTextColour = RGB(0x3A, 0x42, 0x4B);
constexpr COLORREF kHoverColour = RGB(0x1A, 0x6F, 0xD6);
// The lower end of the vertical gradient that OnPaint draws below the first 20 pixels.
constexpr COLORREF kBackgroundLow = RGB(232, 232, 232);

// Indexes into m_pictures, in the order in which OnCreate loads the skin names.
enum Picture
{
    kOpen,
    kClosed,
    kBandLeft,
    kBandMiddle,
    kBandRight,
};

// Draws the whole picture scaled into target. A missing picture, one with no content, or an empty
// target draws nothing, so a failed load just leaves that part blank.
void Stretch(mfcx::DC& dc, CImgBase* picture, const mfcx::Rect& target)
{
    if (picture == nullptr || picture->HasPic() == 0 || target.IsEmpty()) return;
    const QImage& image = *picture->GetImage();
    dc.StretchImage(target, image, mfcx::Rect(0, 0, image.width(), image.height()));
}

} // namespace

// Returns {window, mode}. Ids 2002, 2005 and 2003 show windows 0, 1 and 2 with no mode. The other
// curve ids show window 3 with the id itself as the mode. Headers and unknown ids give the default
// {-1, 0}, for which TellOwner does nothing.
CWndTree::Action CWndTree::ActionFor(int id)
{
    switch (id) {
    case 2002:
        return {0, 0};
    case 2005:
        return {1, 0};
    case 2003:
        return {2, 0};
    case 2001:
    case 2004:
    case 3001:
    case 3002:
    case 4001:
    case 4002:
    case 4003:
    case 4004:
    case 4005:
        return {3, id};
    default:
        return {};
    }
}

CWndTree::CWndTree(QWidget* parent) : mfcx::Wnd(parent) {}

int CWndTree::OnCreate()
{
    if (mfcx::Wnd::OnCreate() == -1) return -1;
    const std::string theme = CSetting::GetInstance()->GetThemePath();
    const char* names[] = {SkinNames::kTreeSel, SkinNames::kTreeNormal, SkinNames::kTreeItemBkLeft,
                           SkinNames::kTreeItemBkMid, SkinNames::kTreeItemBkRight};
    // The five names are in Picture order, so each Picture value indexes its own loaded picture.
    for (int i = 0; i < 5; ++i) m_pictures[i] = LoadImgByFileA((theme + names[i]).c_str(), 1);
    Build();
    LayoutItems();
    return 0;
}

void CWndTree::Build()
{
    CSetting* setting = CSetting::GetInstance();
    CLanguage* language = CLanguage::GetInstance();
    m_groups.clear();
    for (int g = 0; g < kGroupCount; ++g) {
        std::vector<Item> items;
        for (const Entry& entry : kContent) {
            // Items whose id the setting shields are skipped.
            if (entry.group != g || setting->IsShielded(entry.id)) continue;
            Item item;
            item.text = entry.textId == 0 ? QStringLiteral("IO") : language->GetString(static_cast<LangId>(entry.textId));
            item.id = entry.id;
            items.push_back(item);
        }
        // A group is kept only if it has a header and at least one item. For example, if both 3001
        // and 3002 are shielded, group 1 has size 1 and is dropped, so an index into m_groups can
        // differ from the table's group number.
        if (items.size() > 1) m_groups.push_back(std::move(items));
    }
    // With no group left there is nothing to select, and the selection becomes (-1, -1).
    if (m_groups.empty()) {
        m_selection = Position{};
        return;
    }
    // The first kept group starts open with its first item, position (0, 1), selected. Every other
    // header keeps open = 0 from a fresh Item.
    m_groups.front().front().open = 1;
    m_selection = Position{0, 1};
}

int CWndTree::RowHeight(int clientHeight)
{
    // Example: a client height of 120 gives 15-pixel rows, so eight rows fill it. Any height above
    // 160 gives 20.
    return clientHeight > 160 ? 20 : clientHeight / 8;
}

void CWndTree::LayoutItems()
{
    const mfcx::Rect client = GetClientRect();
    const int h = RowHeight(client.Height());
    // Rows stack from the top with no gap: each header, then its items only while the header is
    // open. Items of a closed group get an empty rectangle, which HitTest and OnPaint skip.
    int y = client.top;
    for (std::vector<Item>& group : m_groups) {
        group.front().rect = mfcx::Rect(client.left, y, client.right, y + h);
        y += h;
        const bool open = group.front().open != 0;
        for (size_t j = 1; j < group.size(); ++j) {
            if (open) {
                group[j].rect = mfcx::Rect(client.left, y, client.right, y + h);
                y += h;
            } else {
                group[j].rect = mfcx::Rect();
            }
        }
    }
}

void CWndTree::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    LayoutItems();
}

const CWndTree::Item* CWndTree::ItemAt(Position at) const
{
    // Gives null for any position outside m_groups, including the default (-1, -1).
    if (at.group < 0 || at.group >= static_cast<int>(m_groups.size())) return nullptr;
    const std::vector<Item>& group = m_groups[static_cast<size_t>(at.group)];
    if (at.item < 0 || at.item >= static_cast<int>(group.size())) return nullptr;
    return &group[static_cast<size_t>(at.item)];
}

CWndTree::Position CWndTree::HitTest(mfcx::Point point) const
{
    for (size_t g = 0; g < m_groups.size(); ++g)
        for (size_t j = 0; j < m_groups[g].size(); ++j) {
            const mfcx::Rect& rect = m_groups[g][j].rect;
            if (!rect.IsEmpty() && rect.Contains(point)) return Position{static_cast<int>(g), static_cast<int>(j)};
        }
    return Position{};
}

void CWndTree::TellOwner() const
{
    const Item* item = ItemAt(m_selection);
    if (m_owner == nullptr || item == nullptr) return;
    const Action action = ActionFor(item->id);
    // A mode of 0 leaves the template's mode alone, and a window of -1 shows nothing, so selecting
    // a header changes nothing in the owner.
    if (action.mode != 0) m_owner->GetCurveTemplate().SetMode(action.mode);
    if (action.window >= 0) m_owner->ShowCurveWnd(action.window);
}

void CWndTree::Click(mfcx::Point point)
{
    const Position hit = HitTest(point);
    if (hit.group < 0) return;
    std::vector<Item>& group = m_groups[static_cast<size_t>(hit.group)];
    // Any clicked row, header or item, is selected and gets open set. On a header this opens its
    // group; on an item the flag does not affect layout.
    group[static_cast<size_t>(hit.item)].open = 1;
    const Position previous = m_selection;
    m_selection = hit;
    // Only a change of selection tells the owner. It also closes the previous group when that
    // group differs from the clicked one. ItemAt guards the case where the previous selection was
    // (-1, -1).
    if (previous != hit) {
        if (ItemAt(previous) != nullptr && previous.group != hit.group)
            m_groups[static_cast<size_t>(previous.group)].front().open = 0;
        TellOwner();
    }
    LayoutItems();
    Invalidate();
}

void CWndTree::Reload()
{
    // Build reopens the first group with (0, 1) selected. The remembered selection is restored
    // only if it differs from that and its group index still exists; then the first group is
    // closed and the remembered one opened. Indices are kept, not ids, so after a shield change
    // the selection may land on a different item.
    const Position remembered = m_selection;
    Build();
    if (remembered != Position{0, 1} && remembered.group >= 0 &&
        remembered.group < static_cast<int>(m_groups.size())) {
        m_groups.front().front().open = 0;
        std::vector<Item>& group = m_groups[static_cast<size_t>(remembered.group)];
        const bool itemExists = remembered.item >= 0 && remembered.item < static_cast<int>(group.size());
        // If the remembered item index no longer exists, the group's first item (1) is selected
        // instead.
        m_selection = Position{remembered.group, itemExists ? remembered.item : 1};
        group.front().open = 1;
        TellOwner();
    }
    // Hover is cleared because its indices may no longer point at the same row.
    m_hover = Position{};
    LayoutItems();
    Invalidate();
}

void CWndTree::OnMouseMove(UINT flags, mfcx::Point point)
{
    const Position hit = HitTest(point);
    if (hit != m_hover) {
        m_hover = hit;
        Invalidate();
    }
    mfcx::Wnd::OnMouseMove(flags, point);
}

void CWndTree::OnMouseLeave()
{
    if (m_hover == Position{}) return;
    m_hover = Position{};
    Invalidate();
}

void CWndTree::OnLButtonDown(UINT flags, mfcx::Point point)
{
    Click(point);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndTree::OnLButtonDblClk(UINT flags, mfcx::Point point)
{
    // A double click is handled as one more click. It hits the already selected row, so it only
    // lays out and repaints.
    Click(point);
    mfcx::Wnd::OnLButtonDblClk(flags, point);
}

void CWndTree::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (client.IsEmpty()) return;
    // The top 20 pixels are plain white. A vertical gradient from white down to kBackgroundLow
    // fills the rest.
    FillSolidRect(dc, mfcx::Rect(client.left, client.top, client.right, client.top + 20), RGB(255, 255, 255));
    GradientFillV(dc, mfcx::Rect(client.left, client.top + 20, client.right, client.bottom), RGB(255, 255, 255),
                  kBackgroundLow);
    dc.SetBkMode(mfcx::BkMode::Transparent);
    for (size_t g = 0; g < m_groups.size(); ++g)
        for (size_t j = 0; j < m_groups[g].size(); ++j)
            if (!m_groups[g][j].rect.IsEmpty())
                DrawItem(dc, Position{static_cast<int>(g), static_cast<int>(j)}, m_groups[g][j]);
}

void CWndTree::DrawItem(mfcx::DC& dc, Position at, const Item& item) const
{
    const mfcx::Rect& r = item.rect;
    if (at == m_selection) {
        // The selected row gets a three-part band: a 5-pixel left end, a 6-pixel right end, and
        // the middle stretched between them.
        Stretch(dc, m_pictures[kBandLeft], mfcx::Rect(r.left, r.top, r.left + 5, r.bottom));
        Stretch(dc, m_pictures[kBandRight], mfcx::Rect(r.right - 6, r.top, r.right, r.bottom));
        Stretch(dc, m_pictures[kBandMiddle], mfcx::Rect(r.left + 5, r.top, r.right - 6, r.bottom));
    }
    const bool header = at.item == 0;
    int textLeft = r.left + 20;
    if (header) {
        // A header draws a 10x10 open or closed marker, centred vertically and inset by k from the
        // left. Example: a 20-pixel row gives k = 5, a marker from (5, 5) to (15, 15) of the row,
        // and text starting 22 pixels in.
        const int k = (r.Height() - 10) / 2;
        Stretch(dc, m_pictures[item.open != 0 ? kOpen : kClosed],
                mfcx::Rect(r.left + k, r.top + k, r.left + k + 10, r.top + k + 10));
        textLeft = r.left + r.Height() + 2;
    }
    // Headers are drawn bold (weight 700) and items normal (400). The hovered row uses the hover
    // colour.
    dc.SelectFont(CreateUiFont(12, header ? 700 : 400));
    dc.SetTextColor(at == m_hover ? kHoverColour : kTextColour);
    dc.DrawText(item.text, mfcx::Rect(textLeft, r.top, r.right, r.bottom), mfcx::kTextSingleLine | mfcx::kTextVCenter);
}

QString FormatLogTime(const SYSTEMTIME* time)
{
    return time != nullptr ? FormatSystemTime(*time) : QString();
}
