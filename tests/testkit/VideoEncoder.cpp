/*
 * Wraps a libx264 or libx265 encoder behind VideoEncoder through FFmpeg. The constructor checks
 * the options, sets up and opens the codec context, and allocates one reusable YUV 4:2:0 picture
 * and one packet. Encode alternates between draining packets and, whenever the encoder answers
 * EAGAIN, drawing and sending the next moving-bars picture. The picture counter lives in the
 * Encoder, so pictures and pts continue across calls, and packets the encoder still holds come out
 * on the next call.
 */
#include "VideoEncoder.h"

#include "FfmpegSupport.h"

#include <array>
#include <string>

namespace testkit {

using namespace ffmpeg;

struct VideoEncoder::Encoder
{
    VideoOptions options;
    ContextPtr context;
    FramePtr picture;
    PacketPtr packet;
    // Counts the pictures sent so far; it is also the next picture's pts in units of 1/frameRate.
    int64_t nextPicture = 0;
};

namespace {

void Validate(const VideoOptions& o)
{
    // Even sizes keep the half-size 4:2:0 chroma planes exact; for example, a width of 63 throws.
    if (o.width < 16 || o.width > 640 || o.width % 2 != 0 || o.height < 16 || o.height > 360 ||
        o.height % 2 != 0 || o.gop < 1 || o.frameRate < 1 || o.frameRate > 120)
        throw std::invalid_argument("video options out of range");
}

// Eight bars of the usual test-card colours (Y, U, V), moving left.
void DrawBars(AVFrame* picture, int64_t index)
{
    static constexpr std::array<std::array<uint8_t, 3>, 8> kBars = {{{235, 128, 128},
                                                                     {210, 16, 146},
                                                                     {170, 166, 16},
                                                                     {145, 54, 34},
                                                                     {106, 202, 222},
                                                                     {81, 90, 240},
                                                                     {41, 240, 110},
                                                                     {16, 128, 128}}};
    // Each bar is width / 8 pixels wide. Adding 2·index shifts the pattern 2 pixels per picture:
    // at width 64 the bars are 8 wide, and in picture 1 x = 6 maps to (6 + 2) / 8 = bar 1.
    const int barWidth = picture->width / 8;
    auto barAt = [&](int x) { return kBars[static_cast<size_t>((x + 2 * index) / barWidth % 8)]; };
    for (int y = 0; y < picture->height; ++y) {
        uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < picture->width; ++x)
            row[x] = barAt(x)[0];
    }
    // The chroma planes are half the width and half the height; each chroma sample takes the
    // colour of the bar under luma column 2x.
    for (int y = 0; y < picture->height / 2; ++y) {
        uint8_t* u = picture->data[1] + static_cast<ptrdiff_t>(y) * picture->linesize[1];
        uint8_t* v = picture->data[2] + static_cast<ptrdiff_t>(y) * picture->linesize[2];
        for (int x = 0; x < picture->width / 2; ++x) {
            u[x] = barAt(2 * x)[1];
            v[x] = barAt(2 * x)[2];
        }
    }
}

void SetOption(AVCodecContext* context, const char* name, const std::string& value)
{
    // priv_data holds the codec's own options such as preset and the x264/x265 parameter strings;
    // a negative result raises Fail with the option's name.
    if (const int error = av_opt_set(context->priv_data, name, value.c_str(), 0); error < 0)
        Fail(std::string("cannot set encoder option ") + name, error);
}

} // namespace

// x265 3.5 keeps one parameter block of every encoder it opens, which would
// fail every test that encodes H.265 under the leak checker. Its stacks end
// inside libx265 (no frame pointers), so the library is named as a whole.
// Only the leak checker calls this.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

VideoEncoder::VideoEncoder(const VideoOptions& options) : m_encoder(std::make_unique<Encoder>())
{
    Validate(options);
    const bool h264 = options.codec == VideoCodec::H264;
    Encoder& e = *m_encoder;
    e.options = options;
    e.context = NewContext(h264 ? "libx264" : "libx265", true);
    AVCodecContext* c = e.context.get();
    c->width = options.width;
    c->height = options.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = {1, options.frameRate};
    c->framerate = {options.frameRate, 1};
    c->gop_size = options.gop;
    // No B-frames means every packet's decode order equals its display order, which lets Encode
    // give each packet its own pts.
    c->max_b_frames = 0;
    c->thread_count = 1;
    // No global header: the parameter sets then travel in front of every key
    // frame, as recorders write them.
    const std::string keyint = "keyint=" + std::to_string(options.gop) + ":scenecut=0";
    SetOption(c, "preset", "veryfast");
    SetOption(c, "tune", "zerolatency");
    if (h264) {
        SetOption(c, "x264-params", keyint);
    } else {
        SetOption(c, "x265-params",
                  keyint + ":min-keyint=" + std::to_string(options.gop) +
                      ":bframes=0:open-gop=0:repeat-headers=1:info=0:log-level=none"
                      ":frame-threads=1");
    }
    // Open comes after every field and private option is set, so they take effect.
    Open(c);

    e.picture = NewFrame();
    e.picture->format = c->pix_fmt;
    e.picture->width = c->width;
    e.picture->height = c->height;
    // The buffer is allocated once at the context's format and size; alignment 0 lets FFmpeg
    // choose.
    if (const int error = av_frame_get_buffer(e.picture.get(), 0); error < 0)
        Fail("no picture buffer", error);
    e.packet = NewPacket();
}

VideoEncoder::~VideoEncoder() = default;

std::vector<MediaFrame> VideoEncoder::Encode(int count)
{
    Encoder& e = *m_encoder;
    AVCodecContext* c = e.context.get();
    std::vector<MediaFrame> frames;
    while (static_cast<int>(frames.size()) < count) {
        // Receiving comes first, so packets left in the encoder from an earlier call are returned
        // before any new picture is sent.
        const int received = avcodec_receive_packet(c, e.packet.get());
        if (received == 0) {
            MediaFrame frame;
            frame.bytes.assign(e.packet->data, e.packet->data + e.packet->size);
            frame.key = (e.packet->flags & AV_PKT_FLAG_KEY) != 0;
            // The packet pts is in 1/frameRate units; av_rescale turns it into microseconds, for
            // example pts 3 at 25 fps gives 120000.
            frame.pts = av_rescale(e.packet->pts, 1000000, e.options.frameRate);
            frames.push_back(std::move(frame));
            // The packet is released so the next receive fills a clean packet.
            av_packet_unref(e.packet.get());
            continue;
        }
        if (received != AVERROR(EAGAIN)) Fail("encoding failed", received);
        // If the encoder still holds a reference to the picture buffer, this gives the frame its
        // own buffer, so DrawBars cannot overwrite a picture still being encoded.
        if (const int error = av_frame_make_writable(e.picture.get()); error < 0) Fail("picture busy", error);
        DrawBars(e.picture.get(), e.nextPicture);
        e.picture->pts = e.nextPicture++;
        if (const int error = avcodec_send_frame(c, e.picture.get()); error < 0)
            Fail("encoding failed", error);
    }
    return frames;
}

std::vector<MediaFrame> EncodeVideo(const VideoOptions& options, int count)
{
    // The temporary encoder is destroyed after this call, so packets it still buffers are never
    // returned.
    return VideoEncoder(options).Encode(count);
}

} // namespace testkit
