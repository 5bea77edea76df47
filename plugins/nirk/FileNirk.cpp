#include "FileNirk.h"

#include "AsciiCase.h"
#include "AutoLock.h"
#include "KeyFrameWalk.h"
#include "LittleEndian.h"
#include "ReadProblemReport.h"
#include "RecordingMath.h"
#include "TimeUtil.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The header: start date and time, end of the chunk area, recorder model,
// the recorder's texts.
constexpr size_t kHeaderSize = 592;
constexpr size_t kHeaderYear = 37; // year - 2000, month, day, hour, minute, second
constexpr size_t kHeaderTimeSize = 6;
constexpr size_t kHeaderChunkEnd = 68;
constexpr size_t kHeaderModel = 80;
constexpr const char* kModels[] = {"ZUB_DVR_10XX", "IPC_100_13XX"};
// Where each terminal text lies, in the order of the contract's texts (the
// first, second, third and fourth). The first field ends where the fourth
// begins.
struct TextField
{
    size_t offset;
    size_t length;
};
constexpr TextField kTerminalTexts[] = {{372, 16}, {532, 19}, {512, 19}, {388, 19}};
constexpr int kRecorderIONames = 4;

constexpr int64_t kChunkAreaOffset = 0x10000;
constexpr uint32_t kChunkBufferSize = 512000;

// Chunk heads: video tag, 4 not read, video length, information length, 2 not
// read, pts; audio tag, length.
constexpr size_t kVideoHeadSize = 24;
constexpr size_t kVideoLength = 8;
constexpr size_t kInfoLength = 12;
constexpr size_t kVideoPts = 16;
constexpr size_t kAudioHeadSize = 8;
constexpr size_t kAudioLength = 4;

// The information block.
constexpr size_t kInfoBlockSize = 44;
constexpr size_t kInfoFix = 8;
constexpr size_t kInfoSpeedUnit = 9;
constexpr size_t kInfoSpeed = 10;
constexpr size_t kInfoLatitude = 12; // degrees, minutes; the longitude's follow
constexpr size_t kInfoLatitudeFraction = 16;
constexpr size_t kInfoLongitudeFraction = 20;
constexpr size_t kInfoCourse = 24;
constexpr size_t kInfoNorthSouth = 26;
constexpr size_t kInfoEastWest = 27;
constexpr size_t kInfoFractionDigits = 28;
constexpr size_t kInfoBackDistance = 32;
constexpr size_t kInfoSensor = 40;
constexpr size_t kInfoSensorPresent = 43;
// The recorder's G-sensor values are signed bytes; as counts per g they
// span the ±2 g that the player's sensor curve shows.
constexpr int16_t kSensorCountsPerG = 64;

constexpr size_t kTagSize = 4;
// Scans read this much at a time.
constexpr size_t kForwardScanBlock = 0x10000;
constexpr size_t kBackwardScanBlock = 4096;
// A first key frame later than this after the header's start, while one
// behind it agrees with that start, is a later time out of its place.
constexpr int kFirstKeyLateSeconds = 2;
// Seeks estimate short of the target, then walk the pictures.
constexpr double kSeekEstimate = 0.85;

std::atomic<int> g_audioType{0};

enum class TagKind
{
    None,
    Key,
    Video,
    Audio
};

// '0'+c, '0' or '1', 'i', 'p' for video; '0'+c, '0'..'?', 'a', 'a' for sound
// (c = 0..15).
TagKind ReadTag(const uint8_t* tag)
{
    if ((tag[0] & 0xF0) != 0x30) return TagKind::None;
    if (tag[2] == 'i' && tag[3] == 'p') {
        if (tag[1] == '0') return TagKind::Key;
        if (tag[1] == '1') return TagKind::Video;
        return TagKind::None;
    }
    return tag[2] == 'a' && tag[3] == 'a' && (tag[1] & 0xF0) == 0x30 ? TagKind::Audio : TagKind::None;
}

// The minute fraction the recorder stores as the digits after "0.": written
// with at least `digits` places (4, 5 or 6; other counts: as many as the
// number has). A negative number holds no digits.
double MinuteFraction(int32_t fraction, uint8_t digits)
{
    if (fraction <= 0) return 0;
    int places = 0;
    for (int32_t rest = fraction; rest > 0; rest /= 10) ++places;
    if (digits >= 4 && digits <= 6) places = std::max<int>(places, digits);
    return fraction / std::pow(10.0, places);
}

