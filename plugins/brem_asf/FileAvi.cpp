#include "FileAvi.h"

#include "AutoLock.h"
#include "FileSearchJq.h"
#include "InfoPayload.h"
#include "LittleEndian.h"
#include "NalUnits.h"
#include "PtsArithmetic.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "SideData.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr int64_t kHeaderSize = 4096;
constexpr size_t kPeriodAt = 32;
constexpr size_t kFrameCountAt = 48;
constexpr size_t kVideoFourCcAt = 112;
constexpr int64_t kChunkHeadSize = 8;
constexpr int64_t kTimeChunkSize = 16;
constexpr size_t kIndexCountAt = 4;
constexpr size_t kAudioFourCcAt = 16;
constexpr size_t kEntriesAt = 32;
constexpr size_t kEntrySize = 16;
constexpr uint32_t kKeyFlag = 16;
constexpr size_t kFirstPayloadBuffer = 2097152;
// No recorder writes a larger chunk: a larger length is damage.
constexpr uint32_t kLargestChunk = 32u << 20;
// Chunks whose times lie further apart follow no damage-free clock.
constexpr int64_t kDayUs = int64_t{86400} * 1000000;
// The bytes of a video payload that tell whether it is a key frame.
constexpr size_t kKeyProbeBytes = 512;
constexpr size_t kScanBlock = 65536;
// The second value of a delivered media frame's record, as the recorder
// family's players expect it.
constexpr uint32_t kMediaFrameMark = 104;

bool Is(const uint8_t* tag, const char* text)
{
    return std::memcmp(tag, text, 4) == 0;
}

// The type of a media chunk's tag: video, sound or side data; -1 for any
// other.
int TagType(const uint8_t* tag)
{
    if (Is(tag, "00db")) return REC_FRAME_KEY_VIDEO;
    if (Is(tag, "00wb") || Is(tag, "01wb")) return REC_FRAME_AUDIO;
    if (Is(tag, "00al") || Is(tag, "00bt")) return REC_FRAME_INFO;
    return -1;
}

// The player's codec for the index's audio FourCC; none for one it does not
// know, which is never handed to another codec's decoder.
std::optional<int> AudioCodecOf(const uint8_t* fourCc)
{
    if (Is(fourCc, "g726")) return AUDIO_CODEC_G726;
    if (Is(fourCc, "0pcm")) return AUDIO_CODEC_LINEAR_PCM;
    if (Is(fourCc, "711a")) return AUDIO_CODEC_G711_ALAW;
    if (Is(fourCc, "711u")) return AUDIO_CODEC_G711_MULAW;
    return std::nullopt;
}

// The player's codec for the sound stream the RIFF header describes (its
// "auds" stream header and the wave format behind it); none without one,
// or of a codec the player does not know.
std::optional<int> HeaderSoundCodec(const uint8_t* header, size_t size)
{
    const auto chunkAt = [&](size_t at, const char* tag) {
        return at + 12 <= size && Is(header + at, tag) ? std::optional<uint32_t>(Le32(header + at + 4)) : std::nullopt;
    };
    const auto list = chunkAt(12, "LIST");
    if (!list || !Is(header + 20, "hdrl")) return std::nullopt;
    const size_t listEnd = std::min<size_t>(size, 20 + size_t{*list});
    for (size_t at = 24; at + 12 <= listEnd;) {
        const uint32_t length = Le32(header + at + 4);
        const size_t end = at + 8 + length + (length & 1);
        if (end > listEnd || end <= at) return std::nullopt;
        if (Is(header + at, "LIST") && Is(header + at + 8, "strl") && at + 40 <= end && Is(header + at + 12, "strh") &&
            Is(header + at + 20, "auds")) {
            // The stream header, then its format.
            const size_t format = at + 20 + Le32(header + at + 16);
            if (format + 10 > end || !Is(header + format, "strf")) return std::nullopt;
            switch (Le16(header + format + 8)) {
            case 0x0001:
                return AUDIO_CODEC_LINEAR_PCM;
            case 0x0006:
                return AUDIO_CODEC_G711_ALAW;
            case 0x0007:
                return AUDIO_CODEC_G711_MULAW;
            case 0x0045:
            case 0x0064:
                return AUDIO_CODEC_G726;
            default:
                return std::nullopt;
            }
        }
        at = end;
    }
    return std::nullopt;
}

