#pragma once

// The text button of the about, message and password popups: a CCxButton
// that always draws its normal background, shows its window text when the
// state has no text of its own, and places the text at the text x or
// centred, whatever the alignment.

#include "CxButton.h"

class CCxTextButton : public CCxButton
{
public:
    using CCxButton::CCxButton;

protected:
    void DrawItem(mfcx::DC& dc, const ItemState& item) override;
};
