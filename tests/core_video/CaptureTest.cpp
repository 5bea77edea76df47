/*
 * Checks that a video decoder's CaptureBMP and CaptureJPEG write its last decoded picture to a new
 * image file, or fail and write nothing. Most tests feed PlanesDecoder a raw red-over-blue I420
 * frame, built by RedOverBlue, through a Channel. They then capture the picture and read the file
 * back, either byte by byte or through the image library in Open, sampling pixels with Near.
 * Before each test the fixture points the config folder at a temporary home and sets up the image
 * library. After each test it unloads the watermark, frees the library and drops the debug sink.
 */
#include "ColourBars.h"
#include "DebugOutput.h"
#include "FullDisk.h"
#include "ImgBase.h"
#include "RegularFile.h"
#include "TestSupport.h"
#include "VideoChannel.h"
#include "VideoEncoder.h"
#include "WaterMark.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>

using testsupport::ReadFile;
using testsupport::TempDir;
using videotest::Channel;

namespace {

// A decoder whose packets are whole I420 pictures of a fixed size (line
// sizes width and width / 2): the captures see exactly known pixels.
class PlanesDecoder : public CVDEC
{
public:
    // Both sizes are fixed at construction, so only packets of exactly width * height * 3 / 2
    // bytes become pictures.
    PlanesDecoder(int width, int height) : m_pictureWidth(width), m_pictureHeight(height) {}
    int InitDecoder(int) override { return 1; }
    int Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show) override
    {
        // A packet that TakePacket refuses, or one of any other length, gives 0 and no picture;
        // for 352 x 288 the length must be 152064.
        if (!TakePacket(frameType) || length != m_pictureWidth * m_pictureHeight * 3 / 2) return 0;
        // The planes lie back to back: for 352 x 288, U starts at byte 101376 and V at 101376 +
        // 25344 = 126720.
        const std::uint8_t* u = data + m_pictureWidth * m_pictureHeight;
        const VideoPicture picture{data,
                                   u,
                                   u + m_pictureWidth * m_pictureHeight / 4,
                                   m_pictureWidth,
                                   m_pictureWidth / 2,
                                   m_pictureWidth,
                                   m_pictureHeight,
                                   nullptr};
        // Frame type 0 marks a key frame, matching Channel::Decode, which sends key frames as type
        // 0.
        DeliverPicture(frameType == 0, picture, pts, show);
        return 1;
    }

private:
    const int m_pictureWidth;
    const int m_pictureHeight;
};

// Red over blue: the top half red, the bottom half blue.
testkit::MediaFrame RedOverBlue(int width, int height)
{
    // Each half is a complete I420 picture of height / 2 rows. Appending the halves plane by plane
    // gives full-height planes whose top rows come from red and bottom rows from blue. For 352 x
    // 288 each Y half is 50688 bytes and each chroma half 12672, 152064 in all, the length
    // PlanesDecoder accepts.
    const colourbars::Picture red = colourbars::MakeBars(width, height / 2, {colourbars::kRed});
    const colourbars::Picture blue = colourbars::MakeBars(width, height / 2, {colourbars::kBlue});
    testkit::MediaFrame frame;
    frame.key = true;
    for (const auto* plane : {&red.y, &blue.y, &red.u, &blue.u, &red.v, &blue.v})
        frame.bytes.insert(frame.bytes.end(), plane->begin(), plane->end());
    return frame;
}

// True only when each of red, green and blue is within tolerance of the wanted colour.
bool Near(QRgb actual, const colourbars::Colour& c, int tolerance)
{
    return std::abs(qRed(actual) - c.r) <= tolerance && std::abs(qGreen(actual) - c.g) <= tolerance &&
           std::abs(qBlue(actual) - c.b) <= tolerance;
}