// Frames per second of a frame period in microseconds: 1,000,000 over the
// period less half a microsecond, 25 where that gives none.
int FrameRateOf(uint32_t periodUs)
{
    const int64_t divisor = static_cast<int64_t>(periodUs - 0.5);
    const int64_t rate = divisor > 0 ? 1000000 / divisor : 0;
    return rate > 0 ? static_cast<int>(std::min<int64_t>(rate, 1000000)) : 25;
}

// How far apart two times are; recorded times may lie anywhere, so the
// distance is taken without overflow (INT64_MAX at most).
int64_t Distance(int64_t a, int64_t b)
{
    const uint64_t apart = a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    return static_cast<int64_t>(std::min<uint64_t>(apart, INT64_MAX));
}

// Sound and side data may come a little before the picture they go with.
constexpr int64_t kInterleaveUs = 1000000;
// Times further from the chunk before must be borne out by the chunk after.
constexpr int64_t kJumpUs = 10000000;

} // namespace

bool CFileAvi::Clock::Holds(int64_t time) const
{
    return !(first && time < *first && Distance(time, *first) > kInterleaveUs) &&
           !(last && Distance(time, *last) > kDayUs);
}

bool CFileAvi::TimeHolds(int fd, const Chunk& chunk, int64_t limit, const Clock& clock)
{
    if (!clock.Holds(chunk.time)) return false;
    if (!clock.last || Distance(chunk.time, *clock.last) <= kJumpUs) return true;
    // A jump is the recording's when the chunk after it goes on from there;
    // a damaged time stands alone.
    const auto next = ChunkAt(fd, chunk.End(), limit);
    return next && Distance(next->time, chunk.time) <= kJumpUs;
}

bool CFileAvi::Followed(int fd, const Chunk& chunk, int64_t limit)
{
    return chunk.End() > limit - kChunkHeadSize || ChunkAt(fd, chunk.End(), limit).has_value();
}

int64_t CFileAvi::Chunk::End() const
{
    return offset + kChunkHeadSize + length + kTimeChunkSize;
}

CFileAvi::~CFileAvi()
{
    CloseFile();
}

std::optional<CFileAvi::Chunk> CFileAvi::ChunkAt(int fd, int64_t offset, int64_t limit)
{
    uint8_t head[kChunkHeadSize];
    if (offset < 0 || offset > limit - kChunkHeadSize || !ReadFileExactly(fd, offset, head, sizeof head))
        return std::nullopt;
    Chunk chunk;
    chunk.type = TagType(head);
    chunk.offset = offset;
    chunk.length = Le32(head + 4);
    uint8_t time[kTimeChunkSize];
    if (chunk.type < 0 || chunk.length > kLargestChunk || chunk.End() > limit ||
        !ReadFileExactly(fd, chunk.End() - kTimeChunkSize, time, sizeof time)) {
        return std::nullopt;
    }
    chunk.time = LeI64(time + 8);
    return chunk;
}

std::optional<CFileAvi::Chunk> CFileAvi::NextWholeChunk(int fd, int64_t from, int64_t scanEnd, int64_t limit,
                                                        const Clock& clock)
{
    std::vector<uint8_t> block(kScanBlock + 3);
    scanEnd = std::min(scanEnd, limit - kChunkHeadSize);
    for (int64_t at = from; at < scanEnd;) {
        const size_t got = ReadFileAt(fd, at, block.data(), block.size());
        if (got < 4) return std::nullopt;
        for (size_t i = 0; i + 4 <= got && at + static_cast<int64_t>(i) < scanEnd; ++i) {
            if (block[i] != '0' || TagType(block.data() + i) < 0) continue;
            const auto chunk = ChunkAt(fd, at + static_cast<int64_t>(i), limit);
            if (chunk && TimeHolds(fd, *chunk, limit, clock) && Followed(fd, *chunk, limit)) return chunk;
        }
        at += static_cast<int64_t>(got - 3);
    }
    return std::nullopt;
}