double Coordinate(uint8_t degrees, uint8_t minutes, int32_t fraction, uint8_t digits)
{
    return degrees + minutes / 60.0 + MinuteFraction(fraction, digits) / 60.0;
}

} // namespace

void CFileNirk::SetAudioType(int audioType)
{
    g_audioType = audioType;
}

CFileNirk::CFileNirk() = default;

CFileNirk::~CFileNirk()
{
    CloseFile();
}

int CFileNirk::OpenFile(const char* path, int, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    uint8_t header[kHeaderSize];
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(MAX_PATH) ||
        !m_file.OpenWithHead(path, header, sizeof header)) {
        return 1;
    }
    const char* modelField = reinterpret_cast<const char*>(header + kHeaderModel);
    const std::string_view model(modelField, strnlen(modelField, kHeaderSize - kHeaderModel));
    if (std::none_of(std::begin(kModels), std::end(kModels),
                     [&](const char* known) { return EqualsIgnoringAsciiCase(model, known); })) {
        CloseFile();
        return 1;
    }
    std::strcpy(m_path, path);
    // The chunks end where the header says, or with the file; a file that
    // ends before that, or inside a chunk, was cut short.
    const uint32_t chunkEnd = Le32(header + kHeaderChunkEnd);
    int64_t declaredEnd = chunkEnd == 0 ? m_file.Size() : chunkEnd;
    m_areaEnd = m_file.Size();
    if (declaredEnd < m_file.Size()) {
        // An end that a whole chunk runs across, or that pictures behind it
        // carry on from the pictures before it (bytes were inserted before
        // it), is contradicted by the chunks, which run on. Data of an
        // earlier recording left behind the end does not carry on its time.
        const auto carriedOn = [&] {
            const std::optional<Chunk> before = FindBackward(declaredEnd, Wanted::Video);
            const std::optional<Chunk> behind =
                FindForward(declaredEnd, Wanted::Video, declaredEnd + CFrameOrder::kLookAheadBytes);
            return before && behind && behind->pts > before->pts &&
                   behind->pts - before->pts <= CFrameOrder::kBreakMicros;
        };
        const std::optional<Chunk> across = FindBackward(declaredEnd, Wanted::Any);
        if ((!across || across->offset + across->size <= declaredEnd) && !carriedOn()) {
            m_areaEnd = declaredEnd;
        } else {
            m_damage.Skipped(path, kHeaderChunkEnd, sizeof chunkEnd);
            declaredEnd = m_file.Size();
        }
    }

    const uint8_t* when = header + kHeaderYear;
    const SYSTEMTIME headerStart{
        static_cast<WORD>(2000 + when[0]), when[1], 0, when[2], when[3], when[4], when[5], 0};
    const std::optional<Chunk> first = FirstKeyFrame(headerStart);
    std::optional<Chunk> last = first ? FindBackward(m_areaEnd, Wanted::Video) : std::nullopt;
    // The last picture whose time can be one of the recording's.
    while (last && !PtsNear(last->pts, first->pts))
        last = FindBackward(last->offset, Wanted::Video);
    if (!first || !last) {
        CloseFile();
        return 1;
    }
    m_fileInfo.beginPts = first->pts;
    // The latest picture in its place of the tail ends the recording, as the
    // reading judges them: data moved to the end from elsewhere ends the
    // file with pictures of an earlier time.
    const std::optional<int64_t> latest = CFrameOrder::LatestInPlace(
        std::max(kChunkAreaOffset, last->offset - CFrameOrder::kLookAheadBytes), m_areaEnd,
        [this](int64_t from, int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
            const std::optional<Chunk> picture = FindPicture(from, limit);
            if (!picture) return std::nullopt;
            return CFrameOrder::TimedFrame{picture->offset, picture->offset + picture->size, picture->pts};
        });
    m_fileInfo.endPts = latest.value_or(last->pts);
    m_fileInfo.durationMs = DurationMs(first->pts, m_fileInfo.endPts);
    const std::optional<Chunk> lastChunk = FindBackward(m_areaEnd, Wanted::Any);
    const int64_t wholeEnd = lastChunk ? lastChunk->offset + lastChunk->size : last->offset + last->size;
    if (wholeEnd < declaredEnd) {
        // Bytes no chunk can use before the chunks' end: cut short when the
        // file ends there after the recording's own latest pictures, else
        // damaged.
        const ReadReason cut{ReasonCode::CutShort, {int64_t{m_fileInfo.durationMs}}};
        m_damage.Skipped(
            path, wholeEnd, declaredEnd - wholeEnd,
            declaredEnd >= m_file.Size() && EndsInPlace(last->pts, m_fileInfo.endPts) ? cut : ReadReason{});
    }
    bool timeDamaged = false;
    m_fileInfo.start = CheckedStartTime(headerStart, first->pts, timeDamaged);
    if (timeDamaged) m_damage.Skipped(path, kHeaderYear, kHeaderTimeSize);

    for (int i = 0; i < 4; ++i) {
        const TextField& field = kTerminalTexts[i];
        const char* text = reinterpret_cast<const char*>(header + field.offset);
        std::memcpy(m_terminalInfo.text[i], text, strnlen(text, field.length));
    }
    m_terminalValid = 1;
    m_ioName.count = kRecorderIONames;
    m_ioValid = 1;
    m_audioCodec = g_audioType != 0 ? 1 : AUDIO_CODEC_DEFAULT;

    m_position = kChunkAreaOffset;
    m_chunkOffset = kChunkAreaOffset;
    m_lastVideoPts = first->pts;
    m_order.Restart(first->pts);
    return 0;
}

