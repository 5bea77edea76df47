#include "FileH264.h"

#include "AutoLock.h"
#include "InfoRecord.h"
#include "KeyFrameWalk.h"
#include "LittleEndian.h"
#include "LogMgr.h"
#include "ReadProblemReport.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// The header.
constexpr size_t kHeaderSize = 200;
constexpr uint32_t kMagic = 0x12345678;
// Files of this size or smaller are read as a zero header.
constexpr int64_t kMaxEmptySize = 10240;
constexpr size_t kStartDate = 37; // year - 2000, month, day, hour, minute, second
constexpr size_t kStartDateSize = 6;
constexpr size_t kDataEnd = 68;   // also where the index block lies; 0: the file's end
constexpr size_t kDataStart = 72; // less 512
constexpr int64_t kDataStartBias = 512;
constexpr size_t kTextOffsets[] = {8, 132, 152, 112}; // first to fourth terminal text
constexpr size_t kTextLength = 19;
constexpr size_t kVideoCodec = 176;
constexpr size_t kAudioType = 180;
constexpr size_t kFormCode = 184;
constexpr size_t kAudioChannels = 188;
constexpr size_t kSampleRate = 192;
constexpr size_t kBitsPerSample = 196;

// Chunks.
constexpr size_t kTagBytes = 8; // tag and length
constexpr uint32_t kVideoHeadSize = 32;
constexpr uint32_t kOtherHeadSize = 16;
constexpr uint32_t kMaxChunkSize = 999999; // head and data
constexpr size_t kBufferSize = 512000;
constexpr uint32_t kPieceLength = 1452;
// Joined pieces are dropped beyond what the core takes as one frame.
constexpr size_t kMaxJoinedBytes = 4194304;

// The index block: magic, 4 bytes, then 20-byte records of offset, pts and tag.
constexpr uint32_t kIndexMagic = 0x08070621;
constexpr size_t kIndexHeadSize = 8;
constexpr size_t kIndexRecordSize = 20;
// Far more key frames than a recording of days holds; a longer index is damage.
constexpr size_t kMaxIndexEntries = 2097152;
constexpr int64_t kBackBlock = 4096;

constexpr int kLogLevel = 2;
constexpr int kChunkLogLevel = 1;

// The chunk kind that a tag's bytes 1 to 3 name ("0dc", "1dc", "2dc",
// "1wb", "9dc", "3dc"), with its head size; false for bytes that are no tag.
// Called at every byte a scan passes, so it compares bytes, not texts.
bool TagKind(const uint8_t* tag, int& kind, uint32_t& headSize)
{
    if (tag[0] > 0x3F) return false;
    if (tag[1] == '1' && tag[2] == 'w' && tag[3] == 'b') {
        kind = 2;
        headSize = kOtherHeadSize;
        return true;
    }
    if (tag[2] != 'd' || tag[3] != 'c') return false;
    switch (tag[1]) {
    case '0':
    case '1':
        kind = tag[1] - '0';
        headSize = kVideoHeadSize;
        return true;
    case '2':
        kind = 2;
        break;
    case '9':
        kind = 3;
        break;
    case '3':
        kind = 4;
        break;
    default:
        return false;
    }
    headSize = kOtherHeadSize;
    return true;
}

// The index pairs the key frames of channel 0 with the information records
// behind them; recorders write that channel as the byte 0 or the digit '0',
// and the records as channel 0 or '9' ("99dc").
bool IsChannelZero(uint8_t channel)
{
    return channel == 0 || channel == '0';
}

} // namespace

CFileH264::CFileH264() = default;

CFileH264::~CFileH264()
{
    CloseFile();
}

