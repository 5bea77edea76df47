// The theme the build draws: every picture the program loads is there and
// is a picture; the style's colours are the ones it ships. A contact sheet
// of the whole theme goes to the build folder's screenshots/ for a look.

#include "BindImage.h"
#include "UiTestSupport.h"

#include <QDirIterator>
#include <QImageReader>
#include <QPainter>

namespace {

// The built program's folder; its trailing slash lets every relative name be appended to it
// directly.
const std::string kProgramFolder = ZV_BINARY_DIR "/bin/";

std::string PathOf(const SkinNames::Entry& entry)
{
    const std::string root = kProgramFolder + SkinNames::kThemeRoot;
    // Style entries sit in the Default style's folder and others directly under the theme root, so
    // a Style entry named "a.png" is looked up as <root>Default/a.png.
    return (entry.folder == SkinNames::Folder::Style ? root + "Default/" : root) + entry.name;
}

TEST(ThemeFiles, EveryPictureTheProgramLoadsIsThere)
{
    // Starts the picture library, which must happen before SCreateImage is called.
    CImgBase::SInitGuidPlus();
    for (const SkinNames::Entry& entry : SkinNames::kAll) {
        const std::string path = PathOf(entry);
        CImgBase* picture = CImgBase::SCreateImage();
        ASSERT_NE(picture, nullptr);
        // LoadFileA answers 1 on success; the path is streamed into the message so a failure names
        // the missing file.
        EXPECT_EQ(picture->LoadFileA(path.c_str()), 1) << path;
        // A width above 0 shows the file was decoded as a picture, not merely found.
        EXPECT_GT(picture->GetWidth(), 0) << path;
        CImgBase::SDeleteImage(picture);
    }
    CImgBase* icon = CImgBase::SCreateImage();
    // The program icon is kept in the logo folder rather than in the theme, so the loop above does
    // not check it.
    const std::string iconPath = kProgramFolder + SkinNames::kLogoFolder + SkinNames::kProgramIcon;
    EXPECT_EQ(icon->LoadFileA(iconPath.c_str()), 1) << "the program icon";
    CImgBase::SDeleteImage(icon);

    QImageReader loading(QString::fromStdString(kProgramFolder + "Theme/" + SkinNames::kLoadingGif));
    // More than one image in the file means the loading GIF is animated rather than a single still
    // frame.
    EXPECT_GT(loading.imageCount(), 1) << "the loading picture moves";
}

TEST(ThemeFiles, TheDefaultStyleIsReadFromTheProgramFolder)
{
    const CPathManager theme(kProgramFolder);
    EXPECT_EQ(theme.GetThemeFolder(), kProgramFolder + "Theme/Default/");
    EXPECT_TRUE(theme.IsFlatDesign());
    // ThemeTest expects this entry to default to RGB(60, 60, 60) when no colour file is present,
    // so reading RGB(236, 239, 243) shows the shipped file was read.
    EXPECT_EQ(theme.GetColors().wndPopoTitle[2], RGB(236, 239, 243)) << "color_config.ini is shipped";
    EXPECT_EQ(theme.GetColors().btnNormalText, RGB(255, 255, 255));
}

// Every picture of the theme at twice its size, on a neutral grey, named.
TEST(ThemeFiles, ContactSheet)
{
    QStringList files;
    QDirIterator it(QString::fromStdString(kProgramFolder + "Theme"), {"*.jpg", "*.JPG", "*.bmp", "*.png", "*.gif"},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Sorting keeps the sheet's order the same from run to run, whatever order the directory
    // listing gives.
    files.sort();
    ASSERT_FALSE(files.isEmpty());
    const int width = 1400;
    // The canvas is made taller than needed and is cropped to the used height when it is saved.
    QImage sheet(width, 3000, QImage::Format_RGB32);
    sheet.fill(QColor(205, 205, 205));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    int x = 10;
    int y = 10;
    int rowHeight = 0;
    // The extra 6 skips "Theme/", so each label is the file's path inside the theme folder.
    const int rootLength = static_cast<int>(kProgramFolder.size()) + 6;
    for (const QString& file : files) {
        QImage picture(file);
        // Wide pictures are halved first so that doubling them does not overrun the row: a
        // 400-pixel picture becomes 200 and is drawn at 400.
        if (picture.width() > 200) picture = picture.scaledToWidth(picture.width() / 2, Qt::SmoothTransformation);
        const QImage zoomed = picture.scaled(picture.size() * 2);
        // Each cell is at least 150 pixels wide, leaving room for the label under a small picture.
        const int cell = std::max(zoomed.width(), 150);
        // If the next cell would pass the 1400-pixel width, drawing moves to a new row below the
        // tallest picture of the current one.
        if (x + cell > width) {
            x = 10;
            y += rowHeight + 10;
            rowHeight = 0;
        }
        painter.drawImage(x, y, zoomed);
        painter.drawText(x, y + zoomed.height() + 12, file.mid(rootLength));
        x += cell + 12;
        // The extra 16 pixels leave room for the label drawn under the picture.
        rowHeight = std::max(rowHeight, zoomed.height() + 16);
    }
    // The painter must be ended before the sheet is copied and saved.
    painter.end();
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    EXPECT_TRUE(sheet.copy(0, 0, width, y + rowHeight + 10).save(ZV_BINARY_DIR "/screenshots/theme.png"));
}

} // namespace
