#include "AsfReader.h"

#include "LittleEndian.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

// Times beyond this many milliseconds are no recording's; two of them add up
// without overflow, also in microseconds.
constexpr int64_t kLongestMs = INT64_MAX / 4000;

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
        return ASF_AUDIO_G726;
    case AV_CODEC_ID_ADPCM_G726LE:
        return ASF_AUDIO_G726LE;
    case AV_CODEC_ID_AAC:
        return ASF_AUDIO_AAC;
    default:
        return ASF_AUDIO_OTHER;
    }
}

// The pictures the first group is learnt from, at most.
constexpr size_t kLearnPictures = 64;

// Whether a video stream the demuxer was told of is of a codec it does not
// know (side data is declared so; so is a picture stream whose codec's tag
// was damaged) while none shows pictures.
bool PicturesMayBeUntold(const AVFormatContext* format)
{
    bool unknown = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (IsH264(p) || IsH265(p)) return false;
        unknown = unknown || p->codec_id == AV_CODEC_ID_NONE;
    }
    return unknown;
}

// Whether the first packet the header lays out carries a stream of which
// the demuxer was told nothing (its description was damaged away).
bool CarriesUntoldStream(int fd, const AsfHeader& header, const AVFormatContext* format)
{
    std::vector<uint8_t> bytes(header.packetSize);
    if (!ReadFileExactly(fd, header.firstPacketAt, bytes.data(), bytes.size())) return false;
    const auto packet = ParseAsfPacket(bytes, header.packetSize, [](int) { return true; });
    if (!packet) return false;
    return std::any_of(packet->payloads.begin(), packet->payloads.end(), [&](const AsfPayload& payload) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->id == payload.stream) return false;
        }
        return true;
    });
}

} // namespace

CAsfReader::~CAsfReader()
{
    ClearQueue();
    avformat_close_input(&m_format);
}

void CAsfReader::ClearQueue()
{
    for (Queued& queued : m_queue) av_packet_free(&queued.packet);
    m_queue.clear();
}

std::unique_ptr<CAsfReader> CAsfReader::Open(const char* path)
{
    if (path == nullptr) return nullptr;
    std::unique_ptr<CAsfReader> reader(new CAsfReader);
    off_t size = 0;
    reader->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!reader->m_fd.IsOpen()) return nullptr;
    reader->m_size = size;
    if (!reader->OpenFormat()) return nullptr;
    reader->FindStreams();
    reader->ReadFirstTime();
    reader->FillLength();
    return reader;
}

bool CAsfReader::OpenFormat()
{
    const std::vector<uint8_t> head = ReadAsfHead(m_fd.Get(), m_size, false);
    const bool stored = OpenDemuxer(head);
    if (stored && m_check && m_check->Checking() && !CarriesUntoldStream(m_fd.Get(), m_check->Header(), m_format) &&
        !PicturesMayBeUntold(m_format))
        return true;
    // A header that cannot be read as stored (or only by the demuxer, whose
    // packets then go unchecked, or without the packets' size, or without a
    // stream the packets carry, or with no codec for its pictures) is
    // mended from what the rest of it and the packets tell; where the
    // demuxer still refuses it, the objects it can do without are passed
    // over, one after another.
    std::vector<uint8_t> mended = ReadAsfHead(m_fd.Get(), m_size, true);
    m_headerMend = MendAsfHeader(mended, m_fd.Get(), m_size);
    if (m_headerMend.Mended()) {
        do {
            if (OpenDemuxer(mended) && (m_check || !stored)) return true;
        } while (PadNextOptionalObject(mended));
    }
    m_headerMend = {};
    return stored && OpenDemuxer(head);
}