CFileAvi::IndexRead CFileAvi::ReadIndex(int fd, int64_t fileSize, int64_t at, Layout& layout)
{
    // The first index chunk at `at`, the second behind it, each inside the
    // file: one that runs past the file's end is missing (cut off).
    uint8_t head[kChunkHeadSize];
    if (at > fileSize - kChunkHeadSize || !ReadFileExactly(fd, at, head, sizeof head)) return {false, at + kChunkHeadSize};
    const int64_t secondAt = at + kChunkHeadSize + Le32(head + 4);
    if (secondAt > fileSize - kChunkHeadSize || !ReadFileExactly(fd, secondAt, head, sizeof head))
        return {false, secondAt + kChunkHeadSize};
    const uint32_t contentSize = Le32(head + 4);
    if (contentSize > fileSize - secondAt - kChunkHeadSize) return {false, secondAt + kChunkHeadSize + contentSize};
    std::vector<uint8_t> content(contentSize);
    if (contentSize < kEntriesAt || !ReadFileExactly(fd, secondAt + kChunkHeadSize, content.data(), content.size()))
        return {false, 0};

    // A codec the player knows is taken from a damaged index too; an
    // unknown one only from an index that holds.
    const uint8_t* fourCc = content.data() + kAudioFourCcAt;
    if (const auto codec = AudioCodecOf(fourCc)) {
        layout.audioCodec = codec;
        layout.audioTold = true;
    }
    const size_t count = std::min<size_t>(Le32(content.data() + kIndexCountAt), (contentSize - kEntriesAt) / kEntrySize);
    if (count == 0) return {false, 0};
    // An index whose first and last entries name the chunks there holds;
    // one damaged at either end is not used.
    for (const size_t i : {size_t{0}, count - 1}) {
        const uint8_t* entry = content.data() + kEntriesAt + i * kEntrySize;
        uint8_t chunk[kChunkHeadSize];
        if (!ReadFileExactly(fd, Le32(entry + 8), chunk, sizeof chunk) ||
            std::memcmp(chunk, entry, 4) != 0 || Le32(chunk + 4) != Le32(entry + 12)) {
            return {false, 0};
        }
    }
    std::memcpy(layout.audioFourCc, fourCc, 4);
    layout.audioTold = true;
    layout.entries.clear();
    layout.entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = content.data() + kEntriesAt + i * kEntrySize;
        layout.entries.push_back({TagType(entry), Le32(entry + 4), Le32(entry + 8), Le32(entry + 12)});
    }
    return {true, 0};
}

void CFileAvi::WalkData(int fd, Layout& layout, int64_t declaredEnd)
{
    layout.entries.clear();
    layout.times.clear();
    std::vector<uint8_t> probe(kKeyProbeBytes);
    int64_t at = layout.dataStart;
    Clock clock;
    while (at < layout.dataEnd) {
        auto chunk = ChunkAt(fd, at, layout.dataEnd);
        const bool ends = chunk && chunk->End() == declaredEnd; // the data, where its chunk's length says
        if (!chunk || !TimeHolds(fd, *chunk, layout.dataEnd, clock) || !(ends || Followed(fd, *chunk, layout.dataEnd)))
            chunk = NextWholeChunk(fd, at + 1, layout.dataEnd, layout.dataEnd, clock);
        if (!chunk) break;
        uint32_t flags = 0;
        if (chunk->type == REC_FRAME_KEY_VIDEO) {
            const size_t bytes = std::min<size_t>(chunk->length, probe.size());
            const NalUnitKinds kinds{layout.videoCodec == VIDEO_CODEC_H265};
            if (ReadFileExactly(fd, chunk->offset + kChunkHeadSize, probe.data(), bytes)) {
                for (const auto& unit : SplitAnnexB({probe.data(), bytes})) {
                    if (!unit.empty() && (kinds.IsKey(unit) || kinds.IsSps(unit))) flags = kKeyFlag;
                }
            }
        }
        layout.entries.push_back({chunk->type, flags, chunk->offset, chunk->length});
        layout.times.push_back(chunk->time);
        if (!clock.first) clock.first = chunk->time;
        clock.last = chunk->time;
        at = chunk->End();
    }
    layout.dataEnd = at;
}

