#pragma once

// The system colours the windows ask for. Linux has no system colour
// table, so these are fixed values that fit the program's skin.

#include "WinTypes.h"

namespace mfcx {

enum class SysColor
{
    BtnFace, // the face of buttons and dialogs
    BtnText,      // text on buttons
    BtnHighlight, // the lit edge of a raised button
    BtnShadow,    // the shaded edge of a raised button
};

constexpr COLORREF GetSysColor(SysColor which)
{
    switch (which) {
    case SysColor::BtnFace:
        return RGB(240, 240, 240);
    case SysColor::BtnText:
        return RGB(0, 0, 0);
    case SysColor::BtnHighlight:
        return RGB(255, 255, 255);
    case SysColor::BtnShadow:
        return RGB(160, 160, 160);
    }
    return RGB(0, 0, 0);
}

} // namespace mfcx
