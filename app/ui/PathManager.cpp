/*
 * Reads the active visual style and its colours from two ini files when a CPathManager is built,
 * then serves them through getters and two drawing helpers. LoadStyle must run before LoadColors,
 * because color_config.ini is found in the folder LoadStyle sets and some colour defaults depend
 * on the style number. Colour text is turned into three bytes by a hand-written number reader that
 * does not depend on the locale. One program-wide object lives in g_theme. Dialog icons are built
 * for each side on first request and freed with the object.
 */
#include "PathManager.h"

#include "DrawHelpers.h"
#include "ImgBase.h"
#include "IniFile.h"
#include "ModulePath.h"
#include "PrivateProfile.h"
#include "SkinNames.h"
#include "SysColor.h"
#include "UserFolders.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

constexpr const char* kStyleFile = "UIStyle.ini";
constexpr const char* kColorFile = "color_config.ini";
constexpr const char* kColorSection = "COLOR";
// The longest text a key holds (the reading buffer of 260 characters).
constexpr size_t kMaxValue = 259;
// The DlgShowIconID value that selects the program icon, and that key's default. For any other id,
// GetDlgIcon leaves the picture empty.
constexpr int kProgramIconId = 128;

// The value of a key, or the default when the key is missing; an over-long
// value counts as missing.
std::string ReadText(const std::string& file, const char* section, const char* key, std::string defaultValue)
{
    // A file that cannot be loaded acts as an empty one, so every key gives its default. The file
    // is loaded again on each call, so LoadColors opens it once per key.
    const CIniFile ini = CIniFile::Load(file).value_or(CIniFile{});
    std::optional<std::string> value = ini.GetValue(section, key);
    // A value of 300 characters returns the default rather than being cut to 259.
    if (!value || value->size() > kMaxValue) return defaultValue;
    return *value;
}

// The leading decimal number of the text as a double; 0 when there is none.
double LeadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    // Appends the run of digits at i and returns how many there were, so a bare sign or point can
    // be told apart from a number.
    const auto digits = [&] {
        size_t count = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            ++count;
        }
        return count;
    };
    size_t mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        mantissa += digits();
    }
    // With no digit before or after the point, "-", "." and "abc" give 0, while ".5" gives 0.5 and
    // "7." gives 7.
    if (mantissa == 0) return 0.0;
    // The exponent is taken only when at least one digit follows it: "2e2" gives 200, but "3e" and
    // "3e+x" give 3.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::string exponent(1, 'e');
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
        const size_t start = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) exponent += text[j++];
        if (j > start) number += exponent;
    }
    // The text holds only digits, one point and the exponent, so the
    // conversion does not depend on the locale's number format.
    return std::strtod(number.c_str(), nullptr);
}

// Truncated toward zero into the int range (values beyond it are held at
// its ends), then its low 8 bits.
BYTE ColourPart(std::string_view text)
{
    const double value = LeadingNumber(text);
    int whole = 0;
    // The value is clamped before the cast, which would be undefined for a double beyond int.
    // "1e20" becomes INT_MAX, whose low byte is 255.
    if (value >= static_cast<double>(INT_MAX)) {
        whole = INT_MAX;
    } else if (value <= static_cast<double>(INT_MIN)) {
        whole = INT_MIN;
    } else {
        whole = static_cast<int>(value);
    }
    // Going through unsigned makes negatives wrap: "-1" gives 255, "300" gives 44 and "12.9" gives
    // 12.
    return static_cast<BYTE>(static_cast<unsigned>(whole) & 0xFFu);
}

// Writes the default colour as "r,g,b", so a missing key passes through ParseColor and comes back
// as the same colour.
std::string ColourText(COLORREF colour)
{
    char text[40];
    std::snprintf(text, sizeof text, "%d,%d,%d", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}

} // namespace

namespace {

// ReloadInstance destroys the old object, so a reference returned by Instance must not be kept
// across a reload.
std::unique_ptr<CPathManager> g_theme; // user-interface thread only

} // namespace

CPathManager& CPathManager::Instance()
{
    // Built from GetAppPath on the first call. Later calls return the same object until
    // ReloadInstance replaces it.
    if (!g_theme) g_theme = std::make_unique<CPathManager>(GetAppPath());
    return *g_theme;
}

