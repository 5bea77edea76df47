#include "Mp4Muxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
}

#include <climits>
#include <cstring>

namespace {

constexpr AVRational kMilliseconds = {1, 1000};

// The tx3g sample description after its data reference index: display
// flags 0, horizontal justification 0, vertical -1 (bottom), background 0,
// text box 0, default style (font 1, size 1, plain, colour 0), and a font
// table with font 1 "Serif".
constexpr uint8_t kTextDescription[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00,                   //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                               //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,       //
    0x00, 0x00, 0x00, 0x12, 'f',  't',  'a',  'b',  0x00, 0x01, 0x00, 0x01, 0x05, //
    'S',  'e',  'r',  'i',  'f'};
static_assert(sizeof kTextDescription == 48);

// Offset of the minor version in the file type box at the file's start.
constexpr int64_t kMinorVersionOffset = 12;

bool SetExtradata(AVCodecParameters* parameters, ByteSpan bytes)
{
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (parameters->extradata == nullptr) return false;
    std::memcpy(parameters->extradata, bytes.data(), bytes.size());
    parameters->extradata_size = static_cast<int>(bytes.size());
    return true;
}

} // namespace

CMp4Muxer::~CMp4Muxer()
{
    Close();
}

void CMp4Muxer::Close()
{
    if (m_context == nullptr) return;
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
    m_headerWritten = false;
    m_units.clear();
}

bool CMp4Muxer::Open(const std::string& path)
{
    Close();
    if (avformat_alloc_output_context2(&m_context, nullptr, "mp4", nullptr) < 0) return false;
    // Only ever a file: no protocol or special name in the path counts.
    const std::string url = "file:" + path;
    if (avio_open(&m_context->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
        Close();
        return false;
    }
    // Samples are raw as the muxer wants them: no filter may guess at them.
    m_context->flags &= ~AVFMT_FLAG_AUTO_BSF;
    return true;
}

int CMp4Muxer::AddStream(AVRational units)
{
    if (m_context == nullptr || m_headerWritten) return -1;
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (stream == nullptr) return -1;
    stream->time_base = units;
    m_units.push_back(units);
    return stream->index;
}

int CMp4Muxer::AddVideo(VideoKind kind, PictureSize size, ByteSpan parameterSets)
{
    const int index = AddStream(kMilliseconds);
    if (index < 0) return -1;
    AVCodecParameters* parameters = m_context->streams[index]->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = kind == VideoKind::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
    // Parameter sets live only in the sample description, which 'hvc1' says.
    if (kind == VideoKind::H265) parameters->codec_tag = MKTAG('h', 'v', 'c', '1');
    parameters->width = size.width;
    parameters->height = size.height;
    return SetExtradata(parameters, parameterSets) ? index : -1;
}

int CMp4Muxer::AddAudio(int sampleRate, int channels, int bits, ByteSpan audioSpecificConfig)
{
    const int index = AddStream(AVRational{1, sampleRate});
    if (index < 0) return -1;
    AVCodecParameters* parameters = m_context->streams[index]->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_AAC;
    parameters->sample_rate = sampleRate;
    parameters->bits_per_coded_sample = bits;
    parameters->frame_size = 1024;
    av_channel_layout_default(&parameters->ch_layout, channels);
    return SetExtradata(parameters, audioSpecificConfig) ? index : -1;
}

int CMp4Muxer::AddText()
{
    const int index = AddStream(kMilliseconds);
    if (index < 0) return -1;
    AVCodecParameters* parameters = m_context->streams[index]->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_SUBTITLE;
    parameters->codec_id = AV_CODEC_ID_MOV_TEXT;
    return SetExtradata(parameters, kTextDescription) ? index : -1;
}

bool CMp4Muxer::WriteHeader()
{
    if (m_context == nullptr || m_headerWritten || m_context->nb_streams == 0) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "brand", "mp42", 0);
    av_dict_set(&options, "video_track_timescale", "1000", 0);
    const int result = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    m_headerWritten = result >= 0;
    return m_headerWritten;
}

bool CMp4Muxer::Write(int stream, const MuxSample& sample)
{
    if (!m_headerWritten || stream < 0 || stream >= static_cast<int>(m_context->nb_streams) ||
        sample.bytes.empty() || sample.bytes.size() > static_cast<size_t>(INT_MAX))
        return false;
    // The muxer may have chosen its own time base at the header.
    const AVRational units = m_units[static_cast<size_t>(stream)];
    const AVRational timeBase = m_context->streams[stream]->time_base;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr) return false;
    // The packet borrows the bytes: the muxer copies what it keeps.
    packet->data = const_cast<uint8_t*>(sample.bytes.data());
    packet->size = static_cast<int>(sample.bytes.size());
    packet->stream_index = stream;
    packet->dts = av_rescale_q(sample.dts, units, timeBase);
    packet->pts = av_rescale_q(sample.pts, units, timeBase);
    packet->duration = av_rescale_q(sample.duration, units, timeBase);
    if (sample.key) packet->flags |= AV_PKT_FLAG_KEY;
    // Not interleaved: the text track is sparse, and the interleaver would
    // hold everything back waiting for it.
    const int result = av_write_frame(m_context, packet);
    av_packet_free(&packet);
    return result >= 0;
}

bool CMp4Muxer::Finish()
{
    if (m_context == nullptr) return false;
    bool written = m_headerWritten && av_write_trailer(m_context) >= 0;
    if (written) {
        // The muxer writes its own minor version; the brand's is 0.
        avio_flush(m_context->pb);
        written = avio_seek(m_context->pb, kMinorVersionOffset, SEEK_SET) == kMinorVersionOffset;
        if (written) avio_wb32(m_context->pb, 0);
        avio_flush(m_context->pb);
        written = written && m_context->pb->error == 0;
    }
    written = avio_closep(&m_context->pb) >= 0 && written;
    avformat_free_context(m_context);
    m_context = nullptr;
    m_headerWritten = false;
    return written;
}