int CFileH264::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(MAX_PATH)) return 1;
    off_t size = 0;
    CFileDescriptor file = OpenRegularFile(path, O_RDONLY, &size);
    if (!file.IsOpen()) {
        ReportUnreadable(path, errno);
        return 1;
    }
    uint8_t header[kHeaderSize] = {};
    if (size > kMaxEmptySize && ReadFileAt(file.Get(), 0, header, sizeof header) != sizeof header) return 1;
    if (Le32(header) != kMagic) return 1;
    m_fd = file.Release();
    m_filePath = path;
    m_fileSize = size;

    // A data end beyond the file is a recording cut short: its data run to
    // the file's end and its index is lost.
    const int64_t dataEnd = Le32(header + kDataEnd);
    m_dataStart = int64_t{Le32(header + kDataStart)} + kDataStartBias;
    m_dataEnd = dataEnd == 0 || dataEnd > m_fileSize ? m_fileSize : dataEnd;
    if (dataEnd != 0 && dataEnd <= m_fileSize) ReadIndex();
    DropImpossibleIndexTimes();
    m_formCode = Le32(header + kFormCode);
    if (m_dataStart >= m_dataEnd || !FindTimeRange()) {
        CloseFile();
        return 1;
    }
    ReportCut(dataEnd);

    SYSTEMTIME start{static_cast<WORD>(2000 + header[kStartDate]),
                     header[kStartDate + 1],
                     0,
                     header[kStartDate + 2],
                     header[kStartDate + 3],
                     header[kStartDate + 4],
                     header[kStartDate + 5],
                     0};
    if (start.wHour > 23) {
        // The clock's time did not reach the header: the name tells it.
        if (GetFileSearch()->GetFileBTime(path, &start) == 0) start.wHour = 0;
    } else {
        bool timeDamaged = false;
        start = CheckedStartTime(start, m_fileInfo.beginPts, timeDamaged);
        if (timeDamaged) m_damage.Skipped(path, kStartDate, kStartDateSize);
    }
    m_fileInfo.start = start;
    m_fileInfo.durationMs = DurationMs(m_fileInfo.beginPts, m_fileInfo.endPts);
    m_fileInfo.videoCodec = header[kVideoCodec];
    int fps = 0;
    GetFileSearch()->GetFileFrameRate(path, &fps);
    m_fileInfo.frameRate = static_cast<uint8_t>(fps);
    for (size_t i = 0; i < std::size(kTextOffsets); ++i) {
        std::memcpy(m_terminalInfo.text[i], header + kTextOffsets[i], kTextLength);
        m_terminalInfo.text[i][kTextLength] = '\0';
    }
    m_terminalValid = 1;
    SetAudioFormat(Le32(header + kAudioType), Le32(header + kAudioChannels), Le32(header + kSampleRate),
                   Le32(header + kBitsPerSample));
    std::strcpy(m_path, path);
    m_position = m_dataStart;
    m_lastPts = m_fileInfo.beginPts;
    m_lastKeyOffset = m_dataStart;
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

void CFileH264::SetAudioFormat(uint32_t audioType, uint32_t channels, uint32_t sampleRate, uint32_t bits)
{
    // The header's format where the type takes it; a format no sound card
    // plays is read as the recorders' default.
    if ((sampleRate == 0 && bits == 0) || channels < 1 || channels > 8 || sampleRate < 1 ||
        sampleRate > 384000) {
        channels = 1;
        sampleRate = 8000;
        bits = 16;
    }
    const int headerChannels = static_cast<int>(channels);
    const int headerRate = static_cast<int>(sampleRate);
    const int headerBits = static_cast<int>(bits);
    switch (audioType) {
    case 1:
    case 7:
    case 8:
    case 9:
        SetWaveFormat(AUDIO_CODEC_G726, 1, 8000, 16);
        m_codecParam = audioType == 1 ? 1 : audioType == 7 ? 5 : audioType == 8 ? 4 : 2;
        break;
    case 2:
    case 16:
        SetWaveFormat(1, headerChannels, headerRate, headerBits);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        SetWaveFormat(AUDIO_CODEC_DAX_VOICE, headerChannels, headerRate, headerBits);
        m_codecParam = audioType == 3 ? 1 : audioType == 4 ? 5 : audioType == 5 ? 4 : 2;
        break;
    case 10:
        SetWaveFormat(AUDIO_CODEC_G711_ALAW, headerChannels, headerRate, headerBits);
        m_codecParam = 0;
        break;
    case 11:
        SetWaveFormat(AUDIO_CODEC_G711_MULAW, headerChannels, headerRate, headerBits);
        m_codecParam = 0;
        break;
    case 12:
        SetWaveFormat(AUDIO_CODEC_AAC, 2, 16000, 16);
        m_codecParam = 3;
        break;
    case 13:
        SetWaveFormat(AUDIO_CODEC_AAC, 2, 32000, 16);
        m_codecParam = 2;
        break;
    case 15:
        SetWaveFormat(AUDIO_CODEC_AAC, 2, 48000, 16);
        m_codecParam = 4;
        break;
    case 17:
        m_audioCodec = 6;
        m_codecParam = 0;
        break;
    case 18:
        m_audioCodec = 5;
        m_codecParam = 0;
        break;
    default:
        SetWaveFormat(AUDIO_CODEC_DEFAULT, headerChannels, headerRate, headerBits);
        m_codecParam = 0;
        break;
    }
}

