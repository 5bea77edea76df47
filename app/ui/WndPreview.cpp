/*
 * Shows one preview cell: a child picture window above, and text lines built from a recording
 * group below. SetGroup turns the group's record into display strings. OnSize sizes the layout
 * from the line count times the font's line height and places the picture in it; other methods
 * repaint only the parts of that layout they change. The picture window's click notifications come
 * back as private messages, and they leave the cell, together with presses on the cell itself, as
 * WM_PREVIEW_CLICK posted to the parent.
 */
#include "WndPreview.h"

#include "GdiHelpers.h"
#include "Language.h"
#include "MemDCEx.h"
#include "ReadProblemText.h"
#include "RecGroupItem.h"
#include "Setting.h"
#include "TimeHelpers.h"
#include "WindowMessages.h"

#include <QFontMetrics>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSelectedBorder = RGB(0, 0, 255);
constexpr COLORREF kBorder = RGB(170, 170, 170);
constexpr COLORREF kSelectedText = RGB(200, 200, 255);
constexpr COLORREF kAlarmText = RGB(255, 0, 0);

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

} // namespace

CWndPreview::CWndPreview(QWidget* parent) : mfcx::Wnd(parent)
{
    // The font is built once, at height 12 and weight 400; the line layout in OnSize and the tip
    // measure with it.
    m_font = CreateUiFont(m_fontHeight, 400);
}

CWndPreview::Layout CWndPreview::LayoutFor(const mfcx::Rect& client, int textHeight)
{
    const int height = client.bottom - client.top;
    // For example, height 100 and textHeight 40 give clamp(60, 0, 70) = 60 for the border. With
    // textHeight 0 or 20 the result is capped at 70, which is 70 % of the height.
    const int a = std::clamp(height - textHeight, 0, static_cast<int>(height * 0.7));
    Layout layout;
    layout.border = mfcx::Rect(client.left, client.top, client.right, client.top + a);
    // The picture sits inside the border: 4 pixels in on the left and 2 on the other sides.
    layout.picture = mfcx::Rect(client.left + 4, client.top + 2, client.right - 2, client.top + a - 2);
    layout.text = mfcx::Rect(client.left, client.top + a, client.right, client.bottom);
    return layout;
}

int CWndPreview::OnCreate()
{
    if (!m_picture.Create(this, mfcx::Rect(), kPictureId)) return -1;
    m_picture.SetDblClickNotify(GetSafeHwnd(), WM_PREVIEW_PICTURE_DBLCLK);
    m_picture.SetClickNotify(GetSafeHwnd(), WM_PREVIEW_PICTURE_CLICK);
    m_picture.SetRClickNotify(GetSafeHwnd(), WM_PREVIEW_PICTURE_RCLICK);
    return 0;
}

void CWndPreview::OnDestroy()
{
    m_picture.Clear();
    mfcx::Wnd::OnDestroy();
}

void CWndPreview::OnSize(int width, int height)
{
    mfcx::Wnd::OnSize(width, height);
    const mfcx::Rect client = GetClientRect();
    if (!m_picture.IsCreated() || client.IsEmpty()) return;
    const int lineHeight = QFontMetrics(m_font).height();
    // The text height is the number of lines times the line height plus 2. The layout is only
    // recomputed here, so the other methods invalidate the rectangles of the last size.
    m_layout = LayoutFor(client, static_cast<int>(LineTexts().size()) * lineHeight + 2);
    m_picture.MoveWindow(m_layout.picture);
    UpdateTip();
}

void CWndPreview::SetSelected(int selected)
{
    m_selected = selected;
    // The border's lines and the text area are what change.
    const mfcx::Rect& b = m_layout.border;
    // Four one-pixel strips cover the border's outline; the picture inside is a separate child
    // window and needs no repaint.
    InvalidateRect(mfcx::Rect(b.left, b.top, b.right, b.top + 1));
    InvalidateRect(mfcx::Rect(b.left, b.bottom - 1, b.right, b.bottom));
    InvalidateRect(mfcx::Rect(b.left, b.top, b.left + 1, b.bottom));
    InvalidateRect(mfcx::Rect(b.right - 1, b.top, b.right, b.bottom));
    InvalidateRect(m_layout.text);
}

bool CWndPreview::LoadImage(const char* path)
{
    const bool loaded = m_picture.LoadImage(path);
    // The texts appear with the picture.
    Invalidate();
    return loaded;
}

void CWndPreview::ClearImage()
{
    m_picture.Clear();
    Invalidate();
}

bool CWndPreview::HasPicture() const
{
    return m_picture.HasPicture();
}

void CWndPreview::SetGroup(const _tagRecGroupItem* group)
{
    // The selection shows on a cell that holds a group only: a cell left
    // empty (a search found less, or nothing) is no choice.
    if ((group != nullptr) != m_hasGroup) InvalidateRect(m_layout.border);
    m_hasGroup = group != nullptr;
    if (group == nullptr) {
        m_alarm = 0;
        m_damaged = false;
        m_cut = false;
        m_alarmState.clear();
        m_startTime.clear();
        m_length.clear();
        m_alarmTypes.clear();
    } else {
        _tagRecGroup record{};
        // The strings below are derived from this local copy of the record.
        std::memcpy(&record, group, sizeof record);
        m_alarm = 0;
        m_startTime = FormatSystemTime(record.start);
        // To the nearest second: a group of 250 pictures at 25 a second
        // spans 9.96 s from its first picture to its last.
        m_length = FormatLengthShort(record.durationMs);
        // A non-zero alarm field selects the alarm text and sets m_alarm, which DrawTexts uses to
        // paint the lines in red.
        if (record.alarm != 0) {
            m_alarmState = Text(LangId::Alarm);
            m_alarm = 1;
        } else {
            m_alarmState = Text(LangId::Normal);
        }
        m_alarmTypes = AlarmTypesToText(&record);
    }
    UpdateTip();
    InvalidateRect(m_layout.text);
}

