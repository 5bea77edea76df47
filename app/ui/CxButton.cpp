/*
 * Draws a skinned push button whose pictures come from the image cache and whose text, colours,
 * font and position are set piecemeal, each setter invalidating the button. DrawItem maps the item
 * flags to a State through DrawState, fills the background, and draws that state's picture over
 * the whole rect. It then places the state's text by the alignment and the stored text position.
 * The protected helpers let subclasses repeat these steps with their own placement.
 */
#include "CxButton.h"

#include "BindImage.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "PathManager.h"
#include "QtConvert.h"
#include "SkinNames.h"

#include <string>

namespace {

CImgBase* CachedPicture(const char* path)
{
    // A null path yields no picture, leaving that state blank when drawn.
    return path != nullptr ? LoadImgByFileA(path, 1) : nullptr;
}

} // namespace

CCxButton::CCxButton(QWidget* parent)
    : mfcx::OwnerDrawButton(parent),
      m_hotText(CPathManager::Instance().GetColors().btnOverText),
      m_normalText(CPathManager::Instance().GetColors().btnNormalText)
{
    setCursor(Qt::PointingHandCursor);
}

void CCxButton::SetImages(const char* normal, const char* pressed, const char* hover, const char* disabled)
{
    // Either missing path swaps in all four theme defaults; those are non-null, so the recursive
    // call takes the other branch. The over picture serves both pressed and hot.
    if (normal == nullptr || pressed == nullptr) {
        const std::string folder = GetThemeFolder();
        const std::string bk = folder + SkinNames::kBtnBk;
        const std::string over = folder + SkinNames::kBtnBkOver;
        const std::string unenable = folder + SkinNames::kBtnBkUnenable;
        SetImages(bk.c_str(), over.c_str(), over.c_str(), unenable.c_str());
        return;
    }
    m_pictures[kNormal] = CachedPicture(normal);
    m_pictures[kPressed] = CachedPicture(pressed);
    m_pictures[kHot] = CachedPicture(hover != nullptr ? hover : pressed);
    m_pictures[kDisabled] = CachedPicture(disabled != nullptr ? disabled : normal);
    SizeToImage(false);
}

void CCxButton::SizeToImage(bool scale)
{
    CImgBase* normal = m_pictures[kNormal];
    // Nothing happens at 96 DPI when scaling, or without a loaded normal picture.
    if ((scale && GetScreenDpi() == 96) || normal == nullptr || normal->HasPic() == 0) return;
    int width = normal->GetWidth();
    int height = normal->GetHeight();
    if (scale) {
        width = ScaleByDpi(width);
        height = ScaleByDpi(height);
    }
    const mfcx::Point topLeft = mfcx::ToPoint(pos());
    MoveWindow(mfcx::Rect(topLeft, mfcx::Size(width, height)));
}

void CCxButton::SetText(const QString& text)
{
    m_text = text.isNull() ? QStringLiteral(" ") : text;
    // A single blank counts as empty, so the window text falls back to the alternate text.
    const bool blank = m_text.isEmpty() || m_text == QStringLiteral(" ");
    SetWindowText(blank ? m_altText : m_text);
    Invalidate();
}

void CCxButton::SetAltText(const QString& text)
{
    m_altText = text;
    Invalidate();
}

void CCxButton::SetTextPos(int x, int y)
{
    m_textX = x;
    m_textY = y;
    Invalidate();
}

void CCxButton::SetTextAlign(TextAlign align)
{
    m_align = align;
    Invalidate();
}

void CCxButton::SetTextColors(COLORREF normal, COLORREF hot)
{
    m_normalText = normal;
    m_hotText = hot;
    Invalidate();
}

void CCxButton::SetBkColors(COLORREF normal, COLORREF hot)
{
    m_bkColour = normal;
    m_hotBkColour = hot;
    Invalidate();
}

void CCxButton::SetBold(bool bold)
{
    m_bold = bold;
    Invalidate();
}

void CCxButton::SetOwnFont(const QFont& font)
{
    m_ownFont = font;
    Invalidate();
}

CCxButton::State CCxButton::DrawState(bool checked, bool selected, bool hot, bool disabled)
{
    // Checked buttons show pressed unless hot; selection comes before hot, and hot before
    // disabled.
    if (checked) return hot ? kHot : kPressed;
    if (selected) return kPressed;
    if (hot) return kHot;
    if (disabled) return kDisabled;
    return kNormal;
}

QString CCxButton::GetText(State state) const
{
    const bool alternate = GetCheck() || state == kHot || state == kPressed;
    return alternate && !m_altText.isEmpty() ? m_altText : m_text;
}

QFont CCxButton::TextFont() const
{
    if (m_bold) return CGlobalFont::Instance().GetBoldFont();
    // Bold wins over a font of the button's own.
    if (m_ownFont) return *m_ownFont;
    return CGlobalFont::Instance().GetNormalFont();
}

COLORREF CCxButton::TextColour(State state) const
{
    if (state == kNormal) return m_normalText;
    if (state == kDisabled) return m_disabledText;
    // Pressed and hot share the hot text colour.
    return m_hotText;
}

void CCxButton::DrawPicture(mfcx::DC& dc, State state, const mfcx::Rect& rect) const
{
    CImgBase* picture = m_pictures[state];
    if (picture != nullptr) picture->Draw(&dc.Painter(), rect, nullptr);
}

void CCxButton::DrawTextAt(mfcx::DC& dc, State state, const QString& text, int x, int y) const
{
    dc.SetTextColor(TextColour(state));
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.TextOut(x, y, text);
}

void CCxButton::DrawItem(mfcx::DC& dc, const ItemState& item)
{
    const State state = DrawState(item.checked, item.selected, item.hot, item.disabled);
    FillRectByColor(dc, item.rect, state == kHot ? m_hotBkColour : m_bkColour);
    DrawPicture(dc, state, item.rect);
    const QString text = GetText(state);
    if (text.isEmpty()) return;
    dc.SelectFont(TextFont());
    const mfcx::Size extent = dc.GetTextExtent(text);
    const int width = item.rect.Width();
    int x = 0;
    switch (m_align) {
    case TextAlign::Left:
        x = m_textX != -1 ? m_textX : 2;
        break;
    case TextAlign::Right:
        // Example: a width of 100 and text 40 wide gives 58 without a text x, and 55 with a text x
        // of 5.
        x = m_textX != -1 ? width - m_textX - extent.cx : width - extent.cx - 2;
        break;
    case TextAlign::Center:
        // Centre ignores the text x; a width of 100 and text 40 wide gives 30.
        x = width / 2 - extent.cx / 2;
        break;
    case TextAlign::Default:
        x = m_textX != -1 ? m_textX : width / 2 - extent.cx / 2;
        break;
    }
    const int y = m_textY != -1 ? m_textY : item.rect.Height() / 2 - extent.cy / 2;
    // The text is drawn one pixel above the computed top.
    DrawTextAt(dc, state, text, x, y - 1);
}