bool CAsfReader::OpenDemuxer(std::vector<uint8_t> head)
{
    avformat_close_input(&m_format);
    m_check.reset();
    auto header = ReadAsfHeader(head, m_size);
    const int64_t declaredEnd = header ? header->dataEnd : 0;
    if (header) {
        header->dataEnd = GrownDataEnd(m_fd.Get(), m_size, *header);
        // The demuxer reads no packet past the data size the file gives.
        if (header->dataEnd != declaredEnd)
            SetLe64(head.data() + header->headerSize + 16, static_cast<uint64_t>(header->dataEnd - header->headerSize));
        head.resize(static_cast<size_t>(header->firstPacketAt));
    }
    // A packet cut short would come out as frames that lack their ends.
    const bool cut = header && header->dataEnd > m_size;
    m_io = std::make_unique<CDescriptorIo>(m_fd.Get(), cut ? WholePacketsEnd(*header, m_size) : m_size);
    if (m_io->Context() == nullptr) return false;
    if (header) m_io->Overlay(0, std::move(head));
    m_format = avformat_alloc_context();
    if (m_format == nullptr) return false;
    m_format->pb = m_io->Context();
    // Packets as stored: a parser would join and split video frames.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    if (avformat_open_input(&m_format, "", av_find_input_format("asf"), nullptr) < 0) {
        m_format = nullptr; // freed by the failed open
        return false;
    }
    if (m_format->nb_streams == 0) return false;
    if (header) {
        // The demuxer numbers its streams as the file does; the packets
        // carry a stream whose lost description the mended header leaves out.
        std::bitset<128> numbers = m_headerMend.carried;
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const int id = m_format->streams[i]->id;
            if (id > 0 && id < 128) numbers.set(static_cast<size_t>(id));
        }
        m_check = std::make_unique<CAsfDataCheck>(m_fd.Get(), m_size, *header, [numbers](int stream) {
            return numbers.test(static_cast<size_t>(stream));
        });
    }
    return true;
}

void CAsfReader::FindStreams()
{
    int otherVideo = -1;   // of a codec the demuxer knows but not H.264 or H.265
    int unknownVideo = -1; // of a codec it does not know: side data, as ASF writers declare it
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* p = m_format->streams[i]->codecpar;
        const int index = static_cast<int>(i);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            if ((IsH264(p) || IsH265(p)) && (m_video < 0)) {
                m_video = index;
            } else if (p->codec_id == AV_CODEC_ID_NONE) {
                if (unknownVideo < 0) unknownVideo = index;
            } else if (otherVideo < 0) {
                otherVideo = index;
            }
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && m_audio < 0) {
            m_audio = index;
        } else if (p->codec_type == AVMEDIA_TYPE_DATA && m_sideData < 0) {
            m_sideData = index;
        }
    }
    if (m_sideData < 0) m_sideData = unknownVideo;
    if (m_video >= 0) {
        const AVCodecParameters* p = m_format->streams[m_video]->codecpar;
        m_info.videoType = IsH265(p) ? ASF_VIDEO_H265 : ASF_VIDEO_H264;
        if (p->extradata != nullptr && p->extradata_size > 0)
            m_videoHeader.assign(p->extradata, p->extradata + p->extradata_size);
        m_counts = std::make_unique<CPictureCounts>(m_info.videoType == ASF_VIDEO_H265, m_videoHeader);
    } else if (otherVideo >= 0) {
        m_video = otherVideo;
        m_info.videoType = ASF_VIDEO_OTHER;
    }
    if (m_video >= 0) m_info.videoFourCc = m_format->streams[m_video]->codecpar->codec_tag;
    m_info.videoStream = StreamNumber(m_video);
    m_info.audioStream = StreamNumber(m_audio);
    m_info.sideDataStream = StreamNumber(m_sideData);
    FillAudio();
    FillStart();
}

void CAsfReader::FillAudio()
{
    if (m_audio < 0) return;
    const AVCodecParameters* p = m_format->streams[m_audio]->codecpar;
    m_info.audioCodec = AudioCodec(p->codec_id);
    m_info.audioFormatTag = p->codec_tag;
    if (p->extradata != nullptr && p->extradata_size > 0)
        m_audioHeader.assign(p->extradata, p->extradata + p->extradata_size);
    m_info.audioRate = p->sample_rate;
    m_info.audioBits = p->bits_per_coded_sample;
    m_info.audioChannels = p->ch_layout.nb_channels;
}

void CAsfReader::FillStart()
{
    if (!m_check) return;
    const int64_t created = m_check->Header().createdSeconds;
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
    if (!Pull()) return;
    m_firstMs = std::clamp<int64_t>(TimeMs(*m_queue.front().packet), 0, kLongestMs);
}

