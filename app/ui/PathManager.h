#pragma once

// The theme: which visual style is active, the folder of its pictures, the
// colours of the skinned dialogs, and the program icon those dialogs show.
// Two ini files drive it, read once when the object is made:
// - "UIStyle.ini" (the user's copy first, then the program folder's):
//   [CONFIG] UI_STYLE n, [STYLE<n>] FOLDER, ButtonZoomSize, IsDlgShowIcon,
//   DlgShowIconID;
// - "color_config.ini" in the style's folder: section [COLOR], colours
//   written "r,g,b" (red first) and a few numbers.
// Missing files and keys give the defaults; nothing is reported. A new style
// takes effect at the next start.
//
// Thread: made and read on the user-interface thread (the getters need no
// lock, as nothing changes after the load).

#include "DC.h"

#include <map>
#include <string>
#include <string_view>

class CImgBase;

class CPathManager
{
public:
    // The colours of color_config.ini, named after their keys.
    struct Colors
    {
        COLORREF wndPopoTitle[3] = {};  // title gradient top, bottom; caption text
        COLORREF wndPopoBottom[2] = {}; // stored only
        COLORREF dlgPopupBase = 0;      // 1-pixel frame of popups
        COLORREF dlgPopupBaseBK = 0;    // popup face
        COLORREF dlgPopupBaseCtrlBK = 0; // background of dialogs and their static texts
        COLORREF dlgPopupBaseCtrlText = 0; // text of static controls
        COLORREF dlgLeft = 0;              // stored only
        int flatDesign = 0;                // 0: rounded popups; else square
        // Stored only; not read for style 2.
        COLORREF listItemBK[2] = {};
        COLORREF listHeadCtrlBK[2] = {};
        COLORREF listItemBKFocus[2] = {};
        COLORREF btnNormalText = 0; // skinned button text, normal state
        COLORREF btnOverText = 0;   // skinned button text, hot or pressed
        // Stored only.
        COLORREF checkState = 0;
        COLORREF textColor = 0;
        COLORREF groupText = 0;
        COLORREF border = 0;
        COLORREF groupBK = 0;
        int broderStyle = 0;
    };

    // The program-wide theme of the program folder (GetAppPath), made on
    // first use.
    static CPathManager& Instance();
    // Makes the program-wide theme again from another program folder
    // (tests).
    static void ReloadInstance(const std::string& programFolder);
    // The theme of a program folder (ending with '/'), read now.
    explicit CPathManager(const std::string& programFolder);
    ~CPathManager();
    CPathManager(const CPathManager&) = delete;
    CPathManager& operator=(const CPathManager&) = delete;

    // The active style's folder: program folder + "Theme/" + FOLDER + "/".
    const std::string& GetThemeFolder() const { return m_themeFolder; }
    int GetStyle() const { return m_style; }
    const Colors& GetColors() const { return m_colors; }
    bool IsFlatDesign() const { return (m_colors.flatDesign & 0xFF) != 0; }
    bool IsDlgShowIcon() const { return m_isDlgShowIcon != 0; }
    COLORREF GetTitleTextColor() const { return m_colors.wndPopoTitle[2]; }
    int GetButtonZoomSize() const { return m_buttonZoomSize; }

    mfcx::Brush GetFrameBrush() const { return mfcx::Brush{m_colors.dlgPopupBase}; }
    mfcx::Brush GetBackBrush() const { return mfcx::Brush{m_colors.dlgPopupBaseBK}; }
    mfcx::Brush GetCtrlBackBrush() const { return mfcx::Brush{m_colors.dlgPopupBaseCtrlBK}; }

    // The popup face: the rectangle in the frame colour with the face colour
    // one pixel inside it.
    void DrawPopupFrame(mfcx::DC& dc, const RECT& rect) const;
    // The title gradient from the first title colour at the top to the
    // second at the bottom.
    void DrawPopupGradient(mfcx::DC& dc, const RECT& rect) const;

    // The dialog icon (DlgShowIconID; 128 is the program icon) as a square
    // picture of the side, kept by this object for each side asked for; an
    // empty picture when the id names no icon or the icon does not load;
    // null when no picture can be made (tried again at the next call).
    CImgBase* GetDlgIcon(int side);

    // A colour value of color_config.ini: up to three numbers (red, green,
    // blue) separated by commas, a run of commas counting as one; each
    // number is read as a decimal (sign, fraction and exponent allowed,
    // anything after it ignored, 0 when there is none), truncated toward
    // zero and cut to its low 8 bits. Missing numbers are 0.
    static COLORREF ParseColor(std::string_view text);

private:
    void LoadStyle(const std::string& programFolder);
    void LoadColors();
    COLORREF ReadColor(const char* key, COLORREF defaultColour) const;
    int ReadInt(const char* key, int defaultValue) const;

    std::string m_themeFolder;
    std::string m_commonFolder; // formed, not read by any window
    std::string m_logoFolder;   // where the program icon lies
    int m_style = 0;
    Colors m_colors;
    int m_buttonZoomSize = 1; // stored only
    int m_isDlgShowIcon = 1;
    int m_dlgShowIconId = 128;
    std::map<int, CImgBase*> m_dlgIcons; // by side; owned
};

// The program-wide theme's folder (a copy).
std::string GetThemeFolder();
