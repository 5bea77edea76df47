/*
 * Tests CImgBase, the library's picture object, against Qt's own codecs and painter. Pictures are
 * saved through the library and read back with QImageReader, or encoded with QImageWriter and
 * loaded through the library, and then compared pixel by pixel. Most tests use the StartedLibrary
 * fixture, which starts the library before each test and stops it after; the lifecycle test calls
 * SInitGuidPlus and SFreeGuidPlus itself. The support header's Picture owns each library picture
 * and releases it through SDeleteImage. The magic-byte checks show that save types 1, 2 and 3
 * write JPEG, BMP and PNG.
 */
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include "ByteWriter.h"
#include "UnicodeText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <filesystem>
#include <string>

using imagetest::Filled;
using imagetest::Near;
using imagetest::Picture;
using imagetest::Quadrants;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using ImageTest = imagetest::StartedLibrary;

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

// The picture a file decodes to, read by Qt directly.
QImage ReadBack(const std::filesystem::path& path)
{
    // Only Qt decodes the file here, so what the library wrote is judged without the library's own
    // loader.
    QImageReader reader(QString::fromStdString(path.string()));
    return reader.read();
}

// Encodes to the named Qt format inside a QBuffer and returns the raw bytes, for writing to files
// or passing to LoadBuf.
std::string EncodeWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes.toStdString();
}

// A BMP header that claims 20000 x 20000 pixels of 32 bits and carries none.
std::string HugeBmpHeader()
{
    // Fields sit at fixed BMP offsets: 2 is the file size, 10 the data start, 14 the info header
    // size, 18 and 22 the width and height, 26 the planes and 28 the bits per pixel. Nothing
    // follows the 54 header bytes, yet the claimed pixels would need 20000 × 20000 × 4 =
    // 1,600,000,000 bytes.
    testkit::Bytes bytes;
    testkit::PutBytes(bytes, 0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("BM"), 2));
    testkit::Put32(bytes, 2, 54);
    testkit::Put32(bytes, 10, 54);
    testkit::Put32(bytes, 14, 40);
    testkit::Put32(bytes, 18, 20000);
    testkit::Put32(bytes, 22, 20000);
    testkit::Put16(bytes, 26, 1);
    testkit::Put16(bytes, 28, 32);
    testkit::Put32(bytes, 50, 0);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ImageLifecycle, PicturesAreRefusedWhileTheLibraryIsStopped)
{
    // Freeing first leaves the library stopped whatever an earlier test left behind, so
    // SCreateImage must return null.
    CImgBase::SFreeGuidPlus();
    EXPECT_EQ(CImgBase::SCreateImage(), nullptr);
    CImgBase::SInitGuidPlus();
    CImgBase* image = CImgBase::SCreateImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->HasPic(), 0);
    CImgBase::SDeleteImage(image);
    // SDeleteImage nulls the caller's pointer, so the next call passes null.
    EXPECT_EQ(image, nullptr);
    CImgBase::SDeleteImage(image); // null is ignored
    CImgBase::SFreeGuidPlus();
    EXPECT_EQ(CImgBase::SCreateImage(), nullptr);
}

