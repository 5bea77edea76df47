#include "AsfReader.h"

#include "LittleEndian.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// The header object and, inside it, the file properties object.
constexpr uint8_t kHeaderGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr size_t kHeaderObjectSize = 30;
constexpr size_t kObjectHeadSize = 24;
constexpr size_t kCreationDateOffset = 48; // in the file properties object
constexpr size_t kHeaderReadLimit = 1 << 20;
// 100-nanosecond steps from 1601 to 1970.
constexpr uint64_t kFileTimeAt1970 = 116444736000000000ull;
// Times beyond this many milliseconds are no recording's; two of them add up
// without overflow, also in microseconds.
constexpr int64_t kLongestMs = INT64_MAX / 4000;

// The creation date of the header's file properties object, UTC, as
// seconds since 1970; -1 when the header does not tell it.
int64_t CreationSeconds(int fd)
{
    uint8_t head[kHeaderObjectSize];
    if (ReadFileAt(fd, 0, head, sizeof head) != sizeof head || std::memcmp(head, kHeaderGuid, 16) != 0) return -1;
    const uint64_t headerSize = Le64(head + 16);
    const size_t size = static_cast<size_t>(std::min<uint64_t>(headerSize, kHeaderReadLimit));
    std::vector<uint8_t> header(size);
    if (size < kHeaderObjectSize || ReadFileAt(fd, 0, header.data(), size) != size) return -1;
    for (size_t at = kHeaderObjectSize; at + kObjectHeadSize <= size;) {
        const uint64_t objectSize = Le64(header.data() + at + 16);
        if (objectSize < kObjectHeadSize || objectSize > size - at) return -1;
        if (std::memcmp(header.data() + at, kFilePropertiesGuid, 16) == 0) {
            if (objectSize < kCreationDateOffset + 8) return -1;
            const uint64_t fileTime = Le64(header.data() + at + kCreationDateOffset);
            if (fileTime < kFileTimeAt1970) return -1;
            return static_cast<int64_t>((fileTime - kFileTimeAt1970) / 10000000);
        }
        at += static_cast<size_t>(objectSize);
    }
    return -1;
}

bool IsTag(uint32_t tag, const char* text)
{
    return tag == MKTAG(text[0], text[1], text[2], text[3]);
}

bool IsH265(const AVCodecParameters* p)
{
    const uint32_t tag = p->codec_tag;
    return p->codec_id == AV_CODEC_ID_HEVC || IsTag(tag, "H265") || IsTag(tag, "h265") || IsTag(tag, "HEVC") ||
           IsTag(tag, "hevc") || IsTag(tag, "hvc1") || IsTag(tag, "hev1");
}

bool IsH264(const AVCodecParameters* p)
{
    const uint32_t tag = p->codec_tag;
    return p->codec_id == AV_CODEC_ID_H264 || IsTag(tag, "H264") || IsTag(tag, "h264") || IsTag(tag, "X264") ||
           IsTag(tag, "avc1");
}

int AudioCodec(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE:
        return ASF_AUDIO_PCM;
    case AV_CODEC_ID_PCM_ALAW:
        return ASF_AUDIO_ALAW;
    case AV_CODEC_ID_PCM_MULAW:
        return ASF_AUDIO_MULAW;
    case AV_CODEC_ID_ADPCM_G726:
    case AV_CODEC_ID_ADPCM_G726LE:
        return ASF_AUDIO_G726;
    default:
        return ASF_AUDIO_OTHER;
    }
}

} // namespace

CAsfReader::~CAsfReader()
{
    for (AVPacket* packet : m_pending) av_packet_free(&packet);
    avformat_close_input(&m_format);
}

std::unique_ptr<CAsfReader> CAsfReader::Open(const char* path)
{
    if (path == nullptr) return nullptr;
    std::unique_ptr<CAsfReader> reader(new CAsfReader);
    off_t size = 0;
    reader->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!reader->m_fd.IsOpen()) return nullptr;
    reader->m_io = std::make_unique<CDescriptorIo>(reader->m_fd.Get(), size);
    if (!reader->OpenFormat()) return nullptr;
    reader->FindStreams();
    reader->ReadFirstTime();
    reader->FillDuration();
    return reader;
}

bool CAsfReader::OpenFormat()
{
    if (m_io->Context() == nullptr) return false;
    m_format = avformat_alloc_context();
    if (m_format == nullptr) return false;
    m_format->pb = m_io->Context();
    // Packets as stored: a parser would join and split video frames.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&m_format, "", av_find_input_format("asf"), nullptr) < 0) {
        m_format = nullptr; // freed by the failed open
        return false;
    }
    return m_format->nb_streams > 0;
}