int CFileNirk::CloseFile()
{
    CAutoLock lock(&m_lock);
    m_file.Close();
    m_damage.Clear();
    m_areaEnd = 0;
    m_position = kChunkAreaOffset;
    m_chunkOffset = kChunkAreaOffset;
    m_stepKey.reset();
    m_steppingForward = false;
    m_steppingBack = false;
    m_order.Restart();
    return 0;
}

std::optional<CFileNirk::Chunk> CFileNirk::ChunkAt(int64_t offset)
{
    if (offset < kChunkAreaOffset || offset + static_cast<int64_t>(kAudioHeadSize) > m_areaEnd) return std::nullopt;
    const uint8_t* head = m_file.Bytes(offset, kAudioHeadSize);
    if (head == nullptr) return std::nullopt;
    Chunk chunk;
    chunk.offset = offset;
    switch (ReadTag(head)) {
    case TagKind::None:
        return std::nullopt;
    case TagKind::Audio:
        chunk.kind = ChunkKind::Audio;
        chunk.dataLength = Le16(head + kAudioLength);
        chunk.size = static_cast<uint32_t>(kAudioHeadSize) + chunk.dataLength;
        break;
    case TagKind::Key:
    case TagKind::Video: {
        chunk.kind = ReadTag(head) == TagKind::Key ? ChunkKind::Key : ChunkKind::Video;
        if (offset + static_cast<int64_t>(kVideoHeadSize) > m_areaEnd) return std::nullopt;
        head = m_file.Bytes(offset, kVideoHeadSize);
        if (head == nullptr) return std::nullopt;
        const int32_t videoLength = LeI32(head + kVideoLength);
        chunk.infoLength = Le16(head + kInfoLength);
        if (videoLength < 0 || static_cast<uint32_t>(videoLength) > kChunkBufferSize) return std::nullopt;
        chunk.dataLength = static_cast<uint32_t>(videoLength);
        chunk.size = static_cast<uint32_t>(kVideoHeadSize) + chunk.infoLength + chunk.dataLength;
        chunk.pts = LeI64(head + kVideoPts);
        break;
    }
    }
    if (chunk.size > kChunkBufferSize || offset + chunk.size > m_areaEnd) return std::nullopt;
    return chunk;
}

bool CFileNirk::IsWanted(const Chunk& chunk, Wanted wanted)
{
    switch (wanted) {
    case Wanted::Any:
        return true;
    case Wanted::Video:
        return chunk.kind != ChunkKind::Audio;
    case Wanted::Key:
        return chunk.kind == ChunkKind::Key;
    }
    return false;
}

