#include "ElementaryStream.h"

#include "AsciiCase.h"
#include "DebugTrace.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <optional>

namespace {

constexpr size_t kScanChunk = 1 << 20;
constexpr size_t kLookAhead = 6; // a start code's last byte and three header bytes
constexpr size_t kMinNameLength = 33;
constexpr double kDefaultFrameRate = 25;
constexpr double kMaxFrameRate = 240;
// How much of the first key frame the frame-rate parser reads.
constexpr uint32_t kParameterBytes = 1 << 20;

struct UnitHead
{
    uint8_t bytes[3];
};

bool IsDigits(const std::string& text, size_t from, size_t count)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

int Number(const std::string& text, size_t from, size_t count)
{
    return std::stoi(text.substr(from, count));
}

// How a unit sits in the stream: a picture's slice (and whether it begins
// a new picture), a unit that begins an access unit, or one that belongs to
// the access unit it follows.
struct UnitRole
{
    bool picture = false;
    bool firstOfPicture = false;
    bool beginsAccessUnit = false;
    bool key = false;
};

UnitRole RoleOf(const UnitHead& head, bool h265)
{
    UnitRole role;
    if (h265) {
        const int type = (head.bytes[0] >> 1) & 0x3F;
        role.picture = type < 32;
        role.firstOfPicture = role.picture && (head.bytes[2] & 0x80) != 0;
        role.key = type >= 16 && type <= 23;
        role.beginsAccessUnit = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                                (type >= 48 && type <= 55);
    } else {
        const int type = head.bytes[0] & 0x1F;
        role.picture = type >= 1 && type <= 5;
        role.firstOfPicture = role.picture && (head.bytes[1] & 0x80) != 0;
        role.key = type == 5;
        role.beginsAccessUnit = (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
    }
    return role;
}

} // namespace

bool CElementaryStream::ParseName(const std::string& name, NameFields& fields)
{
    if (name.size() < kMinNameLength + 4 || name[0] != 'U' || !IsDigits(name, 1, 8) || name[9] != '-' ||
        !IsDigits(name, 10, 6) || name[19] < '1' || name[19] > '9' || !IsDigits(name, 32, 1)) {
        return false;
    }
    const std::string extension = name.substr(name.size() - 4);
    const bool h264 = EqualsIgnoringAsciiCase(extension, ".264");
    if (!h264 && !EqualsIgnoringAsciiCase(extension, ".265")) return false;
    fields.channel = name[19] - '1';
    fields.alarm = name[18] == 'A';
    fields.h265 = !h264;
    fields.frameRate = name[32] - '0';
    fields.start.year = static_cast<uint16_t>(Number(name, 1, 4));
    fields.start.month = static_cast<uint8_t>(Number(name, 5, 2));
    fields.start.day = static_cast<uint8_t>(Number(name, 7, 2));
    fields.start.hour = static_cast<uint8_t>(Number(name, 10, 2));
    fields.start.minute = static_cast<uint8_t>(Number(name, 12, 2));
    fields.start.second = static_cast<uint8_t>(Number(name, 14, 2));
    return true;
}

std::unique_ptr<CElementaryStream> CElementaryStream::Open(const char* path)
{
    if (path == nullptr) return nullptr;
    const std::string text = path;
    const size_t slash = text.find_last_of('/');
    NameFields fields;
    if (!ParseName(slash == std::string::npos ? text : text.substr(slash + 1), fields)) return nullptr;

    std::unique_ptr<CElementaryStream> stream(new CElementaryStream);
    off_t size = 0;
    stream->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!stream->m_fd.IsOpen()) return nullptr;
    stream->m_size = size;
    stream->m_path = text;
    stream->Index(fields.h265);
    if (stream->m_units.empty()) return nullptr;

    const double streamRate = stream->StreamFrameRate(fields.h265);
    stream->m_frameRate = streamRate > 0 ? streamRate : fields.frameRate > 0 ? fields.frameRate : kDefaultFrameRate;
    stFF_FileInfo_t& info = stream->m_info;
    info = fields.start;
    info.channel = static_cast<uint8_t>(fields.channel);
    info.codecFlags = static_cast<uint8_t>((fields.alarm ? 0x10 : 0) | (fields.h265 ? 0x01 : 0));
    info.durationMs = static_cast<uint32_t>(
        std::min<double>(std::llround(static_cast<double>(stream->m_units.size()) * 1000 / stream->m_frameRate),
                         UINT32_MAX));
    return stream;
}

