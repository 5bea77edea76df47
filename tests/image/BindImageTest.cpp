/*
 * Tests the picture cache that is keyed by path text. LoadImgByFileW and LoadImgByFileA with a
 * nonzero second argument add the file and return its picture; with zero they only look it up.
 * AddBindImgW and AddBindImgA add an entry without returning anything. The fixture starts the
 * library before each test and stops it after, and stopping empties the cache.
 */
#include "BindImage.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "UnicodeText.h"

#include <QBuffer>
#include <QImageWriter>

#include <filesystem>
#include <string>

using imagetest::Quadrants;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using BindImageTest = imagetest::StartedLibrary;

// Encodes the Quadrants picture as PNG in memory through a QBuffer and then writes those bytes, so
// each call replaces the file's whole content.
void WritePng(const std::filesystem::path& path, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(Quadrants(width, height));
    WriteFile(path, bytes.toStdString());
}

TEST_F(BindImageTest, OnePicturePerPath)
{
    TempDir dir;
    const std::filesystem::path path = dir.Path() / "button.png";
    WritePng(path, 12, 9);
    const std::wstring wide = path.wstring();

    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 0), nullptr); // never added: not loaded
    CImgBase* first = LoadImgByFileW(wide.c_str(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->HasPic(), 1);
    EXPECT_EQ(first->GetWidth(), 12);
    // A second adding load returns the very same pointer, because the cache keeps one picture per
    // key.
    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 1), first);
    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 0), first);
    EXPECT_EQ(LoadImgByFileA(path.c_str(), 0), first); // the UTF-8 path is the same key

    // Neither a changed file nor a second add reloads the kept picture.
    WritePng(path, 3, 3);
    // The key is already present, so this add keeps the 12-wide picture and does not read the new
    // 3-wide file.
    AddBindImgW(wide.c_str());
    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 1)->GetWidth(), 12);

    // Another spelling of the same file is another entry.
    const std::wstring other = (dir.Path() / "." / "button.png").wstring();
    // The key is the path text, not the file it names, so the "./" spelling misses the cache and
    // gets a separate entry.
    CImgBase* second = LoadImgByFileW(other.c_str(), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

TEST_F(BindImageTest, FilesThatDoNotLoadAreTriedAgain)
{
    TempDir dir;
    const std::filesystem::path path = dir.Path() / "later.png";
    const std::string narrow = path.string();
    // A missing file and then a file that is not a picture both return null and leave no entry, so
    // the later add still reads the real PNG.
    EXPECT_EQ(LoadImgByFileA(narrow.c_str(), 1), nullptr);
    WriteFile(path, "no picture");
    EXPECT_EQ(LoadImgByFileA(narrow.c_str(), 1), nullptr);
    WritePng(path, 5, 5);
    AddBindImgA(narrow.c_str());
    // A lookup without adding finds the picture that AddBindImgA stored, five pixels wide.
    CImgBase* image = LoadImgByFileA(narrow.c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 5);
}

TEST_F(BindImageTest, EmptyAndNullPathsAddNothing)
{
    // Adds and loads ignore null and empty paths alike, and none of them creates an entry.
    AddBindImgA(nullptr);
    AddBindImgA("");
    AddBindImgW(L"");
    EXPECT_EQ(LoadImgByFileW(L"", 1), nullptr);
    EXPECT_EQ(LoadImgByFileA(nullptr, 1), nullptr);
    EXPECT_EQ(LoadImgByFileA("", 1), nullptr);
}

TEST_F(BindImageTest, StoppingTheLibraryEmptiesTheCacheAndRefusesAdds)
{
    TempDir dir;
    const std::filesystem::path path = dir.Path() / "skin.png";
    WritePng(path, 4, 4);
    const std::wstring wide = path.wstring();
    ASSERT_NE(LoadImgByFileW(wide.c_str(), 1), nullptr);

    // Stopping the library drops every cached picture, and while it is stopped even an adding load
    // returns null.
    CImgBase::SFreeGuidPlus();
    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 0), nullptr);
    EXPECT_EQ(LoadImgByFileW(wide.c_str(), 1), nullptr);

    // After a restart the same path loads again from the file.
    CImgBase::SInitGuidPlus();
    EXPECT_NE(LoadImgByFileW(wide.c_str(), 1), nullptr);
}

} // namespace
