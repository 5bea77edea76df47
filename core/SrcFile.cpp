/*
 * Reads one recording file through a plug-in of the file manager, frame by frame, either keeping
 * each packet as it is for copying or decoding its pictures into a packed I420 buffer for a grid.
 * Open probes the first picture's size and then returns to the file's start. SeekStart, AlignTo
 * and SetEnd place and limit the reading, and ReadStep or ReadUntil advance it one step at a time.
 * While a source with pictures decodes, the sound and information frames meant for the hooks are
 * queued and only released once a picture with a later pts is shown, so they reach the hooks in
 * step with the pictures. MakeInfoTextBlock turns an information frame into a fixed-size text
 * block for copy mode.
 */
#include "SrcFile.h"

#include "AVFile.h"
#include "AVFileMgr.h"
#include "GpsFrameQor.h"
#include "RecordingMath.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A source more than this far ahead of the reference waits for it.
constexpr int64_t kLeadUs = 200000;
// The end limit reaches this far past the range's end.
constexpr int64_t kEndSlackUs = 500000;
// Reads spent looking for a first picture before giving up.
constexpr int kProbeReads = 2000;
// The GPS block follows the 4-byte header of an information frame, and the sensor blocks follow it
// (or the header when there is no GPS).
constexpr int kGpsBlockBytes = 44;
constexpr int kGSensorBlockBytes = 24;
constexpr int kSensorEntryBytes = 16;
// Video-range black in YUV: luma 16, chroma 128.
constexpr uint8_t kBlackY = 16;
constexpr uint8_t kBlackUV = 128;

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint16_t Le16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

void PutLe16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Copies `rows` x `width` of a plane into a cell of cellRows x cellWidth,
// filling what it does not cover with `black`.
void CopyIntoCell(uint8_t* to, int toStride, int cellWidth, int cellRows, const uint8_t* from, int width, int rows,
                  uint8_t black)
{
    // The source is packed, so its rows are `width` bytes apart. A 352-wide source in a 320-wide
    // cell copies 320 bytes per row. A 320-wide source in a 352-wide cell copies 320 bytes and
    // fills 32 with black. A null source fills the whole cell with black.
    const int copiedWidth = std::min(width, cellWidth);
    const int copiedRows = std::min(rows, cellRows);
    for (int row = 0; row < cellRows; ++row) {
        uint8_t* line = to + static_cast<std::ptrdiff_t>(row) * toStride;
        int filled = 0;
        if (row < copiedRows && from != nullptr) {
            std::memcpy(line, from + static_cast<std::ptrdiff_t>(row) * width, static_cast<size_t>(copiedWidth));
            filled = copiedWidth;
        }
        std::memset(line + filled, black, static_cast<size_t>(cellWidth - filled));
    }
}

} // namespace

// The block starts zeroed with its end marker at offset 416. An optional RMC sentence is written
// at its start, and sensor entries of 16 bytes each follow the sentence area. Input shorter than
// the 4-byte header leaves only the marker.
void MakeInfoTextBlock(const uint8_t* data, int length, int64_t pts, uint8_t* block)
{
    std::memset(block, 0, kInfoTextBlockBytes);
    std::memcpy(block + 416, "text end", 8);
    if (data == nullptr || length < 4) return;
    const uint16_t flags = Le16(data);
    const bool hasGps = (flags & INFO_FLAG_GPS) != 0;
    // A fix needs the whole GPS block present and its first four bytes not all zero.
    const bool fix = length >= 4 + kGpsBlockBytes && (data[4] | data[5] | data[6] | data[7]) != 0;
    if (hasGps && fix) {
        CGpsFrameQor parser;
        int sentenceLength = kInfoTextSentenceBytes;
        // Seconds toward minus infinity, so times before 1970 stay right.
        const int64_t seconds = pts >= 0 ? pts / 1000000 : -((-pts + 999999) / 1000000);
        // If parsing or filling fails, the sentence area is cleared again, so a half-written
        // sentence never remains.
        if (parser.ParseData2(data, length) == 0 ||
            parser.FillGprmc(seconds, reinterpret_cast<char*>(block), &sentenceLength) == 0)
            std::memset(block, 0, kInfoTextSentenceBytes);
    }
    if ((flags & INFO_FLAG_GSENSOR) == 0) return;
    const int first = 4 + (hasGps ? kGpsBlockBytes : 0);
    for (int k = 0; k < kInfoTextSensorEntries; ++k) {
        // The sensor entry k lies at 4 + 44 + 24k when GPS is present. Entries that would run past
        // `length` stop the loop.
        const int at = first + kGSensorBlockBytes * k;
        if (at + kGSensorBlockBytes > length) break;
        const auto unit = static_cast<int16_t>(Le16(data + at + 6));
        // A unit of zero or below marks an empty entry: its slot in the block stays zero.
        if (unit <= 0) continue;
        uint8_t* entry = block + kInfoTextSentenceBytes + kSensorEntryBytes * k;
        // Each entry keeps the unit at offset 8 and the six bytes of x, y and z at offset 10.
        PutLe16(entry + 8, static_cast<uint16_t>(unit));
        std::memcpy(entry + 10, data + at, 6); // x, y, z
    }
}

