// The theme: the style and its folder, colour values as written in
// color_config.ini, each style's defaults, the rounded-design switch, and
// the popup face drawn from the colours.

#include "MemDC.h"
#include "UiTestSupport.h"

namespace {

using testsupport::PixelAt;
using testsupport::WriteFile;

TEST(ThemeColour, ValuesReadAsRedGreenBlueBytes)
{
    // Each case pairs a text as it would stand in color_config.ini with the colour it must parse
    // to.
    const struct
    {
        const char* text;
        COLORREF expected;
    } cases[] = {
        {"180,180,180", RGB(180, 180, 180)},
        {"255", RGB(255, 0, 0)},             // missing parts are 0
        {"300,0,0", RGB(44, 0, 0)},          // the low 8 bits
        {"", RGB(0, 0, 0)},                  // present but empty
        {"0,,255", RGB(0, 255, 0)},          // a run of commas is one separator
        {",,7", RGB(7, 0, 0)},               // leading commas too
        {"-1,-1,-1", RGB(255, 255, 255)},    // negative values wrap
        {"1,2,3,4", RGB(1, 2, 3)},           // only three parts count
        {" 12.9, 7 ,3x", RGB(12, 7, 3)},     // blanks before, fraction and junk after
        {"2.5e1,+20,abc", RGB(25, 20, 0)},   // exponent, sign, no number
        {"1e20,99999999999,-1e20", RGB(255, 255, 0)}, // held to the int range first
        {"0x10,1.,.5", RGB(0, 1, 0)},        // no hexadecimal
    };
    // ParseColor is static, so it is tested without reading any file.
    for (const auto& c : cases)
        EXPECT_EQ(CPathManager::ParseColor(c.text), c.expected) << '"' << c.text << '"';
}

class Theme : public testsupport::SkinTest
{
protected:
    // Builds a new CPathManager on each call, so files written just before are read; the
    // program-wide Instance is not changed.
    CPathManager Read() const { return CPathManager(ProgramFolder()); }
    // UIStyle.ini sits in the program folder itself, not in the style folder.
    void WriteStyle(const std::string& text) { WriteFile(ProgramFolder() + "UIStyle.ini", text); }
};

TEST_F(Theme, TheStyleNamesTheFolderOfItsPictures)
{
    const struct
    {
        const char* uiStyle; // "" for no file
        const char* folder;
    } cases[] = {
        {"", "Theme/Default/"},
        {"[CONFIG]\nUI_STYLE=5\n", "Theme/Default/"}, // no [STYLE5]
        {"[CONFIG]\nUI_STYLE=1\n[STYLE1]\nFOLDER=Night\n", "Theme/Night/"},
        {"[config]\nui_style=1\n[style1]\nfolder=Night\n", "Theme/Night/"},
        {"[CONFIG]\nUI_STYLE=1\n[STYLE1]\nFOLDER=\n", "Theme//"},
    };
    for (const auto& c : cases) {
        // Removing the file first lets a case with an empty text run with no UIStyle.ini at all.
        std::filesystem::remove(ProgramFolder() + "UIStyle.ini");
        if (*c.uiStyle != '\0') WriteStyle(c.uiStyle);
        // The folder is "Theme/" plus FOLDER plus "/": an empty FOLDER gives "Theme//", and a
        // missing section falls back to Default.
        EXPECT_EQ(Read().GetThemeFolder(), ProgramFolder() + c.folder) << c.uiStyle;
    }
}

TEST_F(Theme, WithoutColourFileEachStyleHasItsDefaults)
{
    // SkinTest::SetUp writes no color_config.ini, so these are the built-in defaults of the plain
    // style.
    const CPathManager::Colors plain = Read().GetColors();
    EXPECT_EQ(plain.wndPopoTitle[0], RGB(180, 180, 180));
    EXPECT_EQ(plain.wndPopoTitle[1], RGB(255, 255, 255));
    EXPECT_EQ(plain.wndPopoTitle[2], RGB(60, 60, 60));
    EXPECT_EQ(plain.dlgPopupBase, RGB(127, 127, 127));
    EXPECT_EQ(plain.listItemBK[0], RGB(255, 255, 255));
    EXPECT_EQ(plain.listItemBKFocus[1], RGB(255, 255, 255));
    EXPECT_EQ(plain.groupBK, RGB(240, 240, 240));
    EXPECT_EQ(plain.broderStyle, 1);
    EXPECT_EQ(plain.dlgLeft, RGB(222, 227, 233));

    // Switching to style 2 selects that style's own set of defaults.
    WriteStyle("[CONFIG]\nUI_STYLE=2\n[STYLE2]\nFOLDER=Default\n");
    const CPathManager::Colors style2 = Read().GetColors();
    EXPECT_EQ(style2.wndPopoTitle[0], RGB(133, 181, 227));
    EXPECT_EQ(style2.wndPopoTitle[1], RGB(255, 255, 255));
    EXPECT_EQ(style2.dlgPopupBase, RGB(15, 76, 139));
    EXPECT_EQ(style2.listItemBK[0], 0u) << "style 2 does not read the list colours";
    EXPECT_EQ(style2.listHeadCtrlBK[1], 0u);

    // Listed keys of style 2 read the file, unlisted ones stay 0.
    WriteFile(StyleFolder() + SkinNames::kColorConfig,
              "[COLOR]\nm_dwRGBDlgPopupBase=1,2,3\nm_dwRGBListItemBK[0]=9,9,9\n");
    // In style 2, m_dwRGBDlgPopupBase is read from the file, but the list colour keeps 0 even
    // though the file gives it.
    const CPathManager::Colors read = Read().GetColors();
    EXPECT_EQ(read.dlgPopupBase, RGB(1, 2, 3));
    EXPECT_EQ(read.listItemBK[0], 0u);
}

TEST_F(Theme, ColourFileKeysAreReadWithoutRegardToCase)
{
    // Reload writes the file and rereads the program-wide theme; keys are lower-case and there are
    // blanks around "=".
    Reload("[color]\nm_dwrgbdlgpopupbasebk=10,20,30\nm_dwRGBBorder=\nm_dwRGBBtnOverText = 0 , 0 , 200\n"
           "m_dwBroderStyle=7\n");
    const CPathManager::Colors& colours = CPathManager::Instance().GetColors();
    EXPECT_EQ(colours.dlgPopupBaseBK, RGB(10, 20, 30));
    EXPECT_EQ(colours.border, RGB(0, 0, 0)) << "present and empty reads as black";
    EXPECT_EQ(colours.btnOverText, RGB(0, 0, 200));
    EXPECT_EQ(colours.broderStyle, 7);
    EXPECT_EQ(colours.btnNormalText, RGB(0, 0, 0)) << "missing keys keep their defaults";
}

TEST_F(Theme, TheFirstPartOfTheFlatSwitchDecides)
{
    const struct
    {
        const char* value; // null for no key
        bool flat;
    } cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"256", false}, {"0,5,5", false}, {"2", true}};
    for (const auto& c : cases) {
        WriteFile(StyleFolder() + SkinNames::kColorConfig,
                  c.value != nullptr ? std::string("[COLOR]\nm_nFlatDesign=") + c.value + "\n" : "");
        EXPECT_EQ(Read().IsFlatDesign(), c.flat) << (c.value != nullptr ? c.value : "(none)");
    }
}