void CPathManager::ReloadInstance(const std::string& programFolder)
{
    g_theme = std::make_unique<CPathManager>(programFolder);
}

CPathManager::CPathManager(const std::string& programFolder)
{
    // Order matters: LoadColors reads from m_themeFolder and tests m_style, and LoadStyle sets
    // both.
    LoadStyle(programFolder);
    LoadColors();
}

CPathManager::~CPathManager()
{
    for (auto& [side, icon] : m_dlgIcons) CImgBase::SDeleteImage(icon);
}

void CPathManager::LoadStyle(const std::string& programFolder)
{
    const std::string ini = CUserFolders::ReadablePath(programFolder, kStyleFile);
    // A missing key gives style 0. UI_STYLE=2 takes FOLDER from section STYLE2, and FOLDER=Blue
    // makes the style folder programFolder + "Theme/Blue/".
    m_style = static_cast<int>(GetPrivateProfileIntA("CONFIG", "UI_STYLE", 0, ini.c_str()));
    const std::string section = "STYLE" + std::to_string(m_style);
    const std::string folder = ReadText(ini, section.c_str(), "FOLDER", "Default");
    m_themeFolder = programFolder + SkinNames::kThemeRoot + folder + "/";
    m_commonFolder = programFolder + SkinNames::kThemeRoot + "Common/";
    m_logoFolder = programFolder + SkinNames::kLogoFolder;
    m_buttonZoomSize = static_cast<int>(GetPrivateProfileIntA("CONFIG", "ButtonZoomSize", 1, ini.c_str()));
    m_isDlgShowIcon = static_cast<int>(GetPrivateProfileIntA("CONFIG", "IsDlgShowIcon", 1, ini.c_str()));
    m_dlgShowIconId =
        static_cast<int>(GetPrivateProfileIntA("CONFIG", "DlgShowIconID", kProgramIconId, ini.c_str()));
}

COLORREF CPathManager::ParseColor(std::string_view text)
{
    BYTE parts[3] = {};
    size_t count = 0;
    size_t i = 0;
    // Tracing "10,,20": the first comma ends 10, the next comma is skipped, 20 is read, and blue
    // stays 0. For "1,2,3,4" the loop stops after three parts.
    while (count < 3 && i < text.size()) {
        if (text[i] == ',') {
            ++i;
            continue;
        }
        const size_t end = std::min(text.find(',', i), text.size());
        parts[count++] = ColourPart(text.substr(i, end - i));
        i = end;
    }
    return RGB(parts[0], parts[1], parts[2]);
}

COLORREF CPathManager::ReadColor(const char* key, COLORREF defaultColour) const
{
    // A key that is there with an empty value reads as black.
    return ParseColor(ReadText(m_themeFolder + kColorFile, kColorSection, key, ColourText(defaultColour)));
}

int CPathManager::ReadInt(const char* key, int defaultValue) const
{
    const std::string file = m_themeFolder + kColorFile;
    return static_cast<int>(GetPrivateProfileIntA(kColorSection, key, defaultValue, file.c_str()));
}

