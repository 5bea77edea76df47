/*
 * Keeps the DPI in file-scope state and the three fonts in a function-local singleton.
 * SetScreenDpi only records the value and raises a flag. The next font getter or GetScreenDpi then
 * remakes the fonts at scaled heights. ScaleByDpi and ScaleByDpiHalf read g_dpi directly and
 * trigger no rebuild.
 */
#include "GlobalFont.h"

#include "QtConvert.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

constexpr int kBaseDpi = 96;
constexpr const char* kFace = "Tahoma";
constexpr int kTextHeight = 11;
constexpr int kTitleHeight = 18;

// User-interface thread only.
int g_dpi = kBaseDpi;
bool g_rebuildFonts = false; // set by SetScreenDpi, cleared by the next query

// The fonts follow the DPI before anything measures or draws with them.
void ApplyPendingDpi()
{
    if (!g_rebuildFonts) return;
    // Clearing first means one rebuild per SetScreenDpi; CreateFonts reaches only ScaleByDpi,
    // which does not come back here.
    g_rebuildFonts = false;
    CGlobalFont::Instance().CreateFonts(true);
}

QFont MakeFont(int height, int weight)
{
    QFont font(kFace);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(height);
    font.setWeight(mfcx::ToQtWeight(weight));
    return font;
}

} // namespace

CGlobalFont& CGlobalFont::Instance()
{
    static CGlobalFont fonts;
    return fonts;
}

CGlobalFont::CGlobalFont()
{
    CreateFonts(false);
}

void CGlobalFont::CreateFonts(bool scaled)
{
    // A negative height truncates toward zero just as a positive one does; at 144 DPI, 11 gives
    // -16.5, which truncates to -16, so 16; at 120 DPI, 18 gives 22.
    const int text = scaled ? std::abs(ScaleByDpi(-kTextHeight)) : kTextHeight;
    const int title = scaled ? std::abs(ScaleByDpi(-kTitleHeight)) : kTitleHeight;
    m_normal = MakeFont(text, 400);
    m_bold = MakeFont(text, 700);
    m_title = MakeFont(title, 700);
}

QFont CGlobalFont::GetNormalFont()
{
    ApplyPendingDpi();
    return m_normal;
}

QFont CGlobalFont::GetBoldFont()
{
    ApplyPendingDpi();
    return m_bold;
}

QFont CGlobalFont::GetTitleFont()
{
    ApplyPendingDpi();
    return m_title;
}

int MeasureScreenDpi()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kBaseDpi;
    return static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
}

void SetScreenDpi(int dpi)
{
    // A zero or negative DPI falls back to 96.
    g_dpi = dpi > 0 ? dpi : kBaseDpi;
    g_rebuildFonts = true;
}

int GetScreenDpi()
{
    ApplyPendingDpi();
    return g_dpi;
}

int ScaleByDpi(int n)
{
    if (g_dpi <= kBaseDpi) return n;
    // The long long product keeps n * DPI from overflowing int.
    return static_cast<int>(static_cast<long long>(n) * g_dpi / kBaseDpi);
}

int ScaleByDpiHalf(int n)
{
    if (g_dpi <= kBaseDpi) return n;
    // e.g. n = 30 at 120 DPI: 30 * 120 / 96 = 37, then (30 + 37) / 2 = 33.
    return static_cast<int>((n + static_cast<long long>(n) * g_dpi / kBaseDpi) / 2);
}
