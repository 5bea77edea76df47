#pragma once

// A flat push button that shows one of four pictures by state (hover,
// normal, pressed, disabled), with black pixels transparent so the button's
// face shows through, and a caption drawn over the picture in a font of
// its own. A raised edge is drawn while the mouse is over it, a sunken one
// while it is pressed. Without a disabled picture a disabled button shows a
// grey copy of its hover picture; a picture that is missing falls back to
// the hover one. A selected button shows its pressed picture.
//
// Thread: the user-interface thread.

#include "OwnerDrawButton.h"

#include <QFont>
#include <QImage>
#include <QString>

class CButtonSTEX : public mfcx::OwnerDrawButton
{
public:
    // The picture records, in this order.
    enum Record
    {
        kHover = 0,
        kNormal = 1,
        kPressed = 2,
        kDisabled = 3,
    };

    explicit CButtonSTEX(QWidget* parent = nullptr);

    // The four pictures from files (UTF-8 paths; empty for none), black as
    // the transparent colour of each.
    void SetBitmaps(const char* hover, const char* normal, const char* pressed, const char* disabled);
    // The pictures, each with its transparent colour; a null picture is
    // not given. Without a hover picture the button shows none; without a
    // disabled one a grey copy of the hover picture stands in.
    void SetBitmapHandles(const QImage& hover, COLORREF hoverKey, const QImage& normal, COLORREF normalKey,
                          const QImage& pressed, COLORREF pressedKey, const QImage& disabled, COLORREF disabledKey);
    // The caption, drawn centred over the picture (a null text takes the
    // window text). The window text becomes empty, so the caption lives
    // only in the button. The caption's own place (centred, or at left and
    // top) and colours are kept with it.
    void SetTextBitmap(const QString* text, bool centreH, bool centreV, int left, int top, COLORREF colour,
                       COLORREF selectedColour);
    const QString& GetCaption() const { return m_caption; }
    const mfcx::Rect& GetCaptionRect() const { return m_captionRect; }

    // Selected buttons show their pressed picture whatever the mouse does.
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }

    // The picture that the state shows: kHover, kNormal, kPressed or
    // kDisabled (also for the grey copy); -1 when there is no picture.
    int ChooseRecord(bool pressed, bool hot, bool disabled) const;
    // The grey of a pixel of the disabled copy.
    static QRgb GreyOf(QRgb pixel);

protected:
    void DrawItem(mfcx::DC& dc, const ItemState& state) override;

private:
    struct Picture
    {
        QImage image; // ARGB, the transparent colour's pixels clear; null when not given
    };

    void DrawBorder(mfcx::DC& dc, const mfcx::Rect& rect, bool pressed, bool hot) const;

    Picture m_pictures[4];
    QImage m_grey;           // the disabled look made from the hover picture
    bool m_greyDisabled = false;
    bool m_selected = false;
    QString m_caption;
    QFont m_captionFont;
    mfcx::Rect m_captionRect; // kept, not used for drawing
    COLORREF m_captionColours[2] = {RGB(0, 0, 0), RGB(0, 0, 0)};
};
