#pragma once

// The picture button of the player's panels, title bar and tabs: one
// picture for the normal and disabled states, one for hot, pressed and
// checked; a text in a font of its own, white turning blue when hot by
// default; a hand cursor. Pictures come from the image library's shared
// picture cache, which owns them.
//
// Thread: the user-interface thread.

#include "OwnerDrawButton.h"

#include <QFont>
#include <QString>

class CImgBase;

class CCxTovinButton : public mfcx::OwnerDrawButton
{
public:
    // Drawing states.
    enum State
    {
        kNormal = 0,
        kHot = 1, // also pressed and checked
        kPressed = 2,
        kDisabled = 3,
    };

    explicit CCxTovinButton(QWidget* parent = nullptr);

    // Normal and disabled picture from `first`, hot and pressed from
    // `second` (UTF-8 paths); a picture that does not load draws nothing.
    void SetImages(const char* first, const char* second);
    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    // Checks or unchecks and repaints at once.
    void SetCheck(bool checked);
    // Normal and disabled colour, hot and pressed colour.
    void SetTextColor(COLORREF first, COLORREF second);
    // The font at `height` pixels and the weight (400 regular, 700 bold).
    void SetFontSize(int height, int weight);
    // The text's left edge; -1 centres it.
    void SetState(int x);
    // The text's top edge when it is not centred; 0 or less is the top.
    void SetState2(int y);

    // The state a button is drawn in: hot whenever it is checked, pressed
    // or under the mouse.
    static State DrawState(bool checked, bool selected, bool hot, bool disabled);

protected:
    void DrawItem(mfcx::DC& dc, const ItemState& item) override;

private:
    CImgBase* m_pictures[4] = {}; // by State; the cache's
    COLORREF m_textColours[4] = {RGB(255, 255, 255), RGB(0, 0, 255), RGB(0, 0, 255), RGB(255, 255, 255)};
    QString m_text;
    QFont m_font;
    int m_textLeft = -1;
    int m_textTop = -1;
};