void CAsfReader::FindStreams()
{
    int otherVideo = -1;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* p = m_format->streams[i]->codecpar;
        const int index = static_cast<int>(i);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            const bool video = IsH264(p) || IsH265(p);
            if (video && m_video < 0) {
                m_video = index;
                m_h265 = IsH265(p);
                if (p->extradata != nullptr && p->extradata_size > 0)
                    m_videoHeader.assign(p->extradata, p->extradata + p->extradata_size);
            } else if (!video && otherVideo < 0) {
                otherVideo = index;
            }
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m_audio < 0) {
            m_audio = index;
        } else if (p->codec_type == AVMEDIA_TYPE_DATA && m_sideData < 0) {
            m_sideData = index;
        }
    }
    if (m_sideData < 0) m_sideData = otherVideo;

    m_info.videoStream = StreamNumber(m_video);
    m_info.audioStream = StreamNumber(m_audio);
    m_info.sideDataStream = StreamNumber(m_sideData);
    m_info.videoType = m_video < 0 ? 0 : m_h265 ? ASF_VIDEO_H265 : ASF_VIDEO_H264;
    if (m_audio >= 0) {
        const AVCodecParameters* p = m_format->streams[m_audio]->codecpar;
        m_info.audioCodec = AudioCodec(p->codec_id);
        m_info.audioBits = p->bits_per_coded_sample;
    }
    const int64_t created = CreationSeconds(m_fd.Get());
    const time_t seconds1970 = static_cast<time_t>(created);
    std::tm calendar{};
    if (created >= 0 && gmtime_r(&seconds1970, &calendar) != nullptr && calendar.tm_year >= 100 &&
        calendar.tm_year < 100 + 128) {
        m_info.startYear = static_cast<int8_t>(calendar.tm_year - 100);
        m_info.startMonth = static_cast<int8_t>(calendar.tm_mon + 1);
        m_info.startDay = static_cast<int8_t>(calendar.tm_mday);
        m_info.startHour = static_cast<int8_t>(calendar.tm_hour);
        m_info.startMinute = static_cast<int8_t>(calendar.tm_min);
        m_info.startSecond = static_cast<int8_t>(calendar.tm_sec);
    }
}

void CAsfReader::ReadFirstTime()
{
    AVPacket* packet = nullptr;
    if (!NextPacket(packet)) return;
    m_firstMs = std::clamp<int64_t>(TimeMs(*packet), 0, kLongestMs);
    m_pending.push_back(packet);
}

void CAsfReader::FillDuration()
{
    // The streams end at times on the file's clock, which need not start at
    // 0: the length runs from the first packet.
    int64_t endMs = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* stream = m_format->streams[i];
        if (stream->duration > 0)
            endMs = std::max(endMs, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
    }
    const int64_t seconds = std::max<int64_t>(endMs - m_firstMs, 0) / 1000;
    m_info.durationHours = static_cast<int32_t>(std::min<int64_t>(seconds / 3600, INT32_MAX));
    m_info.durationMinutes = static_cast<int32_t>(seconds / 60 % 60);
    m_info.durationSeconds = static_cast<int32_t>(seconds % 60);
}

void CAsfReader::FillInfo(ASF_FILE_INFO& info) const
{
    info = m_info;
}

int64_t CAsfReader::TimeMs(const AVPacket& packet) const
{
    const AVStream* stream = m_format->streams[packet.stream_index];
    const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    return time == AV_NOPTS_VALUE ? 0 : av_rescale_q(time, stream->time_base, AVRational{1, 1000});
}

bool CAsfReader::NextPacket(AVPacket*& packet)
{
    if (!m_pending.empty()) {
        packet = m_pending.front();
        m_pending.pop_front();
        return true;
    }
    packet = av_packet_alloc();
    if (packet != nullptr && av_read_frame(m_format, packet) >= 0) return true;
    av_packet_free(&packet);
    return false;
}

int CAsfReader::Read(ASF_FRAME& frame, bool keyOnly)
{
    frame = ASF_FRAME{};
    AVPacket* packet = nullptr;
    for (;;) {
        if (!NextPacket(packet)) return 1;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!keyOnly || (packet->stream_index == m_video && key)) break;
        av_packet_free(&packet);
    }
    frame.timeMs = TimeMs(*packet);
    frame.data = packet->data;
    frame.length = static_cast<uint32_t>(packet->size);
    frame.stream = StreamNumber(packet->stream_index);
    frame.key = (packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
    frame.owner = packet;
    return 0;
}

int CAsfReader::Seek(int64_t fromFirstMs)
{
    for (AVPacket* packet : m_pending) av_packet_free(&packet);
    m_pending.clear();
    const int64_t timeMs = m_firstMs + std::clamp<int64_t>(fromFirstMs, 0, kLongestMs);
    const int64_t target = timeMs * (AV_TIME_BASE / 1000);
    // The demuxer lands at or before the time, often a key frame early; the
    // packets from the last key frame at or before it on are kept.
    if (av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        return 1;
    }
    std::deque<AVPacket*> kept;
    bool keyFound = false;
    for (AVPacket* packet = nullptr;;) {
        packet = av_packet_alloc();
        if (packet == nullptr || av_read_frame(m_format, packet) < 0) {
            av_packet_free(&packet);
            break;
        }
        const bool video = packet->stream_index == m_video;
        const int64_t time = TimeMs(*packet);
        if (video && (packet->flags & AV_PKT_FLAG_KEY) != 0 && time <= timeMs) {
            for (AVPacket* earlier : kept) av_packet_free(&earlier);
            kept.clear();
            keyFound = true;
        }
        kept.push_back(packet);
        if ((video && time > timeMs) || m_video < 0) break;
    }
    // Without a key frame to start at, the frames from the landing on.
    if (!keyFound && m_video >= 0) {
        for (AVPacket* packet : kept) av_packet_free(&packet);
        kept.clear();
        if (av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) < 0) return 1;
    }
    m_pending = std::move(kept);
    return 0;
}