std::optional<CFileAvi::Layout> CFileAvi::Parse(int fd, int64_t fileSize, ReadReason& refused)
{
    uint8_t header[kHeaderSize];
    if (!ReadFileExactly(fd, 0, header, sizeof header) || !Is(header, "RIFF") || !Is(header + 8, "AVI ")) {
        return std::nullopt;
    }
    Layout layout;
    layout.videoCodec = Is(header + kVideoFourCcAt, "H265") ? VIDEO_CODEC_H265 : VIDEO_CODEC_H264;
    layout.videoFrames = Le32(header + kFrameCountAt);
    layout.periodUs = Le32(header + kPeriodAt);
    layout.frameRate = FrameRateOf(layout.periodUs);

    uint8_t head[kChunkHeadSize + 4];
    if (!ReadFileExactly(fd, kHeaderSize, head, sizeof head)) return std::nullopt;
    const int64_t declaredEnd = kHeaderSize + kChunkHeadSize + Le32(head + 4);
    // The media chunks follow the data chunk's head, or its list type.
    layout.dataStart = kHeaderSize + kChunkHeadSize + (Is(head + kChunkHeadSize, "movi") ? 4 : 0);
    layout.dataEnd = std::min(declaredEnd, fileSize);
    const IndexRead index = ReadIndex(fd, fileSize, declaredEnd, layout);
    layout.indexed = index.read;
    // Without an index to tell it, the header's sound stream tells the codec.
    if (!layout.audioTold) {
        layout.audioCodec = HeaderSoundCodec(header, sizeof header);
        layout.audioTold = layout.audioCodec.has_value();
    }
    if (!layout.indexed) {
        // Without an index, the data must show the partner recorders' own
        // chunks; an AVI file of another layout shows none.
        if (!ChunkAt(fd, layout.dataStart, layout.dataEnd) &&
            !NextWholeChunk(fd, layout.dataStart, layout.dataEnd, std::min(layout.dataEnd, layout.dataStart + kHeaderSize),
                            {})) {
            refused = {ReasonCode::OtherAviLayout};
            return std::nullopt;
        }
        // The chunks tell where the data really ends (bytes inserted or a
        // damaged length move it): the index follows there, or was cut off.
        layout.dataEnd = fileSize;
        WalkData(fd, layout, declaredEnd);
        Layout behind = layout;
        const IndexRead there = ReadIndex(fd, fileSize, layout.dataEnd, behind);
        if (!layout.audioTold && behind.audioTold) {
            layout.audioCodec = behind.audioCodec;
            layout.audioTold = true;
            std::memcpy(layout.audioFourCc, behind.audioFourCc, sizeof layout.audioFourCc);
        }
        if (declaredEnd > fileSize) {
            layout.missingBytes = declaredEnd - fileSize;
        } else if (there.missingEnd > 0 && layout.dataEnd == declaredEnd) {
            // The data whole up to where its length says, the index cut
            // off behind it (elsewhere the index is damaged, not cut: data
            // moved over it leaves its end among other bytes).
            layout.missingBytes = std::max<int64_t>(there.missingEnd - fileSize, 1);
        } else if (there.read) {
            // The index holds where the chunks end: the data chunk's length
            // was damaged.
            layout.damage = {kHeaderSize + 4, 4};
        } else {
            layout.damage = {layout.dataEnd, fileSize - layout.dataEnd};
        }
    }
    if (layout.entries.empty()) return std::nullopt;
    return layout;
}

std::optional<int64_t> CFileAvi::LastMediaTime()
{
    // The last picture, or the last sound of a file without pictures, whose
    // chunk is there and whose time the recording's clock holds.
    const bool pictures = std::any_of(m_layout.entries.begin(), m_layout.entries.end(),
                                      [](const Entry& e) { return e.type == REC_FRAME_KEY_VIDEO; });
    const int measured = pictures ? REC_FRAME_KEY_VIDEO : REC_FRAME_AUDIO;
    const int64_t begin = m_fileInfo.beginPts;
    if (!m_layout.times.empty()) {
        // Walked: the latest of them, wherever data moved it.
        std::optional<int64_t> latest;
        for (size_t i = 0; i < m_layout.entries.size(); ++i) {
            const int64_t time = m_layout.times[i];
            if (m_layout.entries[i].type == measured && time >= begin && PtsNear(time, begin))
                latest = std::max(latest.value_or(time), time);
        }
        return latest;
    }
    for (size_t i = m_layout.entries.size(); i-- > 0;) {
        if (m_layout.entries[i].type != measured) continue;
        const std::optional<int64_t> time = EntryTime(i);
        if (time && *time >= begin && PtsNear(*time, begin)) return time;
    }
    return std::nullopt;
}

