/*
 * Decodes packets through the H265KIT library: a handle is created on first use with fixed size
 * and thread limits. Each packet then goes through H265KIT_Decode, and any picture it returns is
 * passed to the base class.
 */
#include "VDECHi265.h"

#include "CoreLog.h"

namespace {

constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1088;
constexpr int kDecodeThreads = 2;

} // namespace

CVDECHi265::~CVDECHi265()
{
    CloseDecoder();
}

int CVDECHi265::InitDecoder(int /*reserved*/)
{
    // An existing handle is kept, so Decode can call this before every packet.
    if (m_decoder != nullptr) return 1;
    H265KIT_CreateParams params;
    params.channel = 0;
    params.maxWidth = kMaxWidth;
    params.maxHeight = kMaxHeight;
    params.threads = kDecodeThreads;
    // Success is judged by the handle, not by the returned code, which is only logged.
    const int result = H265KIT_Create(&params, &m_decoder);
    GetCoreLog(1)->WriteStrInfoEx(2, "CVDECHi265::InitDecoder H265KIT_Create:%d", result);
    return m_decoder != nullptr ? 1 : 0;
}

int CVDECHi265::Decode(int frameType, const std::uint8_t* data, int length, std::int64_t pts, int show)
{
    if (InitDecoder(0) == 0 || !TakePacket(frameType)) return 0;
    const H265KIT_Input input{data, length, pts};
    H265KIT_Output output;
    // Any result other than a picture returns 0.
    if (H265KIT_Decode(m_decoder, &input, &output) != H265KIT_OK || output.kind != H265KIT_PICTURE) return 0;
    // The kit's planes are valid during the hand-over only: they are copied.
    const VideoPicture picture{output.y,        output.u,     output.v,      output.yStride,
                               output.uvStride, output.width, output.height, nullptr};
    // The kit's own frame type and timestamp are used rather than frameType and pts.
    DeliverPicture(output.frameType == H265KIT_FRAME_KEY, picture, output.timestamp, show);
    return 1;
}

int CVDECHi265::CloseDecoder()
{
    H265KIT_Delete(m_decoder);
    // Cleared so that a later Decode creates a new handle.
    m_decoder = nullptr;
    return 1;
}