void CFileH264::ReadIndex()
{
    if (!FindIndexBlock()) return;
    // The records run to the file's end; read them a block at a time.
    constexpr size_t kRecordsPerBlock = 4096;
    std::vector<uint8_t> block(kRecordsPerBlock * kIndexRecordSize);
    // Runs of records that name no chunk are damage to the index.
    int64_t damagedFrom = -1;
    int64_t damagedTo = -1;
    const auto reportDamage = [&] {
        if (damagedFrom >= 0) m_damage.Skipped(m_filePath.c_str(), damagedFrom, damagedTo - damagedFrom);
        damagedFrom = -1;
    };
    for (int64_t at = m_dataEnd + static_cast<int64_t>(kIndexHeadSize);
         at + static_cast<int64_t>(kIndexRecordSize) <= m_fileSize;) {
        const size_t got =
            ReadFileAt(m_fd, at, block.data(), block.size()) / kIndexRecordSize * kIndexRecordSize;
        if (got == 0) break;
        for (size_t i = 0; i < got; i += kIndexRecordSize) {
            const uint8_t* record = block.data() + i;
            const uint8_t* tag = record + 16;
            const int64_t recordAt = at + static_cast<int64_t>(i);
            int kind = 0;
            uint32_t headSize = 0;
            if (!TagKind(tag, kind, headSize)) {
                if (damagedFrom < 0) damagedFrom = recordAt;
                damagedTo = recordAt + static_cast<int64_t>(kIndexRecordSize);
                continue;
            }
            reportDamage();
            if (kind == static_cast<int>(Kind::KeyVideo) && IsChannelZero(tag[0])) {
                if (m_index.size() == kMaxIndexEntries) {
                    CLogMgr::GetInstance()->Write(kLogLevel, "index of %s holds more than %zu key frames",
                                                  m_filePath.c_str(), kMaxIndexEntries);
                    return;
                }
                m_index.push_back({Le32(record + 4), 0, LeI64(record + 8), recordAt});
            } else if (kind == static_cast<int>(Kind::Info) && (IsChannelZero(tag[0]) || tag[0] == '9') &&
                       !m_index.empty()) {
                m_index.back().infoOffset = Le32(record + 4);
            }
        }
        at += static_cast<int64_t>(got);
    }
    reportDamage();
}

bool CFileH264::FindIndexBlock()
{
    uint8_t head[kIndexHeadSize];
    if (ReadFileAt(m_fd, m_dataEnd, head, sizeof head) == sizeof head && Le32(head) == kIndexMagic)
        return true;
    const int64_t last = m_fileSize - static_cast<int64_t>(kIndexHeadSize);
    if (last <= m_dataEnd) return false;
    // Bytes inserted into the data move the index behind the place the
    // header names: its records run to the file's end, so it begins a whole
    // number of records before it.
    constexpr size_t kBlock = 65536;
    std::vector<uint8_t> block(kBlock + sizeof head);
    int64_t candidate = m_dataEnd + (last - m_dataEnd) % static_cast<int64_t>(kIndexRecordSize);
    if (candidate == m_dataEnd) candidate += kIndexRecordSize;
    for (int64_t at = candidate; at <= last;) {
        const size_t got = ReadFileAt(m_fd, at, block.data(), block.size());
        size_t i = 0;
        for (; i + sizeof head <= got; i += kIndexRecordSize) {
            if (Le32(block.data() + i) != kIndexMagic) continue;
            m_dataEnd = at + static_cast<int64_t>(i);
            return true;
        }
        if (i == 0) break;
        at += static_cast<int64_t>(i);
    }
    return false;
}

