#pragma once

// The video decoder over FFmpeg: H.264, H.265 or MPEG-4 Visual, decoded in
// software on two slice threads, so that every packet yields its own picture
// at once, or on frame threads for a caller that holds its pictures and
// drains the codec where it needs a picture at once. Pictures in
// other formats than 8-bit 4:2:0 are converted to it. When hardware decoding
// is wished, it is tried at a key frame (Dxva2State); its pictures are
// downloaded and handed on like software ones, and at any failure a software
// decoder takes over from a key frame.

#include "Dxva2State.h"
#include "VDEC.h"

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
}

class CVDECH264 : public CVDEC
{
public:
    enum class Stream
    {
        H264,
        H265,
        Mpeg4,
    };

    // Copies the process's default hardware-decoding wish.
    explicit CVDECH264(Stream stream = Stream::H264);
    ~CVDECH264() override;

    int InitDecoder(int reserved) override;
    int Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show) override;
    int CloseDecoder() override;
    int Drain() override;
    void Reset() override;
    void SetDecodeThreads(int threads) override;

private:
    // A new context in place of the old: for hardware decoding when asked
    // and the state can have it, else (also when a hardware context does not
    // open) for software. False when no context opens.
    bool OpenContext(bool hardware);
    // Sends one packet and hands on every picture that comes out; 1 when one
    // did.
    int DecodePacket(const std::uint8_t* data, int length, std::int64_t pts, bool key, int show);
    // Hands on every picture the codec has ready; the number handed on.
    int ReceivePictures(std::int64_t pts, int show);
    // Hands a decoded picture over; 8-bit 4:2:0 as it is, else converted.
    bool DeliverFrame(const AVFrame& frame, int show);

    const Stream m_stream;
    // Decoding thread only.
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_convert = nullptr;
    AVFrame* m_converted = nullptr;
    AVFrame* m_download = nullptr; // a hardware picture in memory
    int m_initialised = 0;
    int m_show = 1; // the show value of the last packet, for drained pictures
    Dxva2State m_hw; // outlives m_context, which calls back into it
};

// The hardware-decoding wish that new decoders copy (0 at load). Any thread.
void SetDefaultDxva2Mode(int mode);
int GetDefaultDxva2Mode();