// Reads four bytes at `at` as a little-endian number: the byte at at + 3 is shifted in first and
// ends up highest, so bytes 28 00 00 00 give 40.
std::uint32_t Le32(const std::string& bytes, size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// The capture, opened with the image library.
QImage Open(const std::filesystem::path& path)
{
    // The image is made and freed through the library's own factory pair, and the QImage is copied
    // out before SDeleteImage. On a failed create the test records a failure and returns a null
    // image, whose size then fails the callers' checks.
    CImgBase* image = CImgBase::SCreateImage();
    EXPECT_NE(image, nullptr);
    if (image == nullptr) return {};
    EXPECT_EQ(image->LoadFile(path.c_str()), 1);
    QImage copy = image->GetImage() != nullptr ? *image->GetImage() : QImage();
    CImgBase::SDeleteImage(image);
    return copy;
}

// The capture shows red over blue at 352 x 288.
void ExpectRedOverBlue(const std::filesystem::path& path, int tolerance)
{
    // Rows 10 and 130 lie in the red top half (rows 0 to 143) and rows 160 and 280 in the blue
    // bottom half; columns 10 and 340 sample both sides.
    const QImage shown = Open(path);
    ASSERT_EQ(shown.size(), QSize(352, 288));
    EXPECT_TRUE(Near(shown.pixel(10, 10), colourbars::kRed, tolerance));
    EXPECT_TRUE(Near(shown.pixel(340, 130), colourbars::kRed, tolerance));
    EXPECT_TRUE(Near(shown.pixel(10, 160), colourbars::kBlue, tolerance));
    EXPECT_TRUE(Near(shown.pixel(340, 280), colourbars::kBlue, tolerance));
}

class CaptureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Config lookups then land under this test's temporary home, where
        // WatermarkIsBurntIntoCaptures writes its mark file.
        setenv("XDG_CONFIG_HOME", (m_home.Folder() + "config").c_str(), 1);
        // Paired with SFreeGuidPlus in TearDown; every image library call in these tests runs
        // between the two.
        CImgBase::SInitGuidPlus();
    }
    void TearDown() override
    {
        // Without this, a watermark loaded by one test would stay loaded for the next test's
        // captures.
        GetTheWaterMark().Unload();
        CImgBase::SFreeGuidPlus();
        // Tests install sinks that append to a local string; dropping the sink here keeps later
        // output from reaching a string that no longer exists.
        SetDebugOutputSink({});
    }

    // A channel that has shown red over blue at 352 x 288.
    static std::unique_ptr<Channel> ShowingRedOverBlue()
    {
        // One valid 352 x 288 packet makes the decoder hold a picture, so captures have something
        // to write.
        auto channel = std::make_unique<Channel>(std::make_unique<PlanesDecoder>(352, 288));
        EXPECT_EQ(channel->Decode(RedOverBlue(352, 288)), 1);
        return channel;
    }

    TempDir m_home;
    TempDir m_captures;
};

TEST_F(CaptureTest, CapturesBeforeAnyPictureFail)
{
    std::string trace;
    // Collects the decoder's debug output so the failure message can be searched for.
    SetDebugOutputSink([&](std::string_view text) { trace += text; });
    Channel channel(std::make_unique<PlanesDecoder>(352, 288));
    const std::filesystem::path bmp = m_captures.Path() / "a.bmp";
    const std::filesystem::path jpg = m_captures.Path() / "a.jpg";
    // No packet has been decoded, so the decoder holds no picture and both captures must return 0.
    EXPECT_EQ(channel.Decoder().CaptureBMP(bmp.c_str()), 0);
    EXPECT_EQ(channel.Decoder().CaptureJPEG(jpg.c_str()), 0);
    // The trace must contain the empty-picture message that CaptureBMP logs.
    EXPECT_NE(trace.find("CVDEC::CaptureBMP[yuv 值为空!"), std::string::npos) << trace;
    EXPECT_FALSE(std::filesystem::exists(bmp));
    EXPECT_FALSE(std::filesystem::exists(jpg));
}

TEST_F(CaptureTest, BmpHoldsThePictureBottomUp)
{
    const auto channel = ShowingRedOverBlue();
    const std::filesystem::path path = m_captures.Path() / "capture.bmp";
    ASSERT_EQ(channel->Decoder().CaptureBMP(path.c_str()), 1);

    const std::string file = ReadFile(path);
    // 54 header bytes (a 14-byte file header plus a 40-byte info header) plus the pixels. A row is
    // 352 * 3 = 1056 bytes, already a multiple of 4 and so unpadded, and 288 rows give 304128.
    ASSERT_EQ(file.size(), 54u + 304128u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), 352u);
    EXPECT_EQ(Le32(file, 22), 288u) << "positive: the rows are stored bottom-up";
    // The plane count (1) and bits per pixel (24) are two 16-bit fields, read here as one 32-bit
    // value.
    EXPECT_EQ(Le32(file, 26), 24u << 16 | 1u) << "one plane, 24 bits";
    EXPECT_EQ(Le32(file, 30), 0u);
    EXPECT_EQ(Le32(file, 34), 304128u);
    // The first stored pixel is the bottom left one: blue, blue byte first.
    EXPECT_GE(static_cast<std::uint8_t>(file[54]), 250);
    EXPECT_LE(static_cast<std::uint8_t>(file[56]), 5);
    // Compression is 0, so the small tolerance of 2 holds for the uncompressed pixels.
    ExpectRedOverBlue(path, 2);
}

