#pragma once

// The program's three interface fonts and its DPI scale.
//
// The fonts: normal ("Tahoma", 11 pixels, regular), bold (11 pixels, bold)
// and title (18 pixels, bold); where "Tahoma" is not installed the font
// configuration's substitute draws (a sans face, with a CJK face for
// Chinese texts). Sizes are in pixels, so they do not follow the screen's
// own scale: the program scales by its own DPI value instead (Qt's high-DPI
// scaling is off).
//
// The DPI is measured once at start-up and handed to SetScreenDpi; until
// then it is 96. The fonts are made scaled by it before they are first
// handed out after it was set, and the size helpers scale by it.
//
// Thread: the user-interface thread only.

#include <QFont>

class CGlobalFont
{
public:
    // The one set of fonts, made on first use.
    static CGlobalFont& Instance();

    // Makes the three fonts again: at their plain heights, or with `scaled`
    // at ScaleByDpi of them.
    void CreateFonts(bool scaled);

    QFont GetNormalFont();
    QFont GetBoldFont();
    QFont GetTitleFont();

private:
    CGlobalFont();

    QFont m_normal;
    QFont m_bold;
    QFont m_title;
};

// The program's DPI: the screen's logical DPI, measured at start-up.
int MeasureScreenDpi();
// Sets the DPI the program scales by (start-up, and tests).
void SetScreenDpi(int dpi);
int GetScreenDpi();
// n at 96 DPI or below, else n * DPI / 96 truncated toward zero.
int ScaleByDpi(int n);
// Half-way between n and ScaleByDpi(n): n at 96 DPI or below, else
// (n + n * DPI / 96) / 2, each division truncated toward zero.
int ScaleByDpiHalf(int n);