std::optional<CFileNirk::Chunk> CFileNirk::FindForward(int64_t from, Wanted wanted, int64_t limit)
{
    int64_t at = std::max(from, kChunkAreaOffset);
    while (at + static_cast<int64_t>(kAudioHeadSize) <= m_areaEnd && at < limit) {
        size_t available = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(kForwardScanBlock + kTagSize - 1), m_areaEnd - at));
        const uint8_t* bytes = m_file.BytesUpTo(at, available);
        if (bytes == nullptr || available < kTagSize) return std::nullopt;
        const size_t candidates = std::min(available - kTagSize + 1, kForwardScanBlock);
        int64_t next = at + static_cast<int64_t>(candidates);
        for (size_t i = 0; i < candidates; ++i) {
            if (ReadTag(bytes + i) == TagKind::None) continue;
            if (at + static_cast<int64_t>(i) >= limit) return std::nullopt;
            const std::optional<Chunk> chunk = ChunkAt(at + static_cast<int64_t>(i));
            if (chunk && IsWanted(*chunk, wanted)) return chunk;
            if (chunk) {
                // A valid chunk of another kind is passed whole: its bytes hold no chunk.
                next = chunk->offset + chunk->size;
                break;
            }
            // Reading the head may have moved the window.
            bytes = m_file.BytesUpTo(at, available);
            if (bytes == nullptr) return std::nullopt;
        }
        at = next;
    }
    return std::nullopt;
}

std::optional<CFileNirk::Chunk> CFileNirk::FirstKeyFrame(const SYSTEMTIME& headerStart)
{
    const std::optional<Chunk> first = FindForward(kChunkAreaOffset, Wanted::Key);
    const auto late = [&](const Chunk& key) {
        const SYSTEMTIME time = UtcCalendar(key.pts / 1000000);
        return DiffSystemTimeSec(&time, &headerStart) > kFirstKeyLateSeconds;
    };
    if (!first || !late(*first)) return first;
    // A later time at the chunks' front, with the header's start behind it:
    // a copy of later frames out of its place, which does not begin the
    // recording.
    const int64_t limit = PtsShift(first->offset, CFrameOrder::kLookAheadBytes);
    for (std::optional<Chunk> key = FindForward(first->offset + first->size, Wanted::Key, limit); key;
         key = FindForward(key->offset + key->size, Wanted::Key, limit)) {
        if (key->pts < first->pts && !late(*key)) return key;
    }
    return first;
}

std::optional<CFileNirk::Chunk> CFileNirk::FindPicture(int64_t from, int64_t limit)
{
    // As reading goes: pictures whose time cannot be the recording's are passed.
    std::optional<Chunk> chunk = FindForward(from, Wanted::Video, limit);
    while (chunk && !PtsNear(chunk->pts, m_fileInfo.beginPts))
        chunk = FindForward(chunk->offset + chunk->size, Wanted::Video, limit);
    return chunk;
}

std::optional<CFileNirk::Chunk> CFileNirk::FindBackward(int64_t before, Wanted wanted)
{
    int64_t end = std::min(before, m_areaEnd);
    while (end > kChunkAreaOffset) {
        const int64_t start = std::max<int64_t>(kChunkAreaOffset, end - static_cast<int64_t>(kBackwardScanBlock));
        // The block and the bytes behind it that its last tag takes.
        size_t available = static_cast<size_t>(
            std::min<int64_t>(end - start + static_cast<int64_t>(kTagSize) - 1, m_areaEnd - start));
        const uint8_t* bytes = m_file.BytesUpTo(start, available);
        if (bytes == nullptr) return std::nullopt;
        for (int64_t at = end - 1; at >= start; --at) {
            const size_t i = static_cast<size_t>(at - start);
            if (i + kTagSize > available || ReadTag(bytes + i) == TagKind::None) continue;
            const std::optional<Chunk> chunk = ChunkAt(at);
            if (chunk && IsWanted(*chunk, wanted)) return chunk;
            bytes = m_file.BytesUpTo(start, available);
            if (bytes == nullptr) return std::nullopt;
        }
        end = start;
    }
    return std::nullopt;
}