TEST_F(CaptureTest, JpegShowsThePicture)
{
    const auto channel = ShowingRedOverBlue();
    const std::filesystem::path path = m_captures.Path() / "capture.jpg";
    ASSERT_EQ(channel->Decoder().CaptureJPEG(path.c_str()), 1);
    // A JPEG begins with the start-of-image marker FF D8, followed by the FF of the next marker.
    EXPECT_EQ(ReadFile(path).substr(0, 3), "\xFF\xD8\xFF");
    // The wider tolerance of 16 allows for lossy JPEG compression.
    ExpectRedOverBlue(path, 16);
}

// A decoded picture whose size is no multiple of 4 is captured at the
// rounded size, its last column and row repeated.
TEST_F(CaptureTest, DecodedPictureIsCapturedAtItsRoundedSize)
{
    // One 94 x 62 H.264 key frame, decoded by the real decoder that codec id 0 makes.
    const auto frames = testkit::EncodeVideo({testkit::VideoCodec::H264, 94, 62, 10, 25}, 1);
    Channel channel(CreateVideoDecoder(0));
    ASSERT_EQ(channel.Decode(frames[0]), 1);
    // The picture is held by reference, not copied, until a capture needs
    // it: the reference outlives the codec.
    channel.Decoder().CloseDecoder();
    const std::filesystem::path bmp = m_captures.Path() / "decoded.bmp";
    const std::filesystem::path jpg = m_captures.Path() / "decoded.jpg";
    ASSERT_EQ(channel.Decoder().CaptureBMP(bmp.c_str()), 1);
    ASSERT_EQ(channel.Decoder().CaptureJPEG(jpg.c_str()), 1);
    for (const auto& path : {bmp, jpg}) {
        SCOPED_TRACE(path);
        const QImage shown = Open(path);
        // 94 x 62 rounds up to 96 x 64.
        ASSERT_EQ(shown.size(), QSize(96, 64));
        // The encoder's bars, 11 pixels wide: white, ..., black, then white
        // again up to the picture's edge, which the rounding repeats.
        EXPECT_GT(qGray(shown.pixel(5, 30)), 220);
        EXPECT_LT(qGray(shown.pixel(82, 30)), 30);
        EXPECT_GT(qGray(shown.pixel(95, 63)), 220);
    }
}