// A null manager means the shared instance is used.
CSrcFile::CSrcFile(CAVFileMgr* manager) : m_manager(manager != nullptr ? manager : CAVFileMgr::GetInstance()) {}

CSrcFile::~CSrcFile()
{
    Close();
}

// The sink and the callback are detached before the decoder closes. After that the file, the
// scaler and all buffers are released. Calling it on a closed source only clears the sizes again.
void CSrcFile::Close()
{
    if (m_decoder) {
        m_decoder->SetPictureSink(0, nullptr);
        m_decoder->SetDecCallBack(nullptr, nullptr);
        m_decoder->CloseDecoder();
        m_decoder.reset();
    }
    if (m_file) {
        m_file->Close();
        m_file.reset();
    }
    sws_freeContext(m_scaler);
    m_scaler = nullptr;
    m_scaleWidth = m_scaleHeight = 0;
    m_frameBuffer.clear();
    m_frameLength = 0;
    m_picture.clear();
    m_pictureWidth = m_pictureHeight = 0;
}

// Returns 0, or the manager's nonzero answer; 1 when the manager gave no file but answered 0.
int CSrcFile::Open(const char* plugin, const char* file, int channel, int decode, const char* passwords,
                   int passwordCount, int decodeThreads)
{
    Close();
    m_end = 0;
    m_currentPts = 0;
    m_endLimit = 0;
    m_decode = decode;
    int result = 1;
    m_file.reset(m_manager->OpenFile(plugin, file, channel, passwords, passwordCount, 1, &result));
    if (!m_file) return result != 0 ? result : 1;
    m_info = {};
    m_file->GetFileInfo(&m_info);
    // A file without a frame rate counts as 25 frames a second. A codec missing from the file
    // information is asked of the file itself.
    m_frameRate = m_info.frameRate != 0 ? m_info.frameRate : 25;
    m_videoCodec = m_info.videoCodec != 0 ? m_info.videoCodec : m_file->GetVideoDecode();
    m_decoder = CreateVideoDecoder(m_videoCodec);
    m_decoder->SetDxva2Mode(0);
    m_decoder->SetDecCallBack(this, &CSrcFile::OnPicture);
    // Decoding sources hold their pictures back so that ReadStep shows them one by one. Copying
    // sources get the packet buffer Keep fills instead.
    if (decode != 0) {
        m_decoder->HoldPictures(true);
        m_decoder->SetDecodeThreads(std::max(decodeThreads, 1));
    }
    m_decoder->InitDecoder(0);
    if (decode == 0) m_frameBuffer.assign(kFrameBufferBytes, 0);
    m_key = 0;
    m_file->SeekBegin();
    // The probe both measures the first picture and finds the pts that seeking later aims at.
    ReadFirstPicture();
    m_probeWidth = m_pictureWidth;
    m_probeHeight = m_pictureHeight;
    // Back to the very first frame, so that nothing before the first key
    // frame is lost to a separation.
    m_file->SeekBegin();
    ForgetDecoded();
    m_currentPts = 0;
    return 0;
}