void CFileH264::ReportCut(int64_t declaredEnd)
{
    // The data end where their last whole chunk ends; the header's data end
    // beyond the file (or, with none, the file's end) says what is missing.
    Chunk last;
    const int64_t wholeEnd = FindBefore(m_dataEnd, Wanted::Any, last) ? last.End() : m_dataStart;
    if (declaredEnd != 0 && declaredEnd <= m_fileSize) return;
    const int64_t end = declaredEnd != 0 ? declaredEnd : m_dataEnd;
    if (wholeEnd >= end) return;
    m_damage.Skipped(m_filePath.c_str(), wholeEnd, end - wholeEnd,
                     {ReasonCode::CutShort, {DurationMs(m_fileInfo.beginPts, m_fileInfo.endPts)}});
}

void CFileH264::DropImpossibleIndexTimes()
{
    if (m_index.empty()) return;
    Chunk first;
    const bool video =
        ParseChunk(m_dataStart, first) && (first.kind == Kind::KeyVideo || first.kind == Kind::Video);
    const int64_t start = video ? first.pts : m_index.front().pts;
    std::erase_if(m_index, [&](const IndexEntry& entry) {
        if (PtsNear(entry.pts, start)) return false;
        m_damage.Skipped(m_filePath.c_str(), entry.recordAt, kIndexRecordSize);
        return true;
    });
}

bool CFileH264::FindTimeRange()
{
    int64_t& begin = m_fileInfo.beginPts;
    int64_t& end = m_fileInfo.endPts;
    if (!m_index.empty()) {
        begin = m_index.front().pts;
        end = m_index.back().pts;
        if (end < begin) {
            // A clock that went back: the latest time the index holds.
            for (size_t i = 1; i + 1 < m_index.size(); ++i)
                end = std::max(end, m_index[i].pts);
            end = std::max(end, begin);
        }
    } else {
        Chunk first;
        if (!ParseChunk(m_dataStart, first) || (first.kind != Kind::KeyVideo && first.kind != Kind::Video))
            return false;
        begin = first.pts;
        end = begin;
    }
    // The recording ends with its latest picture in its place whose time
    // can be one of the recording's: the index names key frames only (and
    // a damaged index's tail none), so the frames tell, as the reading
    // judges them (data of an earlier time moved to the end does not end
    // it). A clock that went back ends the recording where it began.
    Chunk last;
    bool found = FindBefore(m_dataEnd, Wanted::Video, last);
    while (found && !PtsNear(last.pts, begin))
        found = FindBefore(last.offset, Wanted::Video, last);
    if (!found) return true;
    const std::optional<int64_t> latest = CFrameOrder::LatestInPlace(
        std::max(m_dataStart, last.offset - CFrameOrder::kLookAheadBytes), m_dataEnd,
        [this](int64_t from, int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
            Chunk picture;
            for (int64_t at = from; FindTimedChunk(at, picture, limit); at = picture.End()) {
                if (picture.kind == Kind::KeyVideo || picture.kind == Kind::Video)
                    return CFrameOrder::TimedFrame{picture.offset, picture.End(), picture.pts};
            }
            return std::nullopt;
        });
    end = std::max(end, latest.value_or(last.pts));
    return true;
}

int CFileH264::CloseFile()
{
    CAutoLock lock(&m_lock);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_index.clear();
    m_index.shrink_to_fit();
    m_damage.Clear();
    m_bufferLength = 0;
    m_pieces.clear();
    m_step = Step::None;
    m_order.Restart();
    return 0;
}

