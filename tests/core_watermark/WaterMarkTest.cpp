#include "ImgBase.h"
#include "TestSupport.h"
#include "WaterMark.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);

// 200 x 100: transparent on the left half, opaque blue on the right half.
QImage HalfBlueMark()
{
    QImage mark(200, 100, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) mark.setPixel(x, y, kBlue);
    }
    return mark;
}

void SaveImage(const QImage& image, const std::filesystem::path& path, const char* format)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format));
}

bool Near(QRgb actual, QRgb expected)
{
    return std::abs(qRed(actual) - qRed(expected)) <= 8 && std::abs(qGreen(actual) - qGreen(expected)) <= 8 &&
           std::abs(qBlue(actual) - qBlue(expected)) <= 8;
}

std::set<std::string> Listing(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// The user's copy of the watermark lies in a private config folder; the
// program folder (the test's) has none.
class WaterMarkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (m_home.Folder() + "config").c_str(), 1);
        CImgBase::SInitGuidPlus();
    }
    void TearDown() override { CImgBase::SFreeGuidPlus(); }

    std::filesystem::path WatermarkPath() const
    {
        return m_home.Path() / "config" / "ZorvanePlayer" / "Theme" / "watermark.dat";
    }

    TempDir m_home;
    TempDir m_captures;
};

TEST_F(WaterMarkTest, MarksCapturedPicturesWhereTheMarkIsOpaque)
{
    SaveImage(HalfBlueMark(), WatermarkPath(), "png");
    CWaterMark service;
    service.Load();
    service.Enable(1);

    struct Case
    {
        int kind;
        const char* name;
        const char* format;
    };
    for (const Case& c : {Case{0, "capture.bmp", "bmp"}, Case{1, "capture.jpg", "jpeg"}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path capture = m_captures.Path() / c.name;
        QImage red(704, 576, QImage::Format_RGB32);
        red.fill(kRed);
        SaveImage(red, capture, c.format);
        ASSERT_EQ(chmod(capture.c_str(), 0640), 0);

        ASSERT_EQ(service.Compose(capture.c_str(), c.kind), 1);
        const QImage marked(QString::fromStdString(capture.string()), c.format);
        ASSERT_EQ(marked.size(), QSize(704, 576));
        for (const auto& [x, y] : {std::pair{10, 10}, {300, 288}, {10, 570}}) EXPECT_TRUE(Near(marked.pixel(x, y), kRed));
        for (const auto& [x, y] : {std::pair{400, 10}, {693, 288}, {703, 575}}) EXPECT_TRUE(Near(marked.pixel(x, y), kBlue));
        struct stat info{};
        ASSERT_EQ(stat(capture.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
    // Each capture used its own temporary file, and none remains.
    EXPECT_EQ(Listing(m_captures.Path()), (std::set<std::string>{"capture.bmp", "capture.jpg"}));
}

TEST_F(WaterMarkTest, LeavesCapturesAloneUnlessLoadedAndEnabled)
{
    const std::filesystem::path capture = m_captures.Path() / "capture.jpg";
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(kRed);
    SaveImage(red, capture, "jpeg");
    const std::string original = ReadFile(capture);

    CWaterMark service;
    service.Load(); // no watermark file anywhere
    service.Enable(1);
    EXPECT_EQ(service.Compose(capture.c_str(), 1), 0);

    WriteFile(WatermarkPath(), "not a picture");
    service.Load();
    EXPECT_EQ(service.Compose(capture.c_str(), 1), 0);

    SaveImage(HalfBlueMark(), WatermarkPath(), "png");
    service.Load();
    service.Enable(0);
    EXPECT_EQ(service.Compose(capture.c_str(), 1), 0);
    service.Enable(1);
    service.Unload();
    EXPECT_EQ(service.Compose(capture.c_str(), 1), 0);
    EXPECT_EQ(ReadFile(capture), original);
}

// A capture that cannot be marked, or a marked picture that cannot be
// saved, keeps the capture exactly as it was written.
TEST_F(WaterMarkTest, FailuresKeepTheCaptureAsWritten)
{
    SaveImage(HalfBlueMark(), WatermarkPath(), "png");
    CWaterMark service;
    service.Load();
    service.Enable(1);

    const std::filesystem::path broken = m_captures.Path() / "broken.jpg";
    WriteFile(broken, "half a capture");
    EXPECT_EQ(service.Compose(broken.c_str(), 1), 0);
    EXPECT_EQ(ReadFile(broken), "half a capture");

    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(kRed);
    const std::filesystem::path capture = m_captures.Path() / "capture.bmp";
    SaveImage(red, capture, "bmp");
    const std::string original = ReadFile(capture);
    EXPECT_EQ(service.Compose(capture.c_str(), 2), 0);
    EXPECT_EQ(service.Compose(nullptr, 0), 0);

    // A capture in a folder where nothing can be made (one reached through
    // /proc/self/fd, even for root): the marked picture cannot be saved
    // beside it, so the capture stays as written and nothing is left over.
    const int fd = memfd_create("capture", 0);
    ASSERT_GE(fd, 0);
    const std::string procCapture = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_EQ(write(fd, original.data(), original.size()), static_cast<ssize_t>(original.size()));
    EXPECT_EQ(service.Compose(procCapture.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(procCapture), original);
    close(fd);
}

} // namespace
