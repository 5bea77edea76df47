/*
 * Draws an owner-drawn push button from up to four keyed pictures and a caption. SetBitmaps or
 * SetBitmapHandles turns each picture into ARGB with its key colour cleared and, when no disabled
 * picture is given, builds a grey copy of the hover one. DrawItem then fills the face, draws the
 * edge, asks ChooseRecord which picture the state shows, centres that picture, and draws the
 * caption over it. Everything hinges on the hover picture: without it, no picture is kept.
 */
#include "ButtonSTEX.h"

#include "DC.h"
#include "GdiHelpers.h"
#include "SysColor.h"

#include <QFontMetrics>

namespace {

// The picture with every pixel of the transparent colour made clear.
QImage WithTransparentKey(const QImage& picture, COLORREF key)
{
    if (picture.isNull()) return {};
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The OR forces full alpha, so a key pixel matches whatever its own alpha is; keyRgb from
        // qRgb is opaque. With a black key, both 0x00000000 and 0xFF000000 match and become fully
        // clear.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] | 0xFF000000u) == keyRgb) line[x] = 0;
    }
    return image;
}

} // namespace

CButtonSTEX::CButtonSTEX(QWidget* parent) : mfcx::OwnerDrawButton(parent), m_captionFont(CreateUiFont(12, 400))
{
}

void CButtonSTEX::SetBitmaps(const char* hover, const char* normal, const char* pressed, const char* disabled)
{
    auto load = [](const char* path) { return path != nullptr && *path != '\0' ? QImage(QString::fromUtf8(path)) : QImage(); };
    const COLORREF black = RGB(0, 0, 0);
    SetBitmapHandles(load(hover), black, load(normal), black, load(pressed), black, load(disabled), black);
}

void CButtonSTEX::SetBitmapHandles(const QImage& hover, COLORREF hoverKey, const QImage& normal, COLORREF normalKey,
                                   const QImage& pressed, COLORREF pressedKey, const QImage& disabled,
                                   COLORREF disabledKey)
{
    // Every earlier picture and the grey copy are dropped first, so a call without a hover picture
    // leaves the button with none.
    for (Picture& picture : m_pictures) picture = {};
    m_grey = {};
    m_greyDisabled = false;
    if (!hover.isNull()) {
        m_pictures[kHover].image = WithTransparentKey(hover, hoverKey);
        m_pictures[kNormal].image = WithTransparentKey(normal, normalKey);
        m_pictures[kPressed].image = WithTransparentKey(pressed, pressedKey);
        m_pictures[kDisabled].image = WithTransparentKey(disabled, disabledKey);
        if (disabled.isNull()) {
            // Clear pixels stay clear, so the face shows through as it does
            // in the other looks.
            m_grey = m_pictures[kHover].image;
            for (int y = 0; y < m_grey.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(m_grey.scanLine(y));
                for (int x = 0; x < m_grey.width(); ++x)
                    if (qAlpha(line[x]) != 0) line[x] = GreyOf(line[x]);
            }
            m_greyDisabled = true;
        }
    }
    Invalidate();
}

QRgb CButtonSTEX::GreyOf(QRgb pixel)
{
    // Luma weights: pure red (255,0,0) gives 76, and the alpha is kept.
    const int grey = static_cast<int>(0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel));
    return qRgba(grey, grey, grey, qAlpha(pixel));
}

void CButtonSTEX::SetTextBitmap(const QString* text, bool centreH, bool centreV, int left, int top, COLORREF colour,
                                COLORREF selectedColour)
{
    m_captionFont = CreateUiFont(12, 400);
    m_caption = text != nullptr ? *text : GetWindowText();
    SetWindowText(QString());
    const QFontMetrics metrics(m_captionFont);
    const mfcx::Rect client = GetClientRect();
    const int width = metrics.horizontalAdvance(m_caption);
    const int height = metrics.height();
    // Vertical centring applies only together with horizontal centring; otherwise left and top
    // stand as given.
    if (centreH) {
        left = (client.Width() - width) / 2;
        if (centreV) top = (client.Height() - height) / 2;
    }
    m_captionRect = mfcx::Rect(left, top, left + width, top + height);
    m_captionColours[0] = colour;
    m_captionColours[1] = selectedColour;
    Invalidate();
}

void CButtonSTEX::SetSelected(bool selected)
{
    m_selected = selected;
    // repaint draws at once rather than waiting for the next paint pass.
    repaint();
}

int CButtonSTEX::ChooseRecord(bool pressed, bool hot, bool disabled) const
{
    if (m_pictures[kHover].image.isNull()) return -1;
    auto orHover = [this](Record record) { return m_pictures[record].image.isNull() ? kHover : record; };
    // Selection outranks disabled, which outranks hot; a missing picture for the chosen state
    // falls back to hover.
    if (m_selected) return orHover(kPressed);
    if (disabled) return m_greyDisabled ? kDisabled : orHover(kDisabled);
    if (hot) return pressed ? orHover(kPressed) : kHover;
    return orHover(kNormal);
}

void CButtonSTEX::DrawBorder(mfcx::DC& dc, const mfcx::Rect& rect, bool pressed, bool hot) const
{
    const COLORREF light = mfcx::GetSysColor(mfcx::SysColor::BtnHighlight);
    const COLORREF shadow = mfcx::GetSysColor(mfcx::SysColor::BtnShadow);
    if (pressed) {
        dc.Draw3dRect(rect, shadow, light);
    } else if (hot) {
        dc.Draw3dRect(rect, light, shadow);
    }
}

void CButtonSTEX::DrawItem(mfcx::DC& dc, const ItemState& state)
{
    const mfcx::Rect& rect = state.rect;
    // A disabled button is never hot, so it gets no raised edge and no hover picture.
    const bool hot = state.hot && !state.disabled;
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.FillSolidRect(rect, mfcx::GetSysColor(mfcx::SysColor::BtnFace));
    DrawBorder(dc, rect, state.selected, hot);

    const int record = ChooseRecord(state.selected, hot, state.disabled);
    if (record >= 0) {
        // The grey copy is stored apart from m_pictures, so the disabled record maps to it here.
        const QImage& image = record == kDisabled && m_greyDisabled ? m_grey : m_pictures[record].image;
        dc.DrawImage(rect.left + (rect.Width() - image.width()) / 2, rect.top + (rect.Height() - image.height()) / 2,
                     image);
    }
    if (!m_caption.isEmpty()) {
        // The caption in the device context's own text colour.
        const QFont previous = dc.SelectFont(m_captionFont);
        // The caption is centred in the whole button; m_captionRect and the stored colours play no
        // part.
        dc.DrawText(m_caption, rect, mfcx::kTextCenter | mfcx::kTextVCenter | mfcx::kTextSingleLine);
        // Restoring the previous font leaves the device context as it came.
        dc.SelectFont(previous);
    }
}