TEST_F(Theme, PopupFaceIsFramedByOnePixel)
{
    Reload("[COLOR]\nm_dwRGBDlgPopupBase=10,20,30\nm_dwRGBDlgPopupBaseBK=200,210,220\n"
           "m_dwRGBWndPopoTitle[0]=0,0,0\nm_dwRGBWndPopoTitle[1]=200,0,0\n");
    mfcx::MemDC dc(20, 10);
    CPathManager::Instance().DrawPopupFrame(dc, mfcx::Rect(0, 0, 20, 10));
    // The outermost ring of pixels takes the popup base colour and everything inside it takes the
    // base background.
    EXPECT_EQ(PixelAt(dc.Image(), 0, 0), RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(dc.Image(), 19, 9), RGB(10, 20, 30));
    EXPECT_EQ(PixelAt(dc.Image(), 1, 1), RGB(200, 210, 220));
    EXPECT_EQ(PixelAt(dc.Image(), 18, 8), RGB(200, 210, 220));

    mfcx::MemDC title(4, 11);
    // The title gradient runs down the 11 rows from title[0] to title[1]; the middle row 5 is
    // halfway, so its red is 200 * 5 / 10 = 100.
    CPathManager::Instance().DrawPopupGradient(title, mfcx::Rect(0, 0, 4, 11));
    EXPECT_EQ(PixelAt(title.Image(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(title.Image(), 3, 10), RGB(200, 0, 0));
    EXPECT_EQ(PixelAt(title.Image(), 2, 5), RGB(100, 0, 0));
}

TEST_F(Theme, DialogIconIsTheProgramIconAtTheAskedSize)
{
    // A 64-by-64 picture is written so that the asked sizes below show scaling.
    testsupport::WritePicture(ProgramFolder() + SkinNames::kLogoFolder + SkinNames::kProgramIcon, 64, 64, kBlue);
    CPathManager& theme = CPathManager::Instance();
    CImgBase* icon = theme.GetDlgIcon(18);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetWidth(), 18);
    EXPECT_EQ(theme.GetDlgIcon(23)->GetHeight(), 23);

    // DlgShowIconID selects another icon; no picture of id 5 exists, so a new CPathManager still
    // returns an object but it holds no picture.
    WriteStyle("[CONFIG]\nDlgShowIconID=5\n");
    CPathManager other(ProgramFolder());
    ASSERT_NE(other.GetDlgIcon(18), nullptr);
    EXPECT_EQ(other.GetDlgIcon(18)->HasPic(), 0) << "no icon of that id";
}

} // namespace