const uint8_t* CFileH264::Buffered(int64_t offset, size_t need, size_t& available)
{
    available = 0;
    if (offset < m_dataStart || offset >= m_dataEnd || need > kBufferSize) return nullptr;
    const int64_t bufferEnd = m_bufferStart + static_cast<int64_t>(m_bufferLength);
    if (offset < m_bufferStart || offset + static_cast<int64_t>(need) > bufferEnd) {
        if (!m_buffer) m_buffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
        m_bufferStart = offset;
        const size_t wanted = static_cast<size_t>(std::min<int64_t>(kBufferSize, m_dataEnd - offset));
        m_bufferLength = ReadFileAt(m_fd, offset, m_buffer.get(), wanted);
    }
    const size_t at = static_cast<size_t>(offset - m_bufferStart);
    if (m_bufferLength - at < need) return nullptr;
    available = m_bufferLength - at;
    return m_buffer.get() + at;
}

bool CFileH264::ParseChunk(int64_t offset, Chunk& chunk)
{
    size_t available = 0;
    const uint8_t* head = Buffered(offset, kTagBytes, available);
    int kind = 0;
    uint32_t headSize = 0;
    if (head == nullptr || !TagKind(head, kind, headSize)) return false;
    const uint32_t length = Le32(head + 4);
    // A chunk must fit the format, the buffer and the data area.
    if (length > kMaxChunkSize - headSize || headSize + length > kBufferSize ||
        offset + headSize + length > m_dataEnd) {
        return false;
    }
    head = Buffered(offset, headSize, available);
    if (head == nullptr) return false;
    chunk.offset = offset;
    chunk.kind = static_cast<Kind>(kind);
    chunk.tag = Le32(head);
    chunk.headSize = headSize;
    chunk.length = length;
    chunk.backDistance = headSize == kVideoHeadSize ? Le32(head + 12) : 0;
    chunk.pts = headSize == kVideoHeadSize  ? LeI64(head + 16)
                : chunk.kind == Kind::Audio ? LeI64(head + 8)
                                            : 0;
    return true;
}

bool CFileH264::FindChunk(int64_t from, bool keyOnly, Chunk& chunk, int64_t limit)
{
    for (int64_t at = std::max(from, m_dataStart); at < limit;) {
        size_t available = 0;
        const uint8_t* bytes = Buffered(at, kTagBytes, available);
        if (bytes == nullptr) return false;
        int kind = 0;
        uint32_t headSize = 0;
        size_t i = 0;
        while (i + kTagBytes <= available && !TagKind(bytes + i, kind, headSize))
            ++i;
        if (i + kTagBytes > available) {
            at += static_cast<int64_t>(i); // the last bytes start the next load
            continue;
        }
        if (at + static_cast<int64_t>(i) >= limit) return false;
        if (ParseChunk(at + static_cast<int64_t>(i), chunk) && (!keyOnly || chunk.kind == Kind::KeyVideo)) {
            return true;
        }
        at += static_cast<int64_t>(i) + 1;
    }
    return false;
}

bool CFileH264::HasTime(const Chunk& chunk)
{
    return chunk.kind == Kind::KeyVideo || chunk.kind == Kind::Video || chunk.kind == Kind::Audio;
}

bool CFileH264::FindTimedChunk(int64_t from, Chunk& chunk, int64_t limit)
{
    // As reading goes: chunks without a time, or with one that cannot be
    // the recording's, are passed.
    for (int64_t at = from; FindChunk(at, false, chunk, limit); at = chunk.End()) {
        if (HasTime(chunk) && PtsNear(chunk.pts, m_fileInfo.beginPts)) return true;
    }
    return false;
}

bool CFileH264::FindBefore(int64_t before, Wanted wanted, Chunk& chunk)
{
    for (int64_t end = std::min(before, m_dataEnd); end > m_dataStart;) {
        const int64_t blockStart = std::max(m_dataStart, end - kBackBlock);
        // The block and the 7 bytes behind it, so that a tag at its end is whole.
        const size_t need = static_cast<size_t>(std::min(end + 7, m_dataEnd) - blockStart);
        for (int64_t at = end - 1; at >= blockStart; --at) {
            size_t available = 0;
            const uint8_t* bytes = Buffered(blockStart, need, available);
            if (bytes == nullptr) return false;
            int kind = 0;
            uint32_t headSize = 0;
            const size_t i = static_cast<size_t>(at - blockStart);
            if (i + kTagBytes > need || !TagKind(bytes + i, kind, headSize)) continue;
            if (ParseChunk(at, chunk) && IsWanted(chunk, wanted)) return true;
        }
        end = blockStart;
    }
    return false;
}