void CWndPreview::UpdateTip()
{
    // A line too long for a narrow cell is cut short with an ellipsis; the
    // tip then tells every line whole.
    const QStringList lines = LineTexts();
    const QFontMetrics metrics(m_font);
    const bool cut = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return metrics.horizontalAdvance(line) > m_layout.text.Width();
    });
    // An empty string removes the tip. The plain text is converted so that each line break shows.
    setToolTip(cut ? Qt::convertFromPlainText(lines.join('\n'), Qt::WhiteSpaceNormal) : QString());
}

void CWndPreview::SetReadMarks(bool damaged, bool cut)
{
    // Unchanged marks skip the tip update and the repaint.
    if (damaged == m_damaged && cut == m_cut) return;
    m_damaged = damaged;
    m_cut = cut;
    UpdateTip();
    InvalidateRect(m_layout.text);
}

QStringList CWndPreview::LineTexts() const
{
    QStringList lines = {
        Text(LangId::AlarmState) + ":" + m_alarmState + ReadMarksSuffix(m_damaged, m_cut),
        Text(LangId::StartTime) + ":" + m_startTime,
        Text(LangId::Length) + ":" + m_length,
    };
    if (CSetting::GetInstance()->GetShowAlarmType() != 0) lines << Text(LangId::AlarmType) + ":" + m_alarmTypes;
    return lines;
}

QStringList CWndPreview::ShownLines() const
{
    QStringList lines = LineTexts();
    const QFontMetrics metrics(m_font);
    const int width = m_layout.text.Width();
    // This keeps the part after the last space. If the start time is "D T", the line is first
    // tried as label + ":" + "T", then as "T" alone.
    const QString time = m_startTime.section(' ', -1);
    for (const QString& shorter : {Text(LangId::StartTime) + ":" + time, time}) {
        // The loop stops as soon as the current line fits. After the last replacement it does not
        // measure again, and a bare time that is still too long is cut by the ellipsis.
        if (metrics.horizontalAdvance(lines[1]) <= width) break;
        lines[1] = shorter;
    }
    return lines;
}

void CWndPreview::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.FillSolidRect(client, kWhite);
    // Without a picture the cell stays white, with no border and no texts.
    if (!m_picture.HasPicture()) return;
    const QFont old = mem.SelectFont(m_font);
    const mfcx::Pen oldPen = mem.SelectPen(mfcx::Pen{ShowsSelected() ? kSelectedBorder : kBorder});
    // A hollow brush makes the rounded rectangle an outline only.
    const mfcx::Brush oldBrush = mem.SelectBrush(mfcx::Brush::Hollow());
    mem.RoundRect(m_layout.border, 3, 3);
    mem.SelectBrush(oldBrush);
    mem.SelectPen(oldPen);
    DrawTexts(mem);
    mem.SelectFont(old);
}

void CWndPreview::DrawTexts(mfcx::DC& dc)
{
    const mfcx::Rect& area = m_layout.text;
    if (ShowsSelected()) dc.FillSolidRect(area, kSelectedText);
    // Without an alarm the current colour is read back, so the restore at the end changes nothing.
    const COLORREF oldColour = m_alarm != 0 ? dc.SetTextColor(kAlarmText) : dc.GetTextColor();
    const mfcx::BkMode oldMode = dc.SetBkMode(mfcx::BkMode::Transparent);
    const QStringList lines = ShownLines();
    // For example, a text area 40 high with 4 lines gives 10 pixels a line. Each line's rectangle
    // runs to the area's bottom and its text starts at the top of that rectangle.
    const int step = (area.bottom - area.top) / static_cast<int>(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        mfcx::Rect line(area.left, area.top + i * step, area.right, area.bottom);
        dc.DrawText(lines[i], line, mfcx::kTextEndEllipsis);
    }
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColour);
}

void CWndPreview::NotifyParent(WPARAM action)
{
    if (mfcx::WndCore* parent = GetParentWnd())
        mfcx::PostMsg(parent->GetSafeHwnd(), WM_PREVIEW_CLICK, action, m_cellIndex);
}

void CWndPreview::OnLButtonDown(UINT flags, mfcx::Point point)
{
    // The click is posted before the base class handles the press.
    NotifyParent(kClick);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndPreview::OnLButtonDblClk(UINT, mfcx::Point)
{
    // Not passed on: the widget's default would take it for one more press.
    NotifyParent(kDblClick);
}

LRESULT CWndPreview::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    // The picture window's three notifications become the three actions of WM_PREVIEW_CLICK.
    case WM_PREVIEW_PICTURE_CLICK:
        NotifyParent(kClick);
        return 0;
    case WM_PREVIEW_PICTURE_DBLCLK:
        NotifyParent(kDblClick);
        return 0;
    case WM_PREVIEW_PICTURE_RCLICK:
        NotifyParent(kRightClick);
        return 0;
    default:
        return mfcx::Wnd::OnMessage(msg);
    }
}