uint32_t CFileNirk::ConvertInformation(const uint8_t* block, uint16_t length)
{
    if (length < kInfoBlockSize) return 0;
    _tagGpsInfo gps{};
    if (block[kInfoFix] == 'A') {
        const uint8_t digits = block[kInfoFractionDigits];
        double latitude = Coordinate(block[kInfoLatitude], block[kInfoLatitude + 1],
                                     LeI32(block + kInfoLatitudeFraction), digits);
        double longitude = Coordinate(block[kInfoLatitude + 2], block[kInfoLatitude + 3],
                                      LeI32(block + kInfoLongitudeFraction), digits);
        if (block[kInfoNorthSouth] == 'S') latitude = -latitude;
        if (block[kInfoEastWest] == 'W') longitude = -longitude;
        gps.valid = 1;
        gps.latitude = latitude;
        gps.longitude = longitude;
        gps.speedUnit = block[kInfoSpeedUnit];
        gps.speed = static_cast<int16_t>(
            std::min<int32_t>(Le16(block + kInfoSpeed) * 100, std::numeric_limits<int16_t>::max()));
        gps.course = static_cast<int16_t>(Le16(block + kInfoCourse) / 100);
    }
    CInfoPayload payload;
    payload.SetGps(gps);
    if (block[kInfoSensorPresent] != 0) {
        _tagGSensorInfo sensor{};
        sensor.x = static_cast<int8_t>(block[kInfoSensor]);
        sensor.y = static_cast<int8_t>(block[kInfoSensor + 1]);
        sensor.z = static_cast<int8_t>(block[kInfoSensor + 2]);
        sensor.unit = kSensorCountsPerG;
        payload.SetGSensor(sensor);
    }
    return payload.Write(m_infoBuffer, true);
}

void CFileNirk::Deliver(const Chunk& chunk, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    // The chunk fits the window whole, so its bytes stay until the next call.
    const uint8_t* bytes = m_file.Bytes(chunk.offset, chunk.size);
    if (chunk.kind == ChunkKind::Audio) {
        frame->pts = m_lastVideoPts;
        frame->data = const_cast<uint8_t*>(bytes + kAudioHeadSize);
        frame->length = chunk.dataLength;
        frame->type = REC_FRAME_AUDIO;
    } else {
        const uint8_t* block = bytes + kVideoHeadSize;
        frame->pts = chunk.pts;
        frame->data = const_cast<uint8_t*>(block + chunk.infoLength);
        frame->length = chunk.dataLength;
        frame->type = chunk.kind == ChunkKind::Key ? REC_FRAME_KEY_VIDEO : REC_FRAME_VIDEO;
        m_lastVideoPts = chunk.pts;
        const uint32_t infoLength = chunk.infoLength != 0 ? ConvertInformation(block, chunk.infoLength) : 0;
        if (infoLength != 0 && infoFrame != nullptr) {
            infoFrame->pts = chunk.pts;
            infoFrame->data = m_infoBuffer;
            infoFrame->length = infoLength;
            infoFrame->type = REC_FRAME_INFO;
        }
    }
    m_chunkOffset = chunk.offset;
    m_position = chunk.offset + chunk.size;
}

int CFileNirk::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    // A plain read ends a run of key-frame steps and goes on behind the last step.
    m_stepKey.reset();
    m_steppingForward = false;
    m_steppingBack = false;
    for (;;) {
        const std::optional<Chunk> chunk = FindForward(m_position, Wanted::Any);
        if (!chunk) return 1;
        if (chunk->offset > m_position) m_damage.Skipped(m_path, m_position, chunk->offset - m_position);
        m_position = chunk->offset + chunk->size;
        if (chunk->kind != ChunkKind::Audio) {
            if (!PtsNear(chunk->pts, m_fileInfo.beginPts)) {
                m_damage.Skipped(m_path, chunk->offset, chunk->size);
                continue;
            }
            // Pictures out of their place in time are passed over, and the
            // sound between them.
            const std::optional<int64_t> resume = m_order.OutOfPlaceUntil(
                {chunk->offset, chunk->offset + chunk->size, chunk->pts},
                [this](int64_t from, int64_t limit) -> std::optional<CFrameOrder::TimedFrame> {
                    const std::optional<Chunk> next = FindPicture(from, limit);
                    if (!next) return std::nullopt;
                    return CFrameOrder::TimedFrame{next->offset, next->offset + next->size, next->pts};
                });
            if (resume) {
                m_damage.Skipped(m_path, chunk->offset, *resume - chunk->offset);
                m_position = *resume;
                continue;
            }
        }
        Deliver(*chunk, frame, infoFrame);
        return 0;
    }
}