// Up to kProbeReads frames are read, decoding every picture (also those before the begin, which
// later pictures need) until one at or after the begin is shown. When none is shown in time, what
// the decoder still holds is drained and shown. m_seekPicturePts then stays unset if no picture
// reached the begin.
void CSrcFile::ReadFirstPicture()
{
    m_seekPicturePts.reset();
    int read = 0;
    bool shown = false;
    for (; read < kProbeReads && !shown; ++read) {
        _tagFrameInfo frame{}, info{};
        if (m_file->ReadFrame(&frame, &info) != 0) return;
        if (frame.length == 0 || frame.data == nullptr) continue;
        if (frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) continue;
        // Pictures before the recording's begin are there to decode those
        // after them (a key frame an edit list does not show): the reading
        // starts at the first one from the begin on.
        if (!m_seekPicturePts && frame.pts >= m_info.beginPts) m_seekPicturePts = frame.pts;
        const int decoded = m_decoder->Decode(frame.type, frame.data, static_cast<int>(frame.length), frame.pts, 0);
        // A copying source counts any decoded answer. A decoding one needs a held picture.
        if (m_seekPicturePts) shown = (decoded != 0 && m_decode == 0) || m_decoder->ShowHeld(0);
    }
    if (!shown) {
        // What the frame threads still hold back.
        m_decoder->Drain();
        m_decoder->ShowHeld(0);
        return;
    }
    // Pictures stored behind that one may be shown before it (B pictures):
    // the reading starts at the earliest of them.
    for (; read < kProbeReads; ++read) {
        _tagFrameInfo frame{}, info{};
        if (m_file->ReadFrame(&frame, &info) != 0) return;
        if (frame.length == 0 || (frame.type != REC_FRAME_KEY_VIDEO && frame.type != REC_FRAME_VIDEO) ||
            frame.pts < m_info.beginPts)
            continue;
        if (frame.pts >= *m_seekPicturePts) return;
        m_seekPicturePts = frame.pts;
    }
}

// Decoding sources also drop what the decoder holds and the hook frames still queued, so nothing
// from before a seek is shown or released afterwards.
void CSrcFile::ForgetDecoded()
{
    m_newPicture = false;
    if (m_decode == 0) return;
    m_decoder->Reset();
    m_heldFrames.clear();
}

// Showing a held picture makes it the current one and its pts the source's position. Queued hook
// frames with an earlier pts are released first.
bool CSrcFile::ShowHeldPicture()
{
    int64_t pts = 0;
    if (!m_decoder->HeldPts(0, &pts)) return false;
    m_decoder->ShowHeld(1);
    m_currentPts = pts;
    m_newPicture = true;
    // Sound and information between the last picture and this one.
    ReleaseHooks(pts);
    return true;
}

// Copying sources and sources without pictures call the hook at once. Otherwise the data are
// copied, because the frame's buffer will not outlive the read.
void CSrcFile::CallHook(SrcFrameHook hook, void* user, int type, const uint8_t* data, int length, int64_t pts)
{
    if (m_decode == 0 || !HasPictures()) {
        hook(type, data, length, pts, user);
        return;
    }
    m_heldFrames.push_back({hook, user, type, std::vector<uint8_t>(data, data + length), pts});
}

void CSrcFile::End()
{
    // What was read reaches the hooks, as without frame threads.
    ReleaseHooks(INT64_MAX);
    m_end = 1;
}

// Frames are released in the order they were queued, stopping at the first whose pts is not below
// `pts`, even if later ones are.
void CSrcFile::ReleaseHooks(int64_t pts)
{
    while (!m_heldFrames.empty() && m_heldFrames.front().pts < pts) {
        const HeldFrame frame = std::move(m_heldFrames.front());
        m_heldFrames.pop_front();
        frame.hook(frame.type, frame.data.data(), static_cast<int>(frame.data.size()), frame.pts, frame.user);
    }
}