int CFileAvi::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    off_t size = 0;
    m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!m_fd.IsOpen()) {
        ReportUnreadable(path, errno);
        return 1;
    }
    m_fileSize = size;
    ReadReason refused;
    std::optional<Layout> layout = Parse(m_fd.Get(), m_fileSize, refused);
    if (!layout) {
        if (!refused.Empty()) TellRefusal(path, refused);
        m_fd.Close();
        return 1;
    }
    m_layout = std::move(*layout);
    m_times = m_layout.times;
    m_timeKnown.assign(m_layout.entries.size(), !m_layout.times.empty());
    m_times.resize(m_layout.entries.size(), 0);
    m_byOffset.resize(m_layout.entries.size());
    for (size_t i = 0; i < m_byOffset.size(); ++i) m_byOffset[i] = i;
    // Entries mostly come in file order already: sorted only where not.
    const auto byOffset = [this](size_t a, size_t b) {
        return m_layout.entries[a].offset < m_layout.entries[b].offset;
    };
    if (!std::is_sorted(m_byOffset.begin(), m_byOffset.end(), byOffset))
        std::sort(m_byOffset.begin(), m_byOffset.end(), byOffset);
    std::snprintf(m_path, sizeof m_path, "%s", path);
    m_damage.Clear();

    PartnerStart start;
    if (PartnerStartFromPath(path, ".avi", start)) m_fileInfo.start = ToSystemTime(start);
    m_fileInfo.frameRate = static_cast<uint8_t>(std::min(m_layout.frameRate, 255));
    int nameRate = 0;
    if (GetFileSearchJq()->GetFileFrameRate(path, &nameRate) != 0) m_fileInfo.frameRate = static_cast<uint8_t>(nameRate);
    // The first key video frame's time, else the first frame's, starts the
    // recording's clock.
    std::optional<int64_t> begin;
    for (size_t i = 0; i < m_layout.entries.size() && !begin; ++i) {
        const Entry& entry = m_layout.entries[i];
        if (entry.type == REC_FRAME_KEY_VIDEO && entry.flags == kKeyFlag) begin = EntryTime(i);
    }
    if (!begin) begin = EntryTime(0);
    m_fileInfo.beginPts = begin.value_or(0);
    // The last picture ends it: the header's count of pictures is a hint
    // that the pictures overrule.
    m_fileInfo.endPts = LastMediaTime().value_or(m_fileInfo.beginPts);
    m_fileInfo.durationMs = DurationMs(m_fileInfo.beginPts, m_fileInfo.endPts);
    // A time before the recording's first chunk is damage, not a time.
    m_clock = {EntryTime(0), std::nullopt};
    m_position = m_layout.dataStart;
    m_walkFrom = m_position;

    if (m_layout.missingBytes > 0) {
        ReportDamagedData(path, m_fileSize, m_layout.missingBytes, {ReasonCode::CutShort, {m_fileInfo.durationMs}});
    } else if (m_layout.damage.bytes > 0) {
        m_damage.Skipped(m_path, m_layout.damage.offset, m_layout.damage.bytes);
    }
    const bool sound = std::any_of(m_layout.entries.begin(), m_layout.entries.end(),
                                   [](const Entry& e) { return e.type == REC_FRAME_AUDIO; });
    if (sound && !m_layout.audioCodec) {
        std::string fourCc(m_layout.audioFourCc);
        std::replace_if(fourCc.begin(), fourCc.end(), [](char c) { return !std::isprint(static_cast<unsigned char>(c)); }, '?');
        ReportNotDecoded(path, m_layout.audioTold ? ReadReason{ReasonCode::SoundNotDecoded, {}, fourCc}
                                                  : ReadReason{ReasonCode::SoundCodecUnknown});
    }
    SetWaveFormat(m_layout.audioCodec.value_or(sound ? AUDIO_CODEC_NOT_DECODED : AUDIO_CODEC_NONE), 1, 8000, 16);
    return 0;
}

int CFileAvi::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_fd.Close();
    m_layout = Layout{};
    m_times.clear();
    m_timeKnown.clear();
    m_byOffset.clear();
    m_payload = {};
    m_info = {};
    m_plan.reset();
    m_planChunks.clear();
    m_planRead.clear();
    m_planPassed.clear();
    m_latest.reset();
    return 0;
}

int CFileAvi::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    m_position = m_layout.dataStart;
    m_walkFrom = m_position;
    m_latest.reset();
    m_clock.last.reset();
    if (m_plan) {
        m_planNext = 0;
        m_planRead.assign(m_planRead.size(), false);
    }
    return 0;
}

int CFileAvi::GetVideoDecode(int* videoCodec)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    if (videoCodec != nullptr) *videoCodec = m_layout.videoCodec;
    return 0;
}

const CFileAvi::Entry* CFileAvi::ListedAt(int64_t offset) const
{
    const auto at = std::lower_bound(m_byOffset.begin(), m_byOffset.end(), offset,
                                     [this](size_t i, int64_t value) { return m_layout.entries[i].offset < value; });
    return at != m_byOffset.end() && m_layout.entries[*at].offset == offset ? &m_layout.entries[*at] : nullptr;
}