TEST_F(CaptureTest, UnwritablePathFails)
{
    std::string trace;
    SetDebugOutputSink([&](std::string_view text) { trace += text; });
    Channel channel(std::make_unique<PlanesDecoder>(64, 48));
    ASSERT_EQ(channel.Decode(RedOverBlue(64, 48)), 1);
    // The no-folder directory does not exist, so opening either file fails.
    const std::filesystem::path missing = m_captures.Path() / "no-folder" / "capture";
    EXPECT_EQ(channel.Decoder().CaptureBMP((missing.string() + ".bmp").c_str()), 0);
    // The message must name the full path that failed.
    EXPECT_NE(trace.find("CVDEC::CaptureBMP open file faild[" + missing.string() + ".bmp]"),
              std::string::npos)
        << trace;
    EXPECT_EQ(channel.Decoder().CaptureJPEG((missing.string() + ".jpg").c_str()), 0);
    // A failed capture must not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// A capture that the disk cannot take fails and leaves nothing.
TEST_F(CaptureTest, CapturesOntoAFullDiskFailAndLeaveNothing)
{
    const auto channel = ShowingRedOverBlue();
    // After Fill there is no room left under disk.Path(), so writing any capture there fails.
    testsupport::FullDisk disk;
    disk.Fill();
    // Kind() is added to the failure message to tell which sort of full disk the test ran on.
    EXPECT_EQ(channel->Decoder().CaptureBMP((disk.Folder() + "capture.bmp").c_str()), 0) << disk.Kind();
    EXPECT_EQ(channel->Decoder().CaptureJPEG((disk.Folder() + "capture.jpg").c_str()), 0);
    // A failed write must not leave a partial file behind.
    EXPECT_TRUE(std::filesystem::is_empty(disk.Path()));
}

// While the watermark is on, it is burnt into every capture.
TEST_F(CaptureTest, WatermarkIsBurntIntoCaptures)
{
    // The mark's left half (x below 100) is transparent and its right half opaque green.
    QImage mark(200, 100, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            mark.setPixel(x, y, qRgb(0, 255, 0));
    // The mark file sits under the XDG_CONFIG_HOME set in SetUp; it is saved as PNG despite its
    // .dat name.
    const std::filesystem::path markPath =
        m_home.Path() / "config" / "ZorvanePlayer" / "Theme" / "watermark.dat";
    std::filesystem::create_directories(markPath.parent_path());
    ASSERT_TRUE(mark.save(QString::fromStdString(markPath.string()), "png"));
    // Load reads the file, and Enable(1) turns burning on for captures made afterwards.
    GetTheWaterMark().Load();
    GetTheWaterMark().Enable(1);

    const auto channel = ShowingRedOverBlue();
    const std::filesystem::path bmp = m_captures.Path() / "marked.bmp";
    const std::filesystem::path jpg = m_captures.Path() / "marked.jpg";
    ASSERT_EQ(channel->Decoder().CaptureBMP(bmp.c_str()), 1);
    ASSERT_EQ(channel->Decoder().CaptureJPEG(jpg.c_str()), 1);
    // Turned off once both captures are written; the checks below only read the finished files.
    GetTheWaterMark().Enable(0);
    for (const auto& path : {bmp, jpg}) {
        SCOPED_TRACE(path);
        const QImage shown = Open(path);
        ASSERT_EQ(shown.size(), QSize(352, 288));
        // The test expects red at the top left, green at the top right where the mark's opaque
        // half lands, and blue at the bottom left; 16 allows for JPEG loss.
        EXPECT_TRUE(Near(shown.pixel(10, 10), colourbars::kRed, 16));
        EXPECT_TRUE(Near(shown.pixel(340, 10), colourbars::kGreen, 16));
        EXPECT_TRUE(Near(shown.pixel(10, 280), colourbars::kBlue, 16));
    }
}

} // namespace

// A capture never replaces an earlier file nor writes through a link that
// another user planted at its name, nor takes an empty file of the user's;
// a name this process reserved for it is taken.
TEST_F(CaptureTest, CapturesAreNewFilesOnly)
{
    Channel channel(std::make_unique<PlanesDecoder>(64, 48));
    ASSERT_EQ(channel.Decode(RedOverBlue(64, 48)), 1);
    // victim is the file the link points at; its content must survive every capture.
    const std::filesystem::path victim = m_captures.Path() / "victim";
    testsupport::WriteFile(victim, "keep");
    const std::filesystem::path earlier = m_captures.Path() / "earlier.jpg";
    testsupport::WriteFile(earlier, "an earlier capture");
    const std::filesystem::path linked = m_captures.Path() / "linked.bmp";
    // linked.bmp is a symbolic link to victim, so a capture that followed it would overwrite
    // victim.
    std::filesystem::create_symlink(victim, linked);
    const std::filesystem::path usersEmpty = m_captures.Path() / "empty.bmp";
    // An existing empty file the user made must be refused, and must still exist afterwards.
    testsupport::WriteFile(usersEmpty, "");
    const std::filesystem::path reserved = m_captures.Path() / "reserved.bmp";
    // CreateOutputFile leaves reserved.bmp as an empty file made by this process; the later BMP
    // capture must be allowed to write into it.
    ASSERT_TRUE(CreateOutputFile(reserved.c_str(), O_WRONLY).IsOpen());

    // An existing file is refused with 0 and keeps its content.
    EXPECT_EQ(channel.Decoder().CaptureJPEG(earlier.c_str()), 0);
    EXPECT_EQ(ReadFile(earlier), "an earlier capture");
    EXPECT_EQ(channel.Decoder().CaptureBMP(linked.c_str()), 0);
    EXPECT_EQ(channel.Decoder().CaptureJPEG(linked.c_str()), 0);
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_EQ(channel.Decoder().CaptureBMP(usersEmpty.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(usersEmpty));
    EXPECT_EQ(channel.Decoder().CaptureBMP(reserved.c_str()), 1);
    EXPECT_EQ(Open(reserved).size(), QSize(64, 48));
}