bool CFileH264::IsWanted(const Chunk& chunk, Wanted wanted)
{
    switch (wanted) {
    case Wanted::Any:
        return true;
    case Wanted::Video:
        return chunk.kind == Kind::KeyVideo || chunk.kind == Kind::Video;
    case Wanted::Key:
        return chunk.kind == Kind::KeyVideo;
    }
    return false;
}

const uint8_t* CFileH264::ChunkData(const Chunk& chunk)
{
    size_t available = 0;
    const uint8_t* bytes = Buffered(chunk.offset, chunk.headSize + chunk.length, available);
    return bytes == nullptr ? nullptr : bytes + chunk.headSize;
}

int CFileH264::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    // A step leaves the reading after its key frame, with nothing waiting.
    if (m_step != Step::None) {
        m_step = Step::None;
        m_pieces.clear();
    }
    for (;;) {
        const int result = ReadChunkFrame(frame);
        if (result != 0 || frame->type != REC_FRAME_INFO || frame->length != 0) return result;
    }
}

int CFileH264::ReadChunkFrame(_tagFrameInfo* frame)
{
    for (;;) {
        Chunk chunk;
        const int64_t from = m_position;
        if (!FindChunk(from, false, chunk)) {
            // Nothing whole up to the data end: damage, or the cut the
            // open reported at the same place.
            if (from < m_dataEnd) m_damage.Skipped(m_filePath.c_str(), from, m_dataEnd - from);
            m_position = m_dataEnd;
            return 1;
        }
        if (chunk.offset > from) m_damage.Skipped(m_filePath.c_str(), from, chunk.offset - from);
        m_position = chunk.End();
        if (HasTime(chunk)) {
            if (!PtsNear(chunk.pts, m_fileInfo.beginPts)) {
                m_damage.Skipped(m_filePath.c_str(), chunk.offset, chunk.End() - chunk.offset);
                continue;
            }
            // Chunks out of their place in time are passed over, with the
            // pieces waiting for a frame that they interrupt.
            const std::optional<int64_t> resume = m_order.OutOfPlaceUntil(
                {chunk.offset, chunk.End(), chunk.pts}, [this](int64_t at, int64_t limit) {
                    Chunk next;
                    return FindTimedChunk(at, next, limit)
                               ? std::optional(CFrameOrder::TimedFrame{next.offset, next.End(), next.pts})
                               : std::nullopt;
                });
            if (resume) {
                m_damage.Skipped(m_filePath.c_str(), chunk.offset, *resume - chunk.offset);
                m_position = *resume;
                m_pieces.clear();
                continue;
            }
        }
        const uint8_t* data = ChunkData(chunk);
        if (data == nullptr) return 1;
        switch (chunk.kind) {
        case Kind::KeyVideo:
            DeliverKeyFrame(chunk, data, frame);
            return 0;
        case Kind::Video:
            DeliverVideo(chunk, data, frame);
            return 0;
        case Kind::Audio:
            frame->pts = chunk.pts;
            frame->data = const_cast<uint8_t*>(data);
            frame->length = chunk.length;
            frame->type = REC_FRAME_AUDIO;
            m_lastPts = chunk.pts;
            return 0;
        case Kind::Info:
            frame->pts = m_lastPts;
            frame->data = m_info;
            frame->length = ConvertInfo(chunk, data);
            frame->type = REC_FRAME_INFO;
            return 0;
        case Kind::Other:
            CLogMgr::GetInstance()->Write(kChunkLogLevel, "帧类型 %x", chunk.tag);
            break;
        }
    }
}

void CFileH264::DeliverKeyFrame(const Chunk& chunk, const uint8_t* data, _tagFrameInfo* frame)
{
    frame->pts = chunk.pts;
    frame->data = const_cast<uint8_t*>(data);
    frame->length = chunk.length;
    frame->type = REC_FRAME_KEY_VIDEO;
    m_lastPts = chunk.pts;
    m_lastKeyOffset = chunk.offset;
}

