/*
 * Draws like CCxButton but always with the normal background, falls back to the window text when
 * the state has none, and places text at the stored position or centred, ignoring alignment.
 */
#include "CxTextButton.h"

#include "DrawHelpers.h"

void CCxTextButton::DrawItem(mfcx::DC& dc, const ItemState& item)
{
    const State state = DrawState(item.checked, item.selected, item.hot, item.disabled);
    FillRectByColor(dc, item.rect, BkColour());
    DrawPicture(dc, state, item.rect);
    QString text = GetText(state);
    if (text.isEmpty()) text = GetWindowText();
    if (text.isEmpty()) return;
    dc.SelectFont(TextFont());
    const mfcx::Size extent = dc.GetTextExtent(text);
    const int x = TextX() != -1 ? TextX() : item.rect.Width() / 2 - extent.cx / 2;
    const int y = TextY() != -1 ? TextY() : item.rect.Height() / 2 - extent.cy / 2;
    DrawTextAt(dc, state, text, x, y - 1);
}