void CPathManager::LoadColors()
{
    // Style 2 changes two defaults and skips the list colours, which then keep the zero they start
    // with in Colors.
    const bool style2 = m_style == 2;
    Colors& c = m_colors;
    c.wndPopoTitle[0] = ReadColor("m_dwRGBWndPopoTitle[0]", style2 ? RGB(133, 181, 227) : RGB(180, 180, 180));
    c.wndPopoTitle[1] = ReadColor("m_dwRGBWndPopoTitle[1]", RGB(255, 255, 255));
    c.wndPopoTitle[2] = ReadColor("m_dwRGBWndPopoTitle[2]", RGB(60, 60, 60));
    c.wndPopoBottom[0] = ReadColor("m_dwRGBWndPopoBottom[0]", RGB(255, 255, 255));
    c.wndPopoBottom[1] = ReadColor("m_dwRGBWndPopoBottom[1]", RGB(180, 180, 180));
    // A switch read as a colour: its first number decides.
    c.flatDesign = static_cast<int>(ReadColor("m_nFlatDesign", 1));
    c.dlgPopupBase = ReadColor("m_dwRGBDlgPopupBase", style2 ? RGB(15, 76, 139) : RGB(127, 127, 127));
    c.dlgPopupBaseBK = ReadColor("m_dwRGBDlgPopupBaseBK", RGB(255, 255, 255));
    c.dlgPopupBaseCtrlBK = ReadColor("m_dwRGBDlgPopupBaseCtrlBK", RGB(255, 255, 255));
    c.dlgPopupBaseCtrlText = ReadColor("m_dwRGBDlgPopupBaseCtrlText", RGB(0, 0, 0));
    if (!style2) {
        const COLORREF white = RGB(255, 255, 255);
        c.listItemBK[0] = ReadColor("m_dwRGBListItemBK[0]", white);
        c.listItemBK[1] = ReadColor("m_dwRGBListItemBK[1]", white);
        c.listHeadCtrlBK[0] = ReadColor("m_dwRGBListHeadCtrlBK[0]", white);
        c.listHeadCtrlBK[1] = ReadColor("m_dwRGBListHeadCtrlBK[1]", white);
        c.listItemBKFocus[0] = ReadColor("m_dwRGBListItemBKFocus[0]", white);
        c.listItemBKFocus[1] = ReadColor("m_dwRGBListItemBKFocus[1]", white);
    }
    c.btnNormalText = ReadColor("m_dwRGBBtnNormalText", RGB(0, 0, 0));
    c.btnOverText = ReadColor("m_dwRGBBtnOverText", RGB(0, 0, 0));
    c.checkState = ReadColor("m_dwRGBCheckState", RGB(0, 170, 170));
    c.textColor = ReadColor("m_dwRGBTextColor", RGB(0, 0, 0));
    // The default is the system button-text colour as it stands at load time.
    c.groupText = ReadColor("m_dwRGBGroupText", mfcx::GetSysColor(mfcx::SysColor::BtnText));
    c.border = ReadColor("m_dwRGBBorder", RGB(255, 255, 255));
    c.groupBK = ReadColor("m_dwRGBGroupBK", mfcx::GetSysColor(mfcx::SysColor::BtnFace));
    c.broderStyle = ReadInt("m_dwBroderStyle", 1);
    c.dlgLeft = ReadColor("m_dwRGBDlgLeft", RGB(222, 227, 233));
}

void CPathManager::DrawPopupFrame(mfcx::DC& dc, const RECT& rect) const
{
    FillRectByColor(dc, rect, m_colors.dlgPopupBase);
    FillRectByColor(dc, mfcx::Rect(rect).Deflate(1, 1), m_colors.dlgPopupBaseBK);
}

void CPathManager::DrawPopupGradient(mfcx::DC& dc, const RECT& rect) const
{
    // Only the first two title colours are used here; the third is the caption text.
    GradientFillV(dc, rect, m_colors.wndPopoTitle[0], m_colors.wndPopoTitle[1]);
}

CImgBase* CPathManager::GetDlgIcon(int side)
{
    // operator[] adds a null slot for a new side. Writing through kept fills that slot, which
    // caches the picture by side.
    CImgBase*& kept = m_dlgIcons[side];
    if (kept != nullptr) return kept;
    CImgBase* picture = CImgBase::SCreateImage();
    // The slot stays null, so the next call for this side tries again.
    if (picture == nullptr) return nullptr;
    kept = picture;
    // For another id or a non-positive side, the empty picture is kept and returned, and later
    // calls get that same picture.
    if (m_dlgShowIconId != kProgramIconId || side <= 0) return kept;
    CImgBase* icon = CImgBase::SCreateImage();
    const std::string path = m_logoFolder + SkinNames::kProgramIcon;
    // A nonzero LoadFileA result counts as loaded; otherwise kept stays empty.
    if (icon != nullptr && icon->LoadFileA(path.c_str()) != 0) {
        // Made at the size it is drawn, so a small icon stays crisp.
        kept->LoadHICON(icon->GetImage()->scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The loaded file is freed either way; only its scaled copy remains, in kept.
    CImgBase::SDeleteImage(icon);
    return kept;
}

std::string GetThemeFolder()
{
    return CPathManager::Instance().GetThemeFolder();
}