std::optional<int64_t> CFileAvi::EntryTime(size_t index)
{
    if (index >= m_layout.entries.size()) return std::nullopt;
    if (m_timeKnown[index]) return m_times[index];
    const Entry& entry = m_layout.entries[index];
    const auto chunk = ChunkAt(m_fd.Get(), entry.offset, m_layout.dataEnd);
    if (!chunk || chunk->type != entry.type || chunk->length != entry.length || !FollowedHere(*chunk))
        return std::nullopt;
    m_times[index] = chunk->time;
    m_timeKnown[index] = true;
    return m_times[index];
}

bool CFileAvi::IsKey(const Chunk& chunk, const uint8_t* payload) const
{
    // The index's word, where it lists this chunk (not another one that
    // stood here before data moved).
    if (const Entry* listed = ListedAt(chunk.offset);
        listed != nullptr && listed->type == REC_FRAME_KEY_VIDEO && listed->length == chunk.length)
        return listed->flags != 0;
    const NalUnitKinds kinds{m_layout.videoCodec == VIDEO_CODEC_H265};
    for (const auto& unit : SplitAnnexB({payload, std::min<size_t>(chunk.length, kKeyProbeBytes)})) {
        if (!unit.empty() && (kinds.IsKey(unit) || kinds.IsSps(unit))) return true;
    }
    return false;
}

bool CFileAvi::FollowedHere(const Chunk& chunk) const
{
    // A chunk of a tag the reader does not deliver, as the index lists it,
    // may follow too.
    return Followed(m_fd.Get(), chunk, m_layout.dataEnd) || ListedAt(chunk.End()) != nullptr;
}

std::optional<CFileAvi::Chunk> CFileAvi::WholeChunkAt(int64_t offset) const
{
    const int fd = m_fd.Get();
    const int64_t end = m_layout.dataEnd;
    std::optional<Chunk> chunk = ChunkAt(fd, offset, end);
    // A time a day away from the chunk before is damage, not a time.
    if (!chunk || !TimeHolds(fd, *chunk, end, m_clock)) return std::nullopt;
    return FollowedHere(*chunk) ? chunk : std::nullopt;
}

bool CFileAvi::Deliver(const Chunk& chunk, _tagFrameInfo* frame)
{
    if (m_payload.size() < std::max<size_t>(chunk.length, kFirstPayloadBuffer))
        m_payload.resize(std::max<size_t>(chunk.length, kFirstPayloadBuffer));
    if (!ReadFileExactly(m_fd.Get(), chunk.offset + kChunkHeadSize, m_payload.data(), chunk.length)) {
        m_damage.Skipped(m_path, chunk.offset, chunk.End() - chunk.offset);
        return false;
    }
    m_clock.last = chunk.time;
    // Sound of a codec the player does not decode is not delivered.
    if (chunk.type == REC_FRAME_AUDIO && !m_layout.audioCodec) return false;
    frame->pts = chunk.time;
    if (chunk.type == REC_FRAME_INFO) {
        std::printf("usDataType = %d\n", chunk.length >= 2 ? Le16(m_payload.data()) : 0);
        m_info.resize(CInfoPayload::kMaxSize);
        const uint32_t length = ConvertSideData(m_payload.data(), chunk.length, m_info.data());
        if (length == 0) {
            // Side data shorter than its flags say.
            m_damage.Skipped(m_path, chunk.offset, chunk.End() - chunk.offset);
            return false;
        }
        frame->data = m_info.data();
        frame->length = length;
        frame->type = REC_FRAME_INFO;
    } else {
        frame->data = m_payload.data();
        frame->length = chunk.length;
        frame->reserved = kMediaFrameMark;
        frame->type = chunk.type != REC_FRAME_KEY_VIDEO ? chunk.type
                      : IsKey(chunk, m_payload.data()) ? REC_FRAME_KEY_VIDEO
                                                       : REC_FRAME_VIDEO;
    }
    return true;
}