void CAsfReader::FillLength()
{
    // The length runs from the first frame to the end of the last picture
    // the file holds (of the last sound where no picture plays: pictures of
    // another codec are never shown, so only the sound's span is reached):
    // its tail tells where a cut or damaged file really ends. Where the tail
    // cannot be read, the streams' lengths as the header tells them.
    int64_t endMs = 0;
    const bool picturesPlay = m_video >= 0 && m_info.videoType != ASF_VIDEO_OTHER;
    const int measured = picturesPlay || m_audio < 0 ? m_video : m_audio;
    std::optional<CAsfDataCheck::LastObjects> last;
    if (m_check && measured >= 0) last = m_check->LastObjectsOf(m_format->streams[measured]->id);
    if (last) {
        const int64_t step = last->beforeMs ? last->lastMs - *last->beforeMs : 0;
        endMs = std::clamp<int64_t>(last->lastMs - m_check->Header().prerollMs + step, 0, kLongestMs);
    } else {
        for (unsigned i = 0; i < m_format->nb_streams; ++i) {
            const AVStream* stream = m_format->streams[i];
            if (stream->duration > 0)
                endMs = std::max(endMs, av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
        }
    }
    const int64_t ms = std::clamp<int64_t>(endMs - m_firstMs, 0, int64_t{INT32_MAX} * 3600 * 1000);
    const int64_t seconds = ms / 1000;
    m_info.durationHours = static_cast<int32_t>(std::min<int64_t>(seconds / 3600, INT32_MAX));
    m_info.durationMinutes = static_cast<int32_t>(seconds / 60 % 60);
    m_info.durationSeconds = static_cast<int32_t>(seconds % 60);
    m_info.durationMilliseconds = static_cast<int32_t>(ms % 1000);
    m_info.headerDamageAt = m_headerMend.from;
    m_info.headerDamageBytes = m_headerMend.bytes;
    if (m_check && m_check->Cut()) {
        m_info.cutAt = m_size;
        m_info.missingBytes = m_check->Header().dataEnd - m_size;
    }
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

AVPacket* CAsfReader::Demux()
{
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr || av_read_frame(m_format, packet) < 0) {
            av_packet_free(&packet);
            if (m_check) m_check->ReachedEnd();
            return nullptr;
        }
        if (!m_check || packet->pos < 0) return packet;
        const std::optional<int64_t> start = m_check->Reached(packet->pos);
        if (!start || *start != packet->pos) {
            // The demuxer read damage, and searched on from it for a packet
            // of its own: it may have taken bytes of whole packets for the
            // damaged one's and passed over them. It starts again at the
            // first whole packet it has not delivered from.
            if (ResumeAtWholePacket(start)) {
                av_packet_free(&packet);
                continue;
            }
        }
        if (!start || *start < m_passedUntil || !m_check->WholeThrough(*start, avio_tell(m_format->pb))) {
            // A frame of damaged bytes, of packets passed over, or whose
            // pieces run on into damage.
        } else if (!m_check->TimeFits(TimeMs(*packet))) {
            // A time the file cannot hold is damage, not a time.
            m_check->FrameDamaged(packet->pos);
        } else if (InPlace(*start, TimeMs(*packet))) {
            m_latestStart = std::max(m_latestStart, *start);
            return packet;
        }
        av_packet_free(&packet);
    }
}

bool CAsfReader::ResumeAtWholePacket(std::optional<int64_t> reached)
{
    const std::optional<int64_t> whole = m_check->WholePacketAfter(std::max(m_latestStart, m_passedUntil));
    if (!whole || (reached && *whole >= *reached)) return false;
    m_passedUntil = *whole;
    return Reposition(*whole);
}

bool CAsfReader::Reposition(int64_t at)
{
    // A seek to the start drops what the demuxer holds of the packets
    // before; then it reads on from the packet.
    return av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0 &&
           av_seek_frame(m_format, -1, at, AVSEEK_FLAG_BYTE) >= 0;
}

bool CAsfReader::InPlace(int64_t start, int64_t timeMs)
{
    const int64_t size = m_check->Header().packetSize;
    const std::optional<int64_t> resume = m_frameOrder.OutOfPlaceUntil(
        {start, start + size, timeMs * 1000}, [this](int64_t from, int64_t limit) {
            const auto packet = m_check->TimedPacketFrom(from, limit);
            return packet ? std::optional(CFrameOrder::TimedFrame{packet->offset, packet->end, packet->ms * 1000})
                          : std::nullopt;
        });
    if (!resume) return true;
    // The demuxer goes on where the recording comes back; should it not
    // move there, its frames up to there are not delivered.
    m_check->PassedOver(start, *resume);
    m_passedUntil = *resume;
    Reposition(*resume);
    return false;
}

CAsfReader::Queued CAsfReader::Enqueue(AVPacket* packet)
{
    Queued queued{packet, std::nullopt};
    if (m_counts && packet->stream_index == m_video) queued.poc = m_counts->Poc(packet->data, packet->size);
    return queued;
}

bool CAsfReader::Pull()
{
    AVPacket* packet = Demux();
    if (packet == nullptr) return false;
    m_queue.push_back(Enqueue(packet));
    return true;
}

CPictureOrder::Picture CAsfReader::PictureOf(const Queued& queued) const
{
    return {queued.poc, TimeMs(*queued.packet), (queued.packet->flags & AV_PKT_FLAG_KEY) != 0};
}