void CFileH264::DeliverVideo(const Chunk& chunk, const uint8_t* data, _tagFrameInfo* frame)
{
    frame->pts = chunk.pts;
    frame->type = REC_FRAME_VIDEO;
    m_lastPts = chunk.pts;
    if (m_pieces.size() + chunk.length > kMaxJoinedBytes) {
        CLogMgr::GetInstance()->Write(
            kLogLevel, "%s: %zu bytes of video pieces without an end dropped before %lld", m_filePath.c_str(),
            m_pieces.size(), static_cast<long long>(chunk.offset));
        m_pieces.clear();
    }
    if (chunk.length == kPieceLength) {
        // A piece of a frame split by the recorder: the rest follows.
        m_pieces.insert(m_pieces.end(), data, data + chunk.length);
        frame->data = nullptr;
        frame->length = 0;
        return;
    }
    if (m_pieces.empty()) {
        frame->data = const_cast<uint8_t*>(data);
        frame->length = chunk.length;
        return;
    }
    m_joined.assign(m_pieces.begin(), m_pieces.end());
    m_joined.insert(m_joined.end(), data, data + chunk.length);
    m_pieces.clear();
    frame->data = m_joined.data();
    frame->length = static_cast<uint32_t>(m_joined.size());
}

uint32_t CFileH264::ConvertInfo(const Chunk& chunk, const uint8_t* data)
{
    const CInfoPayload payload = ConvertInfoRecord({data, chunk.length}, m_formCode);
    // A record without information is delivered empty.
    return payload.HasBlocks() ? payload.Write(m_info, true) : 0;
}

int CFileH264::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    m_position = m_dataStart;
    m_lastPts = m_fileInfo.beginPts;
    m_lastKeyOffset = m_dataStart;
    m_pieces.clear();
    m_step = Step::None;
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

void CFileH264::PositionAt(const Chunk& keyFrame)
{
    m_position = keyFrame.offset;
    m_lastPts = keyFrame.pts;
    m_lastKeyOffset = keyFrame.offset;
    m_pieces.clear();
    m_step = Step::None;
    m_order.Restart();
}

bool CFileH264::WalkToLatestKey(Chunk& key, int64_t pts)
{
    // The pictures from a key frame at or before the target (or the first
    // one) on, to the latest key frame at or before it.
    CKeyFrameWalk walk(pts);
    walk.Take(key.offset, key.pts, true);
    Chunk chunk;
    for (int64_t at = key.End(); FindTimedChunk(at, chunk, m_dataEnd); at = chunk.End()) {
        if (chunk.kind != Kind::Audio && !walk.Take(chunk.offset, chunk.pts, chunk.kind == Kind::KeyVideo))
            break;
    }
    return ParseChunk(walk.Chosen()->offset, key);
}

int CFileH264::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0 || pts < m_fileInfo.beginPts || pts > m_fileInfo.endPts) return 1;
    return m_index.empty() ? SeekByEstimate(pts) : SeekByIndex(pts);
}

int CFileH264::SeekByIndex(int64_t pts)
{
    // The last entry at or before the target whose key frame is there (an
    // entry that does not point at one gives way to the one before); the
    // walk finds key frames the index lost.
    Chunk key;
    bool found = false;
    for (size_t i = EntryAtOrBefore(pts) + 1; i-- > 0 && !found;)
        found = ParseChunk(m_index[i].keyOffset, key) && key.kind == Kind::KeyVideo;
    if (!found && !FindChunk(m_dataStart, true, key)) return 1;
    if (!WalkToLatestKey(key, pts)) return 1;
    PositionAt(key);
    return 0;
}