// The planes are stored packed: width x height of luma, then a quarter of that for each chroma
// plane.
void CSrcFile::OnPicture(const uint8_t* y, int /*yStride*/, const uint8_t* u, const uint8_t* v, int /*uvStride*/,
                         int width, int height, int64_t /*pts*/, int /*reserved*/, void* user)
{
    auto* self = static_cast<CSrcFile*>(user);
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = luma / 4;
    self->m_picture.resize(luma + 2 * chroma);
    std::memcpy(self->m_picture.data(), y, luma);
    std::memcpy(self->m_picture.data() + luma, u, chroma);
    std::memcpy(self->m_picture.data() + luma + chroma, v, chroma);
    self->m_pictureWidth = width;
    self->m_pictureHeight = height;
}

void CSrcFile::GetOutputSize(int* width, int* height)
{
    *width = m_scaleWidth;
    *height = m_scaleHeight;
}

// Point scaling from the decoded size to width x height, with packed output planes. Nothing
// happens when a plane is missing or no scaler can be made.
void CSrcFile::Scale(const VideoPicture& picture, uint8_t* y, uint8_t* u, uint8_t* v, int width, int height)
{
    if (y == nullptr || u == nullptr || v == nullptr) return;
    // Made again whenever the picture's size changes.
    m_scaler = sws_getCachedContext(m_scaler, picture.width, picture.height, AV_PIX_FMT_YUV420P, width, height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (m_scaler == nullptr) return;
    const uint8_t* const from[] = {picture.y, picture.u, picture.v};
    const int fromStrides[] = {picture.yStride, picture.uvStride, picture.uvStride};
    uint8_t* const to[] = {y, u, v};
    const int toStrides[] = {width, width / 2, width / 2};
    sws_scale(m_scaler, from, fromStrides, 0, picture.height, to, toStrides);
}

void CSrcFile::AttachScaler(int width, int height)
{
    // Only even sizes of 2 or more are accepted, as 4:2:0 halves both for chroma. Other sizes
    // leave the scale size unset.
    if (!m_decoder || width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0) return;
    m_scaleWidth = width;
    m_scaleHeight = height;
    m_decoder->SetPictureSink(1, this);
}

void CSrcFile::SetFrameHook(SrcFrameHook hook, void* user, bool always)
{
    // Without `always`, only decoding sources take the hook.
    if (!always && m_decode == 0) return;
    m_frameHook = hook;
    m_frameUser = hook != nullptr ? user : nullptr;
}

void CSrcFile::SetInfoHook(SrcFrameHook hook, void* user)
{
    m_infoHook = hook;
    m_infoUser = hook != nullptr ? user : nullptr;
}

// Returns 1 when this step gave anything to the hooks or the buffer, and 0 otherwise. At the end
// of the file or the end limit, End marks the source ended.
int CSrcFile::ReadStep(int videoOnly)
{
    if (!m_file) {
        m_end = 1;
        return 0;
    }
    m_frameLength = 0;
    // A picture the decoder let out earlier is this step's.
    if (m_decode != 0 && ShowHeldPicture()) {
        if (m_endLimit != 0 && m_currentPts >= m_endLimit) End();
        return 1;
    }
    int handled = 0;
    while (true) {
        _tagFrameInfo frame{}, info{};
        if (m_file->ReadFrame(&frame, &info) != 0) {
            // At the file's end, the decoder's remaining pictures are still shown one per step
            // before the source ends.
            if (m_decode != 0 && m_decoder->Drain() > 0 && ShowHeldPicture()) return 1;
            End();
            break;
        }
        bool step = false;
        bool infoStep = false;
        // The information part is handled before the frame itself, and either may end the step.
        handled |= HandleFrame(info, videoOnly != 0, &infoStep);
        handled |= HandleFrame(frame, videoOnly != 0, &step);
        if (m_endLimit != 0 && m_currentPts >= m_endLimit) {
            End();
            break;
        }
        if (step || infoStep) break;
    }
    return handled != 0 ? 1 : 0;
}

// Sets *stepFrame when the frame makes a step: a shown picture, a kept packet, or sound that paces
// a source without pictures.
int CSrcFile::HandleFrame(const _tagFrameInfo& frame, bool videoOnly, bool* stepFrame)
{
    if (frame.length == 0 || frame.data == nullptr) return 0;
    const int length = static_cast<int>(frame.length);
    switch (frame.type) {
    case REC_FRAME_KEY_VIDEO:
    case REC_FRAME_VIDEO:
        m_key = frame.type == REC_FRAME_KEY_VIDEO ? 1 : 0;
        if (m_decode != 0) {
            // The step ends with a picture, which may be an earlier packet's.
            m_decoder->Decode(frame.type, frame.data, length, frame.pts, 1);
            *stepFrame = ShowHeldPicture();
            return *stepFrame ? 1 : 0;
        }
        *stepFrame = true;
        m_currentPts = frame.pts;
        return Keep(frame);
    case REC_FRAME_AUDIO: {
        // Sound without a time of its own (0, before the recording's begin)
        // is heard at the current pts.
        const bool timed = frame.pts != 0 || m_info.beginPts <= 0;
        if (!HasPictures() && m_decode != 0) {
            // Sound paces a decoding source without pictures.
            *stepFrame = true;
            if (timed) m_currentPts = frame.pts;
        }
        if (m_frameHook != nullptr) {
            CallHook(m_frameHook, m_frameUser, REC_FRAME_AUDIO, frame.data, length, frame.pts);
            return 1;
        }
        // Sound never goes to the video decoder: a decoding source without a
        // sound hook has no use for it.
        if (videoOnly || m_decode != 0) return 0;
        *stepFrame = true;
        if (timed) m_currentPts = frame.pts;
        _tagFrameInfo kept = frame;
        kept.pts = timed ? frame.pts : m_currentPts;
        return Keep(kept);
    }
    case REC_FRAME_INFO:
        if (m_infoHook != nullptr) {
            CallHook(m_infoHook, m_infoUser, REC_FRAME_INFO, frame.data, length, frame.pts);
            return 1;
        }
        if (m_frameHook == nullptr) return 0;
        // Copying sources (those with a packet buffer) hand on the text block. Decoding ones hand
        // on the raw frame.
        if (!m_frameBuffer.empty()) {
            m_infoBlock.resize(kInfoTextBlockBytes);
            MakeInfoTextBlock(frame.data, length, frame.pts, m_infoBlock.data());
            CallHook(m_frameHook, m_frameUser, REC_FRAME_INFO, m_infoBlock.data(), kInfoTextBlockBytes, frame.pts);
        } else {
            CallHook(m_frameHook, m_frameUser, REC_FRAME_INFO, frame.data, length, frame.pts);
        }
        return 1;
    default:
        return 0;
    }
}

// Frames longer than the buffer are skipped, leaving nothing for GetLastFrame in this step.
int CSrcFile::Keep(const _tagFrameInfo& frame)
{
    if (m_frameBuffer.empty()) return 0;
    if (frame.length > m_frameBuffer.size()) {
        m_frameLength = 0; // too long to keep: skipped
        return 0;
    }
    std::memcpy(m_frameBuffer.data(), frame.data, frame.length);
    m_frameLength = static_cast<int>(frame.length);
    m_frameType = frame.type;
    m_framePts = frame.pts;
    return 1;
}

// Gives the packet kept in this step only: ReadStep clears the length at its start.
bool CSrcFile::GetLastFrame(const uint8_t** data, int* length, int* type, int64_t* pts) const
{
    if (m_frameLength == 0) return false;
    *data = m_frameBuffer.data();
    *length = m_frameLength;
    *type = m_frameType;
    *pts = m_framePts;
    return true;
}

// With no reference pts yet, a full step is read. Otherwise pictures only are read, and only while
// this source is at most kLeadUs ahead, so a source 300 ms ahead waits. Returns whether the source
// has ended.
int CSrcFile::ReadUntil(int64_t referencePts)
{
    if (referencePts == 0) {
        ReadStep(0);
    } else if (PtsDifference(m_currentPts, referencePts) <= kLeadUs) {
        ReadStep(1);
    }
    return m_end;
}

// Seeks, probes the first picture, then seeks again, because the probe moved the reading. A start
// of 0 or below goes to the very beginning, keeping sound that comes before the first key frame.
void CSrcFile::SeekStart(int ms)
{
    if (!m_file) return;
    // From the start, everything: sound that begins before the first key
    // frame too.
    const int64_t target = PtsShift(m_info.beginPts, int64_t{ms} * 1000);
    const auto seek = [&] { return ms <= 0 ? m_file->SeekBegin() : m_file->SeekIFrame(target); };
    seek();
    ReadFirstPicture();
    seek();
    ForgetDecoded();
    m_end = 0;
    m_currentPts = 0;
}

// After seeking to the key frame at or before `pts`, the source reads on without hooks until it is
// within kLeadUs of `pts`. For `pts` 10,000,000 it reads until 9,800,000. The hooks are put back
// afterwards.
void CSrcFile::AlignTo(int64_t pts)
{
    if (!m_file) return;
    m_file->SeekIFrame(pts);
    ReadFirstPicture();
    m_file->SeekIFrame(pts);
    ForgetDecoded();
    m_end = 0;
    m_currentPts = 0;
    // What is read to catch up lies before the output's start: it reaches
    // no hook.
    const SrcFrameHook frameHook = std::exchange(m_frameHook, nullptr);
    const SrcFrameHook infoHook = std::exchange(m_infoHook, nullptr);
    while (m_end == 0 && m_currentPts < PtsShift(pts, -kLeadUs)) {
        ReadStep(0);
    }
    m_frameHook = frameHook;
    m_infoHook = infoHook;
}

// An end equal to the duration means no limit (0). Otherwise the limit is beginPts + ms * 1000 +
// 500 ms; for beginPts 1,000,000 and 3000 ms it is 4,500,000.
void CSrcFile::SetEnd(int ms)
{
    m_endLimit = ms == m_info.durationMs ? 0 : PtsShift(m_info.beginPts, int64_t{ms} * 1000 + kEndSlackUs);
}

// Copies the last decoded picture into the cell, cropped or filled with black. With no picture
// yet, the cell is all black.
void CSrcFile::CopyTo(uint8_t* y, int yStride, uint8_t* u, uint8_t* v, int uvStride, int width, int height) const
{
    const bool has = !m_picture.empty();
    const int pw = has ? m_pictureWidth : 0;
    const int ph = has ? m_pictureHeight : 0;
    const uint8_t* py = has ? m_picture.data() : nullptr;
    const size_t luma = static_cast<size_t>(pw) * ph;
    CopyIntoCell(y, yStride, width, height, py, pw, ph, kBlackY);
    CopyIntoCell(u, uvStride, width / 2, height / 2, has ? py + luma : nullptr, pw / 2, ph / 2, kBlackUV);
    CopyIntoCell(v, uvStride, width / 2, height / 2, has ? py + luma + luma / 4 : nullptr, pw / 2, ph / 2, kBlackUV);
}

// Gives AUDIO_CODEC_NONE when the wave format cannot be read.
int CSrcFile::GetAudioCodec() const
{
    WAVEFORMATEX format{};
    int frameBytes = 0, audioCodec = AUDIO_CODEC_NONE, codecParam = 0;
    return GetWaveFormat(&format, &frameBytes, &audioCodec, &codecParam) == 0 ? audioCodec : AUDIO_CODEC_NONE;
}

int CSrcFile::GetWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam) const
{
    if (!m_file) return 1;
    return m_file->GetWaveFormat(format, frameBytes, audioCodec, codecParam);
}