// The playback core uses pictures in a process that has no Qt application
// object; JPEG comes from an image-format plug-in that must load without one.
TEST_F(ImageTest, RoundTripsJpegBmpAndPngWithoutAnApplicationObject)
{
    // The test binary creates no QCoreApplication, so a passing JPEG case shows the plug-in loaded
    // without one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    struct Case
    {
        int type;
        const char* name;
        std::string magic;
        int tolerance;
    };
    // Each case pairs a save type with the first bytes its files start with. JPEG is allowed 8 per
    // channel because it is lossy; BMP and PNG must match exactly.
    const Case cases[] = {
        {1, "capture.jpg", "\xFF\xD8\xFF", 8},
        {2, "capture.bmp", "BM", 0},
        {3, "capture.png", "\x89PNG", 0},
    };
    TempDir dir;
    Picture source(Quadrants(64, 48));
    ASSERT_EQ(source->HasPic(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = dir.Path() / c.name;
        ASSERT_EQ(source->SaveToFile(c.type, path.c_str()), 1);
        EXPECT_EQ(ReadFile(path).substr(0, c.magic.size()), c.magic);

        Picture loaded;
        ASSERT_EQ(loaded->LoadFile(Wide(path).c_str()), 1);
        ASSERT_EQ(loaded->HasPic(), 1);
        EXPECT_EQ(loaded->GetWidth(), 64);
        EXPECT_EQ(loaded->GetHeight(), 48);
        EXPECT_EQ(loaded->GetType(), 1);
        const QImage& pixels = *loaded->GetImage();
        // The quadrant borders are at x 32 and y 24, so the sample points lie 8 pixels inside the
        // red, green, blue and white quadrants, away from those borders.
        EXPECT_TRUE(Near(pixels.pixel(8, 8), qRgb(255, 0, 0), c.tolerance));
        EXPECT_TRUE(Near(pixels.pixel(56, 8), qRgb(0, 255, 0), c.tolerance));
        EXPECT_TRUE(Near(pixels.pixel(8, 40), qRgb(0, 0, 255), c.tolerance));
        EXPECT_TRUE(Near(pixels.pixel(56, 40), qRgb(255, 255, 255), c.tolerance));
    }
}

TEST_F(ImageTest, NarrowPathsAreUtf8AndEverySpellingSavesItsType)
{
    TempDir dir;
    Picture source(Quadrants(16, 16));
    // The folder name holds non-ASCII UTF-8 bytes. The narrow calls must read char paths as UTF-8,
    // and the wide call gets the same path converted.
    const std::string folder = dir.Folder() + "Aufnahme-\xC3\xA4\xE6\x88\xAA/";
    std::filesystem::create_directories(folder);
    // No extension is given, so each spelling must choose its format itself; the checks below
    // confirm the format from the file content.
    EXPECT_EQ(source->SaveToJPGFileA((folder + "a").c_str()), 1);
    EXPECT_EQ(source->SaveToBMPFile((folder + "b").c_str()), 1);
    EXPECT_EQ(source->SaveToPNGFileW(Utf8ToWide(folder + "c").c_str()), 1);
    EXPECT_EQ(ReadBack(folder + "a").isNull(), false);
    EXPECT_EQ(ReadFile(folder + "b").substr(0, 2), "BM");
    // substr(1, 3) skips the PNG signature's first byte, which is not a letter.
    EXPECT_EQ(ReadFile(folder + "c").substr(1, 3), "PNG");

    Picture loaded;
    EXPECT_EQ(loaded->LoadFileA((folder + "c").c_str()), 1);
    EXPECT_EQ(loaded->GetWidth(), 16);
}

TEST_F(ImageTest, UnknownSaveTypesAndEmptyPicturesWriteNothing)
{
    TempDir dir;
    Picture source(Quadrants(8, 8));
    Picture empty;
    const std::filesystem::path path = dir.Path() / "out";
    // 0, 4 and -1 lie outside the save types 1 to 3. Both save methods refuse them, and the check
    // at the end shows nothing was created.
    for (int type : {0, 4, -1}) {
        EXPECT_EQ(source->SaveToFile(type, path.c_str()), 0) << type;
        EXPECT_EQ(source->SaveAndChangeSizeToFile(type, path.c_str(), 4, 4), 0) << type;
    }
    // An empty picture is refused with a valid type too.
    EXPECT_EQ(empty->SaveToFile(1, path.c_str()), 0);
    EXPECT_EQ(empty->SaveAndChangeSizeToFile(1, path.c_str(), 4, 4), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A file that is no picture answers 0, not 1 with an empty picture, and a
// header that claims a giant picture is refused before anything is decoded.
TEST_F(ImageTest, FilesThatAreNoPictureAnswerZero)
{
    TempDir dir;
    const std::string png = EncodeWithQt(Quadrants(32, 32), "png");
    WriteFile(dir.Path() / "empty.png", "");
    WriteFile(dir.Path() / "text.jpg", "not a picture at all");
    WriteFile(dir.Path() / "cut.png", png.substr(0, png.size() / 2));
    WriteFile(dir.Path() / "huge.bmp", HugeBmpHeader());
    std::filesystem::create_directory(dir.Path() / "folder.png");
    // The last name is 264 characters long, and its load must fail like the others.
    const std::string longPath = dir.Folder() + std::string(260, 'x') + ".png";
    const std::filesystem::path paths[] = {
        dir.Path() / "missing.png", dir.Path() / "empty.png", dir.Path() / "text.jpg",  dir.Path() / "cut.png",
        dir.Path() / "huge.bmp",    dir.Path() / "folder.png", longPath,
    };
    for (const std::filesystem::path& path : paths) {
        SCOPED_TRACE(path.string());
        // Each image starts with a real 4 x 4 picture, so the checks show that a failed load drops
        // the old picture instead of keeping it.
        Picture image(Quadrants(4, 4));
        EXPECT_EQ(image->LoadFile(Wide(path).c_str()), 0);
        EXPECT_EQ(image->HasPic(), 0);
        EXPECT_EQ(image->GetWidth(), 0);
        EXPECT_EQ(image->GetImage(), nullptr);
        // Once the failed load has emptied the picture, it cannot be saved either.
        EXPECT_EQ(image->SaveToFile(1, (dir.Path() / "never.jpg").c_str()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "never.jpg"));
}

TEST_F(ImageTest, BytesAreDecodedByContentAndMayBeFreedAtOnce)
{
    TempDir dir;
    auto bytes = std::make_unique<std::string>(EncodeWithQt(Quadrants(20, 10), "png"));
    Picture fromBytes;
    // The bytes are zeroed and freed right after the load, so the later checks show the picture
    // holds its own pixels.
    ASSERT_EQ(fromBytes->LoadBuf(bytes->data(), static_cast<int>(bytes->size()), 0), 1);
    *bytes = std::string(bytes->size(), '\0');
    bytes.reset();
    EXPECT_EQ(fromBytes->GetWidth(), 20);
    EXPECT_EQ(fromBytes->GetImage()->pixel(2, 2), qRgb(255, 0, 0));

    char garbage[] = "garbage";
    // sizeof counts the trailing zero, so eight bytes are offered. They decode to nothing, and the
    // earlier 20 x 10 picture is dropped.
    EXPECT_EQ(fromBytes->LoadBuf(garbage, sizeof garbage, 0), 0);
    EXPECT_EQ(fromBytes->HasPic(), 0);
    // A null buffer with a nonzero length is refused.
    EXPECT_EQ(fromBytes->LoadBuf(nullptr, 10, 0), 0);

    // The name does not decide the format: a JPEG called ".dat" loads.
    WriteFile(dir.Path() / "watermark.dat", EncodeWithQt(Quadrants(30, 20), "jpeg"));
    Picture fromFile;
    EXPECT_EQ(fromFile->LoadFile(Wide(dir.Path() / "watermark.dat").c_str()), 1);
    EXPECT_EQ(fromFile->GetWidth(), 30);
}

TEST_F(ImageTest, EncodersAreFoundByTheirExactMimeType)
{
    std::string format;
    // GetEncoderClsid returns an index of zero or more on a match and -1 otherwise. When given a
    // string, it stores a format name that QImageWriter accepts.
    EXPECT_GE(CImgBase::GetEncoderClsid(L"image/jpeg", &format), 0);
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains(format.c_str())) << format;
    EXPECT_GE(CImgBase::GetEncoderClsid(L"image/bmp", nullptr), 0);
    EXPECT_GE(CImgBase::GetEncoderClsid(L"image/png", nullptr), 0);
    // Matching is case-sensitive, so the upper-case spelling misses.
    EXPECT_EQ(CImgBase::GetEncoderClsid(L"image/JPEG", &format), -1);
    EXPECT_EQ(CImgBase::GetEncoderClsid(L"image/x-unknown", nullptr), -1);
    EXPECT_EQ(CImgBase::GetEncoderClsid(nullptr, nullptr), -1);
}

TEST_F(ImageTest, ResizedSavesKeepTheSidesThatAreNotGiven)
{
    struct Case
    {
        int width, height;
        int expectedWidth, expectedHeight;
    };
    // A side that is zero or negative keeps the source's side. For the 40 x 30 source, {-5,0}
    // gives 40 x 30, {80,0} gives 80 x 30 and {0,15} gives 40 x 15.
    const Case cases[] = {
        {0, 0, 40, 30}, {40, 30, 40, 30}, {-5, 0, 40, 30}, {80, 0, 80, 30}, {0, 15, 40, 15}, {10, 7, 10, 7},
    };
    TempDir dir;
    Picture source(Quadrants(40, 30));
    const std::filesystem::path plain = dir.Path() / "plain.png";
    ASSERT_EQ(source->SaveToFile(3, plain.c_str()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::filesystem::path path = dir.Path() / "sized.png";
        ASSERT_EQ(source->SaveAndChangeSizeToFile(3, path.string().c_str(), c.width, c.height), 1);
        const QImage back = ReadBack(path);
        EXPECT_EQ(back.width(), c.expectedWidth);
        EXPECT_EQ(back.height(), c.expectedHeight);
        // A result at the source size must be byte-identical to the plain save, so no resampling
        // happened; the {0,0}, {40,30} and {-5,0} cases take this branch.
        if (c.expectedWidth == 40 && c.expectedHeight == 30) {
            EXPECT_EQ(ReadFile(path), ReadFile(plain)); // exactly the plain save
        } else {
            // A real resize writes a 32-bit ARGB picture, and after scaling the corners are still
            // red at top left and white at bottom right.
            EXPECT_TRUE(back.hasAlphaChannel()); // a new 32-bit ARGB picture
            EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_EQ(back.pixel(back.width() - 1, back.height() - 1), qRgb(255, 255, 255));
        }
    }
}

// The overlay is stretched over the whole picture and its own alpha decides
// what shows through.
TEST_F(ImageTest, AppendDrawImageStretchesTheOverlayOverThePicture)
{
    // The 4 x 2 overlay is transparent in columns 0 and 1 and opaque blue in columns 2 and 3.
    // Stretched to 40 pixels, each column covers 10, so x 20 to 39 turn blue and x 0 to 19 stay
    // red.
    Picture base(Filled(40, 30, qRgb(255, 0, 0)));
    QImage overlay = Filled(4, 2, qRgba(0, 0, 0, 0));
    overlay.setPixel(2, 0, qRgba(0, 0, 255, 255));
    overlay.setPixel(3, 0, qRgba(0, 0, 255, 255));
    overlay.setPixel(2, 1, qRgba(0, 0, 255, 255));
    overlay.setPixel(3, 1, qRgba(0, 0, 255, 255));
    Picture mark(overlay);

    ASSERT_EQ(base->AppendDrawImage(mark.get()), 1);
    const QImage& pixels = *base->GetImage();
    EXPECT_EQ(pixels.size(), QSize(40, 30));
    EXPECT_EQ(pixels.pixel(5, 15), qRgb(255, 0, 0)); // under the transparent half
    EXPECT_EQ(pixels.pixel(35, 15), qRgb(0, 0, 255)); // under the opaque half
    EXPECT_EQ(pixels.pixel(35, 0), qRgb(0, 0, 255));
    EXPECT_EQ(pixels.pixel(39, 29), qRgb(0, 0, 255));

    Picture half(Filled(40, 30, qRgb(255, 0, 0)));
    // An alpha of 128 blends blue over red: red becomes 255 × 127 / 255 = 127 and blue becomes 255
    // × 128 / 255 = 128, each within 1.
    QImage halfBlue = Filled(1, 1, qRgba(0, 0, 255, 128));
    ASSERT_EQ(half->AppendDrawImage(&halfBlue), 1);
    EXPECT_TRUE(Near(half->GetImage()->pixel(20, 15), qRgb(127, 0, 128), 1));
}

TEST_F(ImageTest, AppendDrawImageWithAnEmptySideChangesNothing)
{
    Picture base(Filled(8, 8, qRgb(0, 255, 0)));
    Picture empty;
    Picture mark(Filled(2, 2, qRgb(0, 0, 255)));
    QImage nullImage;
    // Every empty side returns 0 and leaves the base green: a null pointer of either type, an
    // empty library picture, a null QImage or an empty base.
    EXPECT_EQ(base->AppendDrawImage(static_cast<CImgBase*>(nullptr)), 0);
    EXPECT_EQ(base->AppendDrawImage(static_cast<QImage*>(nullptr)), 0);
    EXPECT_EQ(base->AppendDrawImage(empty.get()), 0);
    EXPECT_EQ(base->AppendDrawImage(&nullImage), 0);
    EXPECT_EQ(empty->AppendDrawImage(mark.get()), 0);
    EXPECT_EQ(empty->HasPic(), 0);
    EXPECT_EQ(base->GetImage()->pixel(4, 4), qRgb(0, 255, 0));
}

TEST_F(ImageTest, AppendDrawImagePaintsOnPalettePictures)
{
    // QPainter cannot draw on an Indexed8 image, so this base shows AppendDrawImage still paints
    // and the pixel reads back blue.
    QImage palette = Filled(6, 6, qRgb(255, 0, 0)).convertToFormat(QImage::Format_Indexed8);
    ASSERT_EQ(palette.format(), QImage::Format_Indexed8);
    Picture base(palette);
    Picture mark(Filled(1, 1, qRgb(0, 0, 255)));
    ASSERT_EQ(base->AppendDrawImage(mark.get()), 1);
    EXPECT_EQ(base->GetImage()->pixel(3, 3), qRgb(0, 0, 255));
}

TEST_F(ImageTest, DrawStretchesIntoTheDestinationAtItsOwnSizeForMinusOne)
{
    Picture picture(Filled(5, 4, qRgb(0, 255, 0)));
    QImage target = Filled(30, 30, qRgb(255, 255, 255));
    {
        QPainter painter(&target);
        // A size of -1, -1 draws at the picture's own 5 x 4 at (2,3), covering x 2 to 6 and y 3 to
        // 6. The RECT form stretches it over x 10 to 29 and y 10 to 19, with right and bottom
        // exclusive. Both return 0 here.
        EXPECT_EQ(picture->Draw(&painter, 2, 3, -1, -1, nullptr), 0);
        const RECT stretched{10, 10, 30, 20};
        EXPECT_EQ(picture->Draw(&painter, stretched, nullptr), 0);
    }
    EXPECT_EQ(target.pixel(2, 3), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(6, 6), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(7, 3), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2, 7), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(10, 10), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(29, 19), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(29, 20), qRgb(255, 255, 255));

    Picture empty;
    QImage untouched = Filled(4, 4, qRgb(255, 255, 255));
    QPainter painter(&untouched);
    // An empty picture draws nothing, answers 1 and leaves the target white.
    EXPECT_EQ(empty->Draw(&painter, 0, 0, -1, -1, nullptr), 1);
    // The painter must end before the pixels are read.
    painter.end();
    EXPECT_EQ(untouched.pixel(0, 0), qRgb(255, 255, 255));
}

// A copy shares nothing that either side could free under the other.
TEST_F(ImageTest, CopiesOwnTheirPictures)
{
    CImgBase* original = CImgBase::SCreateImage();
    ASSERT_EQ(original->LoadHBITMAP(Filled(6, 6, qRgb(255, 0, 0))), 1);
    // The copy constructor gives the copy its own pixels: painting it leaves the original red, and
    // the copy is still readable after the original is deleted.
    CImgBase* copy = new CImgBase(*original);
    Picture mark(Filled(1, 1, qRgb(0, 0, 255)));
    ASSERT_EQ(copy->AppendDrawImage(mark.get()), 1);
    EXPECT_EQ(original->GetImage()->pixel(1, 1), qRgb(255, 0, 0));
    CImgBase::SDeleteImage(original);
    EXPECT_EQ(copy->GetImage()->pixel(1, 1), qRgb(0, 0, 255));

    // Assignment likewise gives it its own 6 x 6 picture, still readable after copy is deleted.
    CImgBase* assigned = CImgBase::SCreateImage();
    *assigned = *copy;
    CImgBase::SDeleteImage(copy);
    EXPECT_EQ(assigned->GetWidth(), 6);
    CImgBase::SDeleteImage(assigned);
}

} // namespace