void CElementaryStream::Index(bool h265)
{
    int64_t unitStart = -1; // of the access unit being gathered
    bool hasPicture = false;
    bool key = false;
    auto close = [&](int64_t end) {
        if (unitStart < 0) return;
        const int64_t length = end - unitStart;
        if (!hasPicture) {
            // Parameter sets or trailing units without a picture: nothing to show.
        } else if (length > kMaxUnitBytes) {
            DebugTrace("%s: skipped %lld bytes at %lld (no start code)", m_path.c_str(),
                       static_cast<long long>(length), static_cast<long long>(unitStart));
        } else {
            m_units.push_back({unitStart, static_cast<uint32_t>(length), key});
        }
        unitStart = end;
        hasPicture = false;
        key = false;
    };

    std::vector<uint8_t> chunk(kScanChunk + kLookAhead);
    uint8_t byteBefore = 1; // the byte before the chunk; not a zero at the file's start
    for (int64_t at = 0; at < m_size; at += static_cast<int64_t>(kScanChunk)) {
        const size_t got = ReadFileAt(m_fd.Get(), at, chunk.data(), chunk.size());
        const size_t limit = std::min(got, kScanChunk);
        for (size_t i = 0; i + 2 < got && i < limit; ++i) {
            if (chunk[i + 2] > 1) {
                i += 2;
                continue;
            }
            if (chunk[i] != 0 || chunk[i + 1] != 0 || chunk[i + 2] != 1) continue;
            const uint8_t previous = i > 0 ? chunk[i - 1] : byteBefore;
            const int64_t startCode = at + static_cast<int64_t>(i) - (previous == 0 && at + static_cast<int64_t>(i) > 0 ? 1 : 0);
            UnitHead head{};
            for (size_t k = 0; k < 3 && i + 3 + k < got; ++k) head.bytes[k] = chunk[i + 3 + k];
            const UnitRole role = RoleOf(head, h265);
            if (hasPicture && (role.beginsAccessUnit || role.firstOfPicture)) close(startCode);
            if (unitStart < 0) unitStart = startCode;
            hasPicture = hasPicture || role.picture;
            key = key || role.key;
            i += 2;
        }
        if (limit > 0) byteBefore = chunk[limit - 1];
        if (got < kScanChunk) break;
    }
    close(m_size);
}

double CElementaryStream::StreamFrameRate(bool h265) const
{
    const auto firstKey = std::find_if(m_units.begin(), m_units.end(), [](const AccessUnit& u) { return u.key; });
    if (firstKey == m_units.end()) return 0;
    const uint32_t length = std::min(firstKey->length, kParameterBytes);
    std::vector<uint8_t> bytes(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (!ReadFileExactly(m_fd.Get(), firstKey->offset, bytes.data(), length)) return 0;
    AVCodecParserContext* parser = av_parser_init(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    double rate = 0;
    if (parser != nullptr && context != nullptr) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, bytes.data(), static_cast<int>(length), AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        if (context->framerate.num > 0 && context->framerate.den > 0) {
            rate = av_q2d(context->framerate);
            // H.264 counts its timing in fields: two ticks per frame.
            if (!h265) rate /= 2;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return rate >= 1 && rate <= kMaxFrameRate ? rate : 0;
}

int64_t CElementaryStream::TimeMs(size_t index) const
{
    return std::llround(static_cast<double>(index) * 1000 / m_frameRate);
}

int CElementaryStream::Deliver(size_t index, stFF_AVFrame_t& frame)
{
    const AccessUnit& unit = m_units[index];
    if (frame.buffer == nullptr) return 1;
    if (unit.length > frame.bufferSize) {
        frame.length = unit.length;
        return FF_FRAME_TOO_LARGE;
    }
    if (!ReadFileExactly(m_fd.Get(), unit.offset, frame.buffer, unit.length)) return 1;
    frame.type = unit.key ? FF_FRAME_KEY : FF_FRAME_VIDEO;
    frame.length = unit.length;
    frame.timeMs = TimeMs(index);
    m_position = index + 1;
    return 0;
}

int CElementaryStream::Read(stFF_AVFrame_t& frame)
{
    if (m_position >= m_units.size()) return 1;
    return Deliver(m_position, frame);
}

int CElementaryStream::ReadNextKey(stFF_AVFrame_t& frame)
{
    for (size_t i = m_position; i < m_units.size(); ++i) {
        if (m_units[i].key) return Deliver(i, frame);
    }
    return 1;
}

int CElementaryStream::ReadPreviousKey(stFF_AVFrame_t& frame)
{
    // Before the frame read last, which sits just behind the position.
    for (size_t i = m_position; i >= 2; --i) {
        if (m_units[i - 2].key) return Deliver(i - 2, frame);
    }
    return 1;
}

int CElementaryStream::Seek(int64_t timeMs)
{
    std::optional<size_t> chosen;
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (!m_units[i].key) continue;
        if (!chosen || TimeMs(i) <= timeMs) chosen = i;
        if (TimeMs(i) > timeMs) break;
    }
    if (!chosen) return -1;
    m_position = *chosen;
    return 0;
}
