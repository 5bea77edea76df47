#pragma once

// The skinned push button of the popups: a picture per drawing state from
// the theme, a text (and an alternate text shown while checked, hot or
// pressed) in the theme's button colours, a hand cursor, and the hot state
// while the mouse is over it. Pictures come from the image library's shared
// picture cache, which owns them.
//
// Thread: the user-interface thread.

#include "OwnerDrawButton.h"

#include <QFont>
#include <QString>

#include <optional>

class CImgBase;

class CCxButton : public mfcx::OwnerDrawButton
{
public:
    // Where the text goes across the button (the button's style).
    enum class TextAlign
    {
        Default, // centred, or at the text x when one is set
        Left,    // at the text x, or 2
        Right,   // text x from the right edge, or 2
        Center,  // centred
    };
    // Drawing states.
    enum State
    {
        kNormal = 0,
        kHot = 1,
        kPressed = 2,
        kDisabled = 3,
    };

    explicit CCxButton(QWidget* parent = nullptr);

    // Pictures from UTF-8 paths: normal, pressed, hot (null: the pressed
    // one) and disabled (null: the normal one); then the button takes the
    // normal picture's size. A null normal or pressed path takes the
    // theme's default pictures ("btn_bk.jpg", "btn_bk_over.jpg",
    // "btn_bk_unenable.jpg"). A picture that does not load leaves its state
    // without one.
    virtual void SetImages(const char* normal, const char* pressed, const char* hover = nullptr,
                           const char* disabled = nullptr);
    // Resizes the button to its normal picture, keeping its top-left
    // corner; with `scale`, by ScaleByDpi (and not at all at 96 DPI).
    // Nothing without a normal picture.
    void SizeToImage(bool scale);

    // The text; a null text stores a single blank. The window text becomes
    // the text, or the alternate text when the text is empty or one blank.
    void SetText(const QString& text);
    void SetAltText(const QString& text);
    // -1 centres on that axis.
    void SetTextPos(int x, int y);
    void SetTextAlign(TextAlign align);
    void SetTextColors(COLORREF normal, COLORREF hot);
    void SetBkColors(COLORREF normal, COLORREF hot);
    void SetBold(bool bold);
    void SetOwnFont(const QFont& font);

    // The state a button is drawn in.
    static State DrawState(bool checked, bool selected, bool hot, bool disabled);

protected:
    void DrawItem(mfcx::DC& dc, const ItemState& item) override;
    // The text of a state: the alternate text when checked, hot or pressed
    // and it is not empty, else the text.
    QString GetText(State state) const;
    QFont TextFont() const;
    COLORREF TextColour(State state) const;
    void DrawPicture(mfcx::DC& dc, State state, const mfcx::Rect& rect) const;
    // Draws the text with its top-left corner at (x, y), transparent.
    void DrawTextAt(mfcx::DC& dc, State state, const QString& text, int x, int y) const;
    int TextX() const { return m_textX; }
    int TextY() const { return m_textY; }
    COLORREF BkColour() const { return m_bkColour; }


private:
    CImgBase* m_pictures[4] = {}; // by State; the cache's
    QString m_text;
    QString m_altText;
    int m_textX = -1;
    int m_textY = -1;
    TextAlign m_align = TextAlign::Default;
    COLORREF m_hotText;
    COLORREF m_normalText;
    COLORREF m_disabledText = RGB(127, 127, 127);
    bool m_bold = false;
    std::optional<QFont> m_ownFont;
    COLORREF m_bkColour = RGB(255, 255, 255);
    COLORREF m_hotBkColour = RGB(255, 255, 255);
};