std::vector<CFileAvi::PlannedChunk> CFileAvi::WholeChunks() const
{
    const int fd = m_fd.Get();
    const int64_t end = m_layout.dataEnd;
    std::vector<PlannedChunk> chunks;
    std::vector<uint8_t> bytes;
    Clock clock{m_clock.first, std::nullopt};
    for (int64_t at = m_layout.dataStart; at < end;) {
        std::optional<Chunk> chunk = ChunkAt(fd, at, end);
        uint8_t head[kChunkHeadSize];
        const Entry* listed = ListedAt(at);
        if (!chunk && listed != nullptr && listed->type < 0 && ReadFileExactly(fd, at, head, sizeof head) &&
            Le32(head + 4) == listed->length) {
            // A chunk of a tag the reader does not deliver, as the index
            // lists it: in its place, at the time before it.
            const int64_t after = at + kChunkHeadSize + listed->length + kTimeChunkSize;
            chunks.push_back({{at, after, clock.last.value_or(0), 0}, -1, false});
            at = after;
            continue;
        }
        if (!chunk || !TimeHolds(fd, *chunk, end, clock) || !FollowedHere(*chunk))
            chunk = NextWholeChunk(fd, at + 1, end, end, clock);
        if (!chunk) break;
        bytes.resize(static_cast<size_t>(chunk->End() - chunk->offset));
        if (!ReadFileExactly(fd, chunk->offset, bytes.data(), bytes.size())) break;
        const bool key = chunk->type == REC_FRAME_KEY_VIDEO && IsKey(*chunk, bytes.data() + kChunkHeadSize);
        chunks.push_back({{chunk->offset, chunk->End(), chunk->time, CReadingPlan::DigestOf(bytes.data(), bytes.size())},
                          chunk->type, key});
        if (!clock.first) clock.first = chunk->time;
        clock.last = chunk->time;
        at = chunk->End();
    }
    return chunks;
}

void CFileAvi::TurnToPlan()
{
    std::vector<PlannedChunk> chunks = WholeChunks();
    std::vector<CReadingPlan::Unit> units;
    units.reserve(chunks.size());
    for (const PlannedChunk& chunk : chunks) units.push_back(chunk.unit);
    m_plan.emplace(std::move(units), m_layout.dataStart, m_layout.dataEnd);
    m_planChunks.clear();
    for (const CReadingPlan::Unit& unit : m_plan->Delivered()) {
        const auto at = std::lower_bound(chunks.begin(), chunks.end(), unit.offset,
                                         [](const PlannedChunk& c, int64_t offset) { return c.unit.offset < offset; });
        m_planChunks.push_back(*at);
    }
    // What each passed-over range cost, from the recording's start.
    const auto span = [this](const CReadingPlan::Span& span) {
        return std::vector<int64_t>{std::max<int64_t>((span.from - m_fileInfo.beginPts) / 1000, 0),
                                    std::max<int64_t>((span.to - m_fileInfo.beginPts) / 1000, 0)};
    };
    m_planPassed.clear();
    for (const CReadingPlan::Passed& passed : m_plan->PassedOver()) {
        ReadReason reason;
        if (passed.lost) {
            reason = {ReasonCode::RecordingLost, span(*passed.lost)};
        } else if (passed.repeated) {
            reason = {ReasonCode::RecordingRepeated, span(*passed.repeated)};
        }
        m_planPassed.push_back({passed.offset, passed.bytes, reason, passed.passedAt});
    }
    // In the order reading passes them, so the next to tell is the first.
    std::stable_sort(m_planPassed.begin(), m_planPassed.end(),
                     [](const PlanPassed& a, const PlanPassed& b) { return a.passedAt < b.passedAt; });
    // On behind the chunks read in the file's order since the walk began,
    // none of them again.
    m_planRead.assign(m_plan->Delivered().size(), false);
    m_planNext = m_plan->IndexFrom(m_walkFrom).value_or(m_plan->Delivered().size());
    const auto first = std::lower_bound(chunks.begin(), chunks.end(), m_walkFrom,
                                        [](const PlannedChunk& c, int64_t offset) { return c.unit.offset < offset; });
    for (auto chunk = first; chunk != chunks.end() && chunk->unit.end <= m_position; ++chunk) {
        const std::optional<size_t> index = m_plan->IndexOf(chunk->unit.offset);
        if (!index) continue;
        m_planRead[*index] = true;
        m_planNext = std::max(m_planNext, *index + 1);
    }
}