void CAsfReader::LearnOrder()
{
    m_orderLearnt = true;
    if (!m_counts) return;
    // The pictures from the first key frame to the next, read ahead.
    std::vector<CPictureOrder::Picture> seen;
    const auto note = [&](const Queued& queued) {
        if (queued.packet->stream_index != m_video) return;
        const CPictureOrder::Picture picture = PictureOf(queued);
        if (!seen.empty() || picture.key) seen.push_back(picture);
    };
    for (const Queued& queued : m_queue) note(queued);
    while (seen.size() < kLearnPictures && (seen.size() < 2 || !seen.back().key) && Pull()) note(m_queue.back());
    int delay = 0;
    const auto key = std::find_if(m_queue.begin(), m_queue.end(), [this](const Queued& q) {
        return q.packet->stream_index == m_video && (q.packet->flags & AV_PKT_FLAG_KEY) != 0;
    });
    const auto outOfOrder = std::adjacent_find(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        return !b.key && a.poc && b.poc && *b.poc < *a.poc;
    });
    // The decoder is asked only for pictures that come out of order.
    if (key != m_queue.end() && outOfOrder != seen.end()) delay = m_counts->DecoderDelay(key->packet->data, key->packet->size);
    m_order.Learn(seen, delay);
}

bool CAsfReader::NextPacket(AVPacket*& packet, int64_t& timeMs)
{
    if (!m_orderLearnt) LearnOrder();
    if (m_queue.empty() && !Pull()) return false;
    const bool picture = m_queue.front().packet->stream_index == m_video;
    if (picture && m_order.Reorders()) {
        const auto pictures = [this] {
            return std::count_if(m_queue.begin() + 1, m_queue.end(),
                                 [this](const Queued& q) { return q.packet->stream_index == m_video; });
        };
        while (static_cast<size_t>(pictures()) < m_order.LookAhead() && Pull()) {
        }
    }
    const Queued head = m_queue.front();
    m_queue.pop_front();
    packet = head.packet;
    timeMs = TimeMs(*packet);
    if (picture && m_order.Reorders()) {
        std::vector<CPictureOrder::Picture> following;
        for (const Queued& queued : m_queue) {
            if (queued.packet->stream_index == m_video) following.push_back(PictureOf(queued));
        }
        timeMs = m_order.Next(PictureOf(head), following);
    }
    return true;
}

int CAsfReader::Read(ASF_FRAME& frame, bool keyOnly)
{
    frame = ASF_FRAME{};
    AVPacket* packet = nullptr;
    int64_t timeMs = 0;
    for (;;) {
        if (!NextPacket(packet, timeMs)) return 1;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!keyOnly || (packet->stream_index == m_video && key)) break;
        av_packet_free(&packet);
    }
    frame.timeMs = timeMs;
    frame.data = packet->data;
    frame.length = static_cast<uint32_t>(packet->size);
    frame.stream = StreamNumber(packet->stream_index);
    frame.key = (packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 0;
    frame.owner = packet;
    return 0;
}

int CAsfReader::Seek(int64_t fromFirstMs)
{
    ClearQueue();
    m_order.Restart();
    const int64_t timeMs = m_firstMs + std::clamp<int64_t>(fromFirstMs, 0, kLongestMs);
    const int64_t target = timeMs * (AV_TIME_BASE / 1000);
    // The demuxer lands at or before the time, often a key frame early; the
    // packets from the last key frame at or before it on are kept.
    auto land = [&] {
        if (m_check) m_check->Restart();
        m_frameOrder.Restart();
        m_passedUntil = -1;
        m_latestStart = -1;
        return av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) >= 0;
    };
    if (!land() && av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) return 1;
    bool keyFound = false;
    while (Pull()) {
        const AVPacket& packet = *m_queue.back().packet;
        const bool video = packet.stream_index == m_video;
        const int64_t time = TimeMs(packet);
        if (video && (packet.flags & AV_PKT_FLAG_KEY) != 0 && time <= timeMs) {
            // Everything before it goes.
            Queued last = m_queue.back();
            m_queue.pop_back();
            ClearQueue();
            m_queue.push_back(last);
            keyFound = true;
        }
        if ((video && time > timeMs) || m_video < 0) break;
    }
    // Without a key frame to start at, the frames from the landing on.
    if (!keyFound && m_video >= 0) {
        ClearQueue();
        if (!land()) return 1;
    }
    return 0;
}

std::optional<CAsfDataCheck::Range> CAsfReader::TakeSkipped()
{
    return m_check ? m_check->TakeSkipped() : std::nullopt;
}
