/*
 * Draws an owner-drawn button from four picture slots and four text colours, both indexed by
 * drawing state, plus an optional single-line text. Each setter stores its value in a member and
 * asks for a repaint. DrawItem maps the item's flags to a state through DrawState, draws that
 * state's picture over the whole item rectangle, and then draws the text on top, either centred or
 * starting from a fixed left edge.
 */
#include "CxTovinButton.h"

#include "BindImage.h"
#include "GdiHelpers.h"

#include <algorithm>

CCxTovinButton::CCxTovinButton(QWidget* parent) : mfcx::OwnerDrawButton(parent), m_font(CreateUiFont(12, 400))
{
    setCursor(Qt::PointingHandCursor);
}

void CCxTovinButton::SetImages(const char* first, const char* second)
{
    CImgBase* normal = first != nullptr ? LoadImgByFileA(first, 1) : nullptr;
    CImgBase* hot = second != nullptr ? LoadImgByFileA(second, 1) : nullptr;
    // One pointer fills two slots, so a null path leaves both of its states without a picture.
    m_pictures[kNormal] = m_pictures[kDisabled] = normal;
    m_pictures[kHot] = m_pictures[kPressed] = hot;
    Invalidate();
}

void CCxTovinButton::SetText(const QString& text)
{
    m_text = text;
    Invalidate();
}

void CCxTovinButton::SetCheck(bool checked)
{
    mfcx::OwnerDrawButton::SetCheck(checked);
    // With the next paint: a tab chosen while a group opens would otherwise
    // paint the bar behind it at once, before the panel it shows.
    Invalidate();
}

void CCxTovinButton::SetTextColor(COLORREF first, COLORREF second)
{
    m_textColours[kNormal] = m_textColours[kDisabled] = first;
    m_textColours[kHot] = m_textColours[kPressed] = second;
    Invalidate();
}

void CCxTovinButton::SetFontSize(int height, int weight)
{
    m_font = CreateUiFont(height, weight);
    // The font only affects the text, so a button with no text skips the repaint.
    if (!m_text.isEmpty()) Invalidate();
}

void CCxTovinButton::SetState(int x)
{
    m_textLeft = x;
    Invalidate();
}

void CCxTovinButton::SetState2(int y)
{
    m_textTop = y;
    Invalidate();
}

CCxTovinButton::State CCxTovinButton::DrawState(bool checked, bool selected, bool hot, bool disabled)
{
    // Checked, pressed and hot all draw from the hot slot, so DrawItem never reads the pressed
    // slot; disabled counts only when none of the three holds, so a disabled checked button draws
    // hot.
    if (checked || selected || hot) return kHot;
    return disabled ? kDisabled : kNormal;
}

void CCxTovinButton::DrawItem(mfcx::DC& dc, const ItemState& item)
{
    const State state = DrawState(item.checked, item.selected, item.hot, item.disabled);
    if (m_pictures[state] != nullptr) m_pictures[state]->Draw(&dc.Painter(), item.rect, nullptr);
    if (m_text.isEmpty()) return;
    dc.SelectFont(m_font);
    dc.SetTextColor(m_textColours[state]);
    dc.SetBkMode(mfcx::BkMode::Transparent);
    // -1 is the default of m_textLeft, so text is centred until SetState gives a left edge.
    if (m_textLeft == -1) {
        dc.DrawText(m_text, item.rect, mfcx::kTextCenter | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    } else {
        // Any negative top, including the default -1, becomes 0; e.g. left 10, top -1 gives (10,
        // 0, right, bottom), and the text is centred vertically in that band.
        const mfcx::Rect rect(m_textLeft, std::max(m_textTop, 0), item.rect.right, item.rect.bottom);
        dc.DrawText(m_text, rect, mfcx::kTextLeft | mfcx::kTextVCenter | mfcx::kTextSingleLine);
    }
}