int CFileH264::SeekByEstimate(int64_t pts)
{
    // In doubles: the times may lie farther apart than an int64_t spans.
    const double span = static_cast<double>(m_fileInfo.endPts) - static_cast<double>(m_fileInfo.beginPts);
    const double share =
        span > 0 ? (static_cast<double>(pts) - static_cast<double>(m_fileInfo.beginPts)) / span : 0;
    const int64_t dataLength = m_dataEnd - m_dataStart;
    const int64_t estimate =
        m_dataStart +
        std::clamp<int64_t>(static_cast<int64_t>(share * static_cast<double>(dataLength)), 0, dataLength - 1);
    CLogMgr::GetInstance()->Write(kLogLevel, "CFileH264::SeekIFrame dPos:%f, lpos:%d, nTotalLen;%d", share,
                                  static_cast<int>(estimate), static_cast<int>(dataLength));
    Chunk key;
    if (!FindChunk(estimate, true, key) && !FindBefore(estimate, Wanted::Key, key)) return 1;
    // Back to a key frame at or before the target, along the distances the
    // key frames keep (else by scanning), then on to the latest one.
    Chunk previous;
    while (key.pts > pts &&
           ((key.backDistance != 0 && key.backDistance <= key.offset - m_dataStart &&
             ParseChunk(key.offset - key.backDistance, previous) && previous.kind == Kind::KeyVideo) ||
            FindBefore(key.offset, Wanted::Key, previous))) {
        key = previous;
    }
    if (!WalkToLatestKey(key, pts)) return 1;
    PositionAt(key);
    return 0;
}

size_t CFileH264::EntryAtOrBefore(int64_t pts) const
{
    const auto after =
        std::upper_bound(m_index.begin(), m_index.end(), pts,
                         [](int64_t value, const IndexEntry& entry) { return value < entry.pts; });
    return after == m_index.begin() ? 0 : static_cast<size_t>(after - m_index.begin()) - 1;
}

bool CFileH264::DeliverEntry(const IndexEntry& entry, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    // The information record first: the key frame's data must stay buffered.
    Chunk info;
    uint32_t infoLength = 0;
    if (entry.infoOffset != 0 && ParseChunk(entry.infoOffset, info) && info.kind == Kind::Info) {
        const uint8_t* data = ChunkData(info);
        if (data != nullptr) infoLength = ConvertInfo(info, data);
    }
    Chunk key;
    if (!ParseChunk(entry.keyOffset, key) || key.kind != Kind::KeyVideo) return false;
    const uint8_t* data = ChunkData(key);
    if (data == nullptr) return false;
    DeliverKeyFrame(key, data, frame);
    m_position = key.End();
    // A step's key frame starts the reading afresh.
    m_order.Restart(key.pts);
    infoFrame->pts = key.pts;
    infoFrame->data = m_info;
    infoFrame->length = infoLength;
    infoFrame->type = REC_FRAME_INFO;
    return true;
}

int CFileH264::StepByIndex(Step direction, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    size_t entry = m_step == direction ? m_stepEntry : EntryAtOrBefore(m_lastPts);
    bool first = m_step != direction;
    // Entries that do not point at a key frame are passed over.
    for (;;) {
        if (!first) {
            if (direction == Step::Later ? entry + 1 >= m_index.size() : entry == 0) return 1;
            entry = direction == Step::Later ? entry + 1 : entry - 1;
        }
        first = false;
        if (DeliverEntry(m_index[entry], frame, infoFrame)) break;
        CLogMgr::GetInstance()->Write(kLogLevel, "%s: index entry %zu names no key frame", m_filePath.c_str(),
                                      entry);
    }
    m_step = direction;
    m_stepEntry = entry;
    return 0;
}

int CFileH264::StepByScan(Step direction, _tagFrameInfo* frame)
{
    const bool first = m_step != direction;
    Chunk key;
    bool found = false;
    if (direction == Step::Later) {
        found = FindChunk(m_lastKeyOffset + 1, true, key);
    } else {
        // The run starts at the last key frame reached, or the one before when it is gone.
        found = (first && FindChunk(m_lastKeyOffset, true, key) && key.offset == m_lastKeyOffset) ||
                FindBefore(m_lastKeyOffset, Wanted::Key, key);
    }
    if (!found) return 1;
    const uint8_t* data = ChunkData(key);
    if (data == nullptr) return 1;
    DeliverKeyFrame(key, data, frame);
    m_position = key.End();
    m_order.Restart(key.pts);
    m_step = direction;
    return 0;
}

int CFileH264::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    return m_index.empty() ? StepByScan(Step::Later, frame) : StepByIndex(Step::Later, frame, infoFrame);
}

int CFileH264::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    return m_index.empty() ? StepByScan(Step::Earlier, frame) : StepByIndex(Step::Earlier, frame, infoFrame);
}