int CFileNirk::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    m_position = kChunkAreaOffset;
    m_chunkOffset = kChunkAreaOffset;
    m_lastVideoPts = m_fileInfo.beginPts;
    m_stepKey.reset();
    m_order.Restart(m_fileInfo.beginPts);
    return 0;
}

int CFileNirk::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    const int64_t begin = m_fileInfo.beginPts;
    const int64_t end = m_fileInfo.endPts;
    if (pts < begin || pts > end) return 1;
    const int64_t area = m_areaEnd - kChunkAreaOffset;
    // The times come from the file: differences are checked, not trusted.
    const double share = end > begin ? static_cast<double>(PtsDifference(pts, begin)) /
                                           static_cast<double>(PtsDifference(end, begin))
                                     : 0;
    const int64_t estimate = kChunkAreaOffset + static_cast<int64_t>(kSeekEstimate * share * static_cast<double>(area));
    std::optional<Chunk> key = FindForward(estimate, Wanted::Key);
    if (!key) key = FindBackward(estimate, Wanted::Key);
    if (!key) return 1;
    // Back to a key frame at or before the target (or the first), then on
    // over the pictures to the latest one at or before it.
    while (key->pts > pts) {
        const std::optional<Chunk> previous = FindBackward(key->offset, Wanted::Key);
        if (!previous) break;
        key = previous;
    }
    CKeyFrameWalk walk(pts);
    for (std::optional<Chunk> picture = key;
         picture && walk.Take(picture->offset, picture->pts, picture->kind == ChunkKind::Key);
         picture = FindPicture(picture->offset + picture->size, m_areaEnd)) {
    }
    m_position = walk.Chosen()->offset;
    m_chunkOffset = m_position;
    m_stepKey.reset();
    m_order.Restart();
    return 0;
}

std::optional<CFileNirk::Chunk> CFileNirk::PreviousKeyFrame(const Chunk& key)
{
    const uint8_t* block = m_file.Bytes(key.offset + static_cast<int64_t>(kVideoHeadSize), key.infoLength);
    if (block != nullptr && key.infoLength >= kInfoBlockSize) {
        const int32_t back = LeI32(block + kInfoBackDistance);
        if (back > 0) {
            const std::optional<Chunk> previous = ChunkAt(key.offset - back);
            if (previous && previous->kind == ChunkKind::Key) return previous;
        }
    }
    // A block without the distance, or one that does not lead to a key frame.
    return FindBackward(key.offset, Wanted::Key);
}

int CFileNirk::Step(bool forwardInTime, _tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (!m_file.IsOpen()) return 1;
    bool& thisRun = forwardInTime ? m_steppingForward : m_steppingBack;
    if (!thisRun) m_stepKey.reset();
    thisRun = true;
    (forwardInTime ? m_steppingBack : m_steppingForward) = false;
    std::optional<Chunk> key;
    if (forwardInTime) {
        key = FindForward(m_stepKey ? m_stepKey->offset + m_stepKey->size : m_position, Wanted::Key);
    } else {
        key = m_stepKey ? PreviousKeyFrame(*m_stepKey) : FindBackward(m_chunkOffset, Wanted::Key);
    }
    while (key && !PtsNear(key->pts, m_fileInfo.beginPts)) {
        m_damage.Skipped(m_path, key->offset, key->size);
        key = forwardInTime ? FindForward(key->offset + key->size, Wanted::Key)
                            : FindBackward(key->offset, Wanted::Key);
    }
    if (!key) return 1;
    m_stepKey = key;
    Deliver(*key, frame, infoFrame);
    // A step's key frame starts the reading afresh.
    m_order.Restart(key->pts);
    return 0;
}

int CFileNirk::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    return Step(true, frame, infoFrame);
}

int CFileNirk::ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    return Step(false, frame, infoFrame);
}