int CFileAvi::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    const int fd = m_fd.Get();
    while (!m_plan && m_position < m_layout.dataEnd) {
        const std::optional<Chunk> chunk = WholeChunkAt(m_position);
        if (!chunk) {
            // A chunk of a tag the reader does not deliver, as the index
            // lists it, is passed over; anything else is damage: the whole
            // file is weighed before anything is passed over.
            uint8_t head[kChunkHeadSize];
            const Entry* listed = ListedAt(m_position);
            if (listed != nullptr && listed->type < 0 && ReadFileExactly(fd, m_position, head, sizeof head) &&
                Le32(head + 4) == listed->length) {
                m_position += kChunkHeadSize + listed->length + kTimeChunkSize;
                continue;
            }
            TurnToPlan();
            break;
        }
        // So is a chunk whose time breaks away from the times read before:
        // data moved or copied here, or moved away from here.
        const int64_t apart = m_latest ? PtsDifference(chunk->time, *m_latest) : 0;
        if (apart > CReadingPlan::kBreakMicros || apart < -CReadingPlan::kBreakMicros) {
            TurnToPlan();
            break;
        }
        m_position = chunk->End();
        m_latest = std::max(m_latest.value_or(chunk->time), chunk->time);
        if (Deliver(*chunk, frame)) return 0;
    }
    if (!m_plan) return 1;
    const std::vector<CReadingPlan::Unit>& planned = m_plan->Delivered();
    while (m_planNext < planned.size()) {
        const size_t index = m_planNext++;
        TellPassed();
        if (m_planRead[index] || m_planChunks[index].type < 0) continue;
        const std::optional<Chunk> chunk = ChunkAt(fd, planned[index].offset, m_layout.dataEnd);
        if (chunk && Deliver(*chunk, frame)) return 0;
    }
    TellPassed();
    return 1;
}

void CFileAvi::TellPassed()
{
    // Once reading goes on behind it (at the end, all of it); each range
    // once, however often reading passes it.
    const bool ended = m_planNext >= m_plan->Delivered().size();
    while (!m_planPassed.empty() && (ended || m_planPassed.front().passedAt < m_planNext)) {
        const PlanPassed& passed = m_planPassed.front();
        m_damage.Skipped(m_path, passed.offset, passed.bytes, passed.reason);
        m_planPassed.pop_front();
    }
}

CFileAvi::Landing CFileAvi::LandingFor(int64_t pts, size_t count,
                                       const std::function<std::optional<PictureAt>(size_t)>& pictureAt)
{
    const uint64_t second = static_cast<uint64_t>(pts) / 1000000;
    std::optional<size_t> lastKey, keyBefore, firstVideo;
    bool later = false; // a picture after the target
    for (size_t i = 0; i < count; ++i) {
        const std::optional<PictureAt> picture = pictureAt(i);
        if (!picture) continue;
        if (!firstVideo) firstVideo = i;
        if (picture->key) lastKey = i;
        if (picture->key && picture->time <= pts) keyBefore = i;
        later = later || picture->time > pts;
        // Decoding starts at a key frame: the one of this frame's group.
        if (static_cast<uint64_t>(picture->time) / 1000000 == second) return {lastKey.value_or(i), false};
    }
    if (!firstVideo) return {};
    // Past the last picture the file has ended; in a second without
    // pictures the latest key frame before it shows (the first one before
    // the first picture).
    if (!later) return {std::nullopt, true};
    return {keyBefore.value_or(*firstVideo), false};
}

int CFileAvi::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_fd.IsOpen()) return 1;
    const auto land = [this](int64_t at) {
        m_position = at;
        m_walkFrom = at;
        m_latest.reset();
        m_clock.last.reset();
    };
    if (m_plan) {
        const Landing landing = LandingFor(pts, m_planChunks.size(), [this](size_t i) -> std::optional<PictureAt> {
            if (m_planChunks[i].type != REC_FRAME_KEY_VIDEO) return std::nullopt;
            return PictureAt{m_planChunks[i].unit.time, m_planChunks[i].key};
        });
        if (!landing.at && !landing.past) return 1;
        m_planRead.assign(m_planRead.size(), false);
        m_planNext = landing.at.value_or(m_planChunks.size());
        return landing.at ? 0 : 1;
    }
    const Landing landing = LandingFor(pts, m_layout.entries.size(), [this](size_t i) -> std::optional<PictureAt> {
        if (m_layout.entries[i].type != REC_FRAME_KEY_VIDEO) return std::nullopt;
        const auto time = EntryTime(i);
        if (!time) return std::nullopt;
        return PictureAt{*time, m_layout.entries[i].flags != 0};
    });
    if (!landing.at && !landing.past) return 1;
    land(landing.at ? m_layout.entries[*landing.at].offset : m_layout.dataEnd);
    return landing.at ? 0 : 1;
}

int CFileAvi::BackwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}

int CFileAvi::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}
