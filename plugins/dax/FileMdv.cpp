#include "FileMdv.h"

#include "AutoLock.h"
#include "DebugTrace.h"
#include "InfoPayload.h"
#include "LittleEndian.h"
#include "RecSearch.h"
#include "RecordingMath.h"
#include "RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>


namespace {

// The container's layout.
constexpr char kMagic[] = "h264/g711";
constexpr size_t kMagicLength = 9;
constexpr int64_t kHeaderTagOffset = 16;
constexpr int64_t kHeaderOffset = 24;
constexpr size_t kHeaderSize = 172;
constexpr size_t kHeaderIndexCount = 4;
constexpr size_t kHeaderFrameEnd = 60;
constexpr size_t kHeaderStartTime = 64;
constexpr size_t kHeaderEndTime = 72;
constexpr int64_t kMediaInfoOffset = 1024;
constexpr int64_t kMediaInfoStride = 64;
constexpr size_t kMediaInfoSize = 44;
constexpr size_t kMediaInfoAudioType = 24;
constexpr int64_t kIndexOffset = 4096;
constexpr size_t kIndexEntrySize = 32;
constexpr int64_t kFrameAreaOffset = 4198400;
constexpr int32_t kMaxIndexEntries =
    static_cast<int32_t>((kFrameAreaOffset - kIndexOffset) / kIndexEntrySize);
constexpr size_t kFrameHeadSize = 24;
constexpr size_t kFrameBufferSize = 512000;
constexpr size_t kWindowSize = 131072;
// The window of a listing open's few frame-head reads.
constexpr size_t kNearWindowSize = 4096;
// The open's first read: the header, the media information and an index of
// up to 1920 entries.
constexpr size_t kHeadReadSize = 65536;
constexpr size_t kIndexStart = kIndexOffset;
// The rest of an index the head read cuts begins with a whole entry.
static_assert((kHeadReadSize - kIndexStart) % kIndexEntrySize == 0);
// Index entries read from the end of an index a listing reader does not
// hold, to find the last indexed frame.
constexpr size_t kTailEntries = 64;
// What the recorder itself warns about.
constexpr uint32_t kBigFrame = 131072;
// Header times beyond this many seconds from 1970 are damage, and keep the
// microsecond clock far from overflowing.
constexpr int64_t kMaxHeaderSeconds = 100000000000;
// Frame times further than this outside the header's times cannot be true.
constexpr int64_t kDayUs = int64_t{24} * 60 * 60 * 1000000;
// How far the header's whole seconds may lie from the frames they bound.
constexpr int64_t kHeaderSlackUs = 2000000;

// Information-frame data: flags, the reading's offset, then the readings.
constexpr uint16_t kInfoGps = 1;
constexpr uint16_t kInfoGSensor = 2;
constexpr size_t kGpsReadingSize = 20;
constexpr size_t kGSensorReadingSize = 6;

std::atomic<bool> g_channelFourSound{false};

// The RecFrameType of a 4-character tag, -1 for none.
// The tags as one little-endian word each: a listing reads every index
// entry's tag, so one compare a tag, not four byte runs.
constexpr uint32_t TagWord(const char (&tag)[5])
{
    return static_cast<uint8_t>(tag[0]) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

int TagType(const uint8_t* tag)
{
    static constexpr uint32_t kTags[] = {TagWord("i..i"), TagWord("p..p"), TagWord("a..a"), TagWord("b..b")};
    const uint32_t word = Le32(tag);
    for (int type = 0; type < 4; ++type) {
        if (word == kTags[type]) return type;
    }
    return -1;
}

} // namespace

void CFileMdv::SetChannelFourSound(bool on)
{
    g_channelFourSound = on;
}

CFileMdv::CFileMdv(Use use) : m_use(use)
{
    m_audioCodec = AUDIO_CODEC_DAX_VOICE;
    m_firstKeyFrame.fill(-1);
}

CFileMdv::~CFileMdv()
{
    CloseFile();
}

int CFileMdv::OpenFile(const char* path, int channel, const char*, int, int)
{
    CAutoLock lock(&m_lock);
    CloseFile();
    if (path == nullptr) return 1;
    if (std::strlen(path) >= static_cast<size_t>(MAX_PATH)) {
        ReportUnreadable(path, ENAMETOOLONG);
        return 1;
    }
    off_t size = 0;
    m_fd = OpenRegularFile(path, O_RDONLY, &size).Release();
    if (m_fd < 0) {
        ReportUnreadable(path, errno);
        return 1;
    }
    // A listing's reader reads no frames after its open: it shares nothing.
    if (m_use == Use::Playback) m_blocks = CSharedFileBlocks::Of(m_fd);
    std::strcpy(m_path, path);
    m_damage.Clear();
    m_reportDamage = false;
    m_directReads = true;
    // The header, the media information and, on most files, the whole index
    // come with one read.
    auto head = std::make_unique_for_overwrite<uint8_t[]>(kHeadReadSize);
    // Valid till the close: a listing's reader may keep the bytes.
    const uint8_t* const headBytes = head.get();
    const size_t headLength = ReadHeadArea(0, head.get(), kHeadReadSize);
    const uint8_t* header = head.get() + kHeaderOffset;
    if (headLength < kHeaderOffset + kHeaderSize || std::memcmp(head.get(), kMagic, kMagicLength) != 0 ||
        std::memcmp(head.get() + kHeaderTagOffset, "f..f", 4) != 0) {
        CloseFile();
        return 1;
    }
    m_fileSize = size;
    MoveTo(kFrameAreaOffset);
    m_duration = LeI32(header);
    // A count below zero or beyond the index area is damage: the frames are
    // found without the index.
    const int32_t headerCount = LeI32(header + kHeaderIndexCount);
    const int32_t count = headerCount >= 0 && headerCount <= kMaxIndexEntries ? headerCount : 0;
    if (count != headerCount) m_damage.Skipped(m_path, kHeaderOffset + kHeaderIndexCount, 4);
    // A file cut short ends before the frame data the header counts.
    m_frameEnd = Le32(header + kHeaderFrameEnd);
    const bool cut = m_frameEnd > m_fileSize && m_frameEnd > kFrameAreaOffset;
    if (count > 0 && !ReadIndex(head, headLength, static_cast<size_t>(count), cut)) {
        CloseFile();
        return 1;
    }
    // Header times of a recorder that never wrote them bound nothing; so do
    // times no clock can hold, which the frames contradict below.
    const int64_t startSeconds = LeI64(header + kHeaderStartTime);
    const int64_t endSeconds = LeI64(header + kHeaderEndTime);
    const bool timesSet = startSeconds > 0 && endSeconds >= startSeconds &&
                          startSeconds <= kMaxHeaderSeconds && endSeconds <= kMaxHeaderSeconds;
    if (timesSet) {
        m_earliestPts = startSeconds * 1000000 - kDayUs;
        m_latestPts = (endSeconds + 1) * 1000000 + kDayUs;
    }
    // A listing's reader is not read from: it looks for no key frames.
    if (m_use == Use::Playback) FindFirstKeyFrames();
    m_channel = channel;

    // The frames' own span: from the first video frame to the last whole
    // one (of a file cut short, the last the cut left).
    int64_t firstVideoPts = 0;
    int64_t lastVideoPts = 0;
    const bool framed =
        FirstVideoPts(firstVideoPts) && LastVideoPts(static_cast<size_t>(count), lastVideoPts);
    if (cut && !framed) {
        // Not even one frame is whole: what is missing begins at the cut
        // (or, of a file cut inside its frames, where they begin).
        const int64_t missing = std::min(m_fileSize, kFrameAreaOffset);
        m_damage.Skipped(m_path, missing, m_frameEnd - missing, {ReasonCode::CutShort, {0}});
        CloseFile();
        return 1;
    }
    // The recording is what its pictures span, from the first to the last
    // whole one; the header's times are a hint. They bound the frames' times
    // where the pictures bear them out (its start within two seconds of the
    // first picture and, but for a cut file, its end within two seconds of
    // the last); a header that gave times the pictures contradict is
    // reported as damaged. A file without a whole picture has the header's
    // times alone.
    const auto near = [](int64_t pts, int64_t other) { return std::llabs(pts - other) <= kHeaderSlackUs; };
    const bool headerHolds = timesSet && (!framed || (near(startSeconds * 1000000, firstVideoPts) &&
                                                      (cut || near(endSeconds * 1000000, lastVideoPts))));
    m_fileInfo.beginPts = framed || !timesSet ? firstVideoPts : startSeconds * 1000000;
    m_fileInfo.endPts = framed || !timesSet ? lastVideoPts : endSeconds * 1000000;
    m_fileInfo.durationMs = DurationMs(m_fileInfo.beginPts, m_fileInfo.endPts);
    if (!headerHolds) {
        m_earliestPts = firstVideoPts - kDayUs;
        m_latestPts = lastVideoPts + kDayUs;
    }
    const bool headerGaveTimes = startSeconds != 0 || endSeconds != 0;
    if (!headerHolds && headerGaveTimes) {
        m_damage.Skipped(m_path, kHeaderOffset + kHeaderStartTime, 16,
                         {ReasonCode::LengthFromFrames, {m_fileInfo.durationMs}});
    }
    // What a cut left is told from the open on, so a search that lists the
    // file says so: from the end of the last whole frame to the header's end
    // of the frame data.
    if (cut) {
        // What remains, and the length the header gives the recording where
        // it gives one.
        m_cutReason = {ReasonCode::CutShort, {m_fileInfo.durationMs}};
        const int32_t recordedMs = timesSet ? DurationMs(startSeconds * 1000000, endSeconds * 1000000) : 0;
        if (recordedMs > m_fileInfo.durationMs) m_cutReason.figures.push_back(recordedMs);
        m_damage.Skipped(m_path, m_wholeEnd, m_frameEnd - m_wholeEnd, m_cutReason);
    }

    // The lead channel is the one whose first key frame comes first; the
    // last of equal channels wins. (A listing's reader has none.)
    for (int32_t lead = 0; lead < kMaxGroupChannels && m_use == Use::Playback; ++lead) {
        const IndexEntry* key = FirstKeyFrame(lead);
        if (key == nullptr) continue;
        MoveTo(key->offset);
        int64_t pts = 0;
        if (FirstVideoPts(pts) && pts <= firstVideoPts) {
            m_leadChannel = lead;
            firstVideoPts = pts;
        }
    }

    ReadMediaInfo(headBytes, headLength, channel);
    m_fileInfo.start = UtcCalendar(m_fileInfo.beginPts / 1000000);
    int fps = 0;
    GetFileSearch()->GetFileFrameRate(path, &fps);
    m_fileInfo.frameRate = static_cast<uint8_t>(fps);
    // Damage met from here on is the reading's, and reported; the reading
    // reads its frames through the window.
    m_reportDamage = true;
    m_directReads = false;
    return 0;
}

int CFileMdv::CloseFile()
{
    CAutoLock lock(&m_lock);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_blocks.reset();
    m_index.reset();
    m_unparsedIndex.reset();
    m_unparsedLength = 0;
    m_indexSize = 0;
    m_frameOffsets.clear();
    m_frameOffsets.shrink_to_fit();
    m_frameOffsetsMade = false;
    m_entriesByPts.clear();
    m_entriesByPts.shrink_to_fit();
    m_entriesByPtsMade = false;
    m_shift = 0;
    m_directReads = false;
    // The window's bytes are the closed file's.
    m_windowStart = 0;
    m_windowLength = 0;
    m_firstKeyFrame.fill(-1);
    m_currentIndex = 0;
    m_leadChannel = 0;
    m_frameEnd = 0;
    m_earliestPts = std::numeric_limits<int64_t>::min();
    m_latestPts = std::numeric_limits<int64_t>::max();
    return 0;
}

bool CFileMdv::ReadIndex(std::unique_ptr<uint8_t[]>& head, size_t headLength, size_t count, bool cut)
{
    const size_t size = count * kIndexEntrySize;
    const size_t inHead = std::min(size, headLength > kIndexStart ? headLength - kIndexStart : 0);
    if (m_use == Use::Listing && !cut && inHead < size && headLength == kHeadReadSize) {
        // Entries past the first read are not read: the open holds those
        // the read brought, unparsed, with the head's bytes they are in.
        if (kIndexOffset + static_cast<int64_t>(size) > m_fileSize) return false;
        m_indexSize = inHead / kIndexEntrySize;
        m_unparsedLength = m_indexSize * kIndexEntrySize;
        m_unparsedIndex = std::move(head);
        return true;
    }
    const auto parse = [&]() -> std::shared_ptr<const std::vector<IndexEntry>> {
        // What of the index the head read did not bring is read after it,
        // when needed: a listing's open reads no more of it, but for a cut
        // file's, whose last whole entry tells where the file's frames end.
        const bool readRest = inHead < size && headLength == kHeadReadSize && (m_use == Use::Playback || cut);
        std::unique_ptr<uint8_t[]> rest;
        size_t restLength = 0;
        if (readRest) {
            rest = std::make_unique_for_overwrite<uint8_t[]>(size - inHead);
            restLength = ReadHeadArea(kIndexOffset + static_cast<int64_t>(inHead), rest.get(), size - inHead);
        }
        const bool whole = inHead + restLength == size ||
                           (!readRest && kIndexOffset + static_cast<int64_t>(size) <= m_fileSize);
        if (!whole && !cut) return nullptr;
        // Of an index the cut went through, the whole entries serve.
        auto index = std::make_shared<std::vector<IndexEntry>>();
        *index = ParseIndexEntries(head.get() + kIndexStart, inHead);
        const std::vector<IndexEntry> more = ParseIndexEntries(rest.get(), restLength);
        index->insert(index->end(), more.begin(), more.end());
        return index;
    };
    // A group's channels each open the same file for playback: its index is
    // read and parsed once and shared while they hold the file's blocks (a
    // file changed since is another file to them). Every use of an entry
    // checks it against this reader's file as before.
    m_index = m_use == Use::Playback && m_blocks ? m_blocks->MadeOnce<std::vector<IndexEntry>>(parse) : parse();
    m_indexSize = m_index ? m_index->size() : 0;
    return m_index != nullptr;
}

const std::vector<CFileMdv::IndexEntry>& CFileMdv::Index() const
{
    static const std::vector<IndexEntry> none;
    if (m_unparsedLength > 0 && !m_index) {
        m_index = std::make_shared<const std::vector<IndexEntry>>(
            ParseIndexEntries(m_unparsedIndex.get() + kIndexStart, m_unparsedLength));
    }
    return m_index ? *m_index : none;
}

std::vector<CFileMdv::IndexEntry> CFileMdv::ParseIndexEntries(const uint8_t* bytes, size_t length)
{
    std::vector<IndexEntry> entries;
    entries.reserve(length / kIndexEntrySize);
    for (size_t at = 0; at + kIndexEntrySize <= length; at += kIndexEntrySize) {
        const uint8_t* entry = bytes + at;
        entries.push_back({TagType(entry), LeI32(entry + 4), LeI64(entry + 8), Le32(entry + 16)});
    }
    return entries;
}

void CFileMdv::ReadMediaInfo(const uint8_t* head, size_t headLength, int channel)
{
    if (channel < 0 || channel >= kMaxGroupChannels) return;
    const size_t at = static_cast<size_t>(kMediaInfoOffset + kMediaInfoStride * channel);
    if (headLength < at + 8 || std::memcmp(head + at, "m..m", 4) != 0) {
        DebugTrace("invalid media info");
        return;
    }
    if (headLength < at + 8 + kMediaInfoSize) return;
    const uint8_t* info = head + at + 8;
    switch (LeI32(info + kMediaInfoAudioType)) {
    case 0:
        m_audioCodec = AUDIO_CODEC_G711_ALAW;
        break;
    case 1:
        m_audioCodec = AUDIO_CODEC_DAX_VOICE;
        break;
    default:
        break;
    }
}

bool CFileMdv::UsableEntry(const IndexEntry& entry) const
{
    return entry.offset >= kFrameAreaOffset &&
           entry.offset + static_cast<int64_t>(kFrameHeadSize) <= m_fileSize;
}

void CFileMdv::FindFirstKeyFrames()
{
    m_firstKeyFrame.fill(-1);
    for (size_t i = Index().size(); i-- > 0;) {
        const IndexEntry& entry = Index()[i];
        if (entry.type == REC_FRAME_KEY_VIDEO && entry.channel >= 0 && entry.channel < kMaxGroupChannels &&
            UsableEntry(entry)) {
            m_firstKeyFrame[static_cast<size_t>(entry.channel)] = static_cast<int>(i);
        }
    }
}

const std::vector<uint32_t>& CFileMdv::FrameOffsets()
{
    if (m_frameOffsetsMade) return m_frameOffsets;
    m_frameOffsetsMade = true;
    for (const IndexEntry& entry : Index())
        if (UsableEntry(entry)) m_frameOffsets.push_back(entry.offset);
    std::sort(m_frameOffsets.begin(), m_frameOffsets.end());
    m_frameOffsets.erase(std::unique(m_frameOffsets.begin(), m_frameOffsets.end()), m_frameOffsets.end());
    return m_frameOffsets;
}

const CFileMdv::IndexEntry* CFileMdv::FirstKeyFrame(int32_t channel) const
{
    const int first = m_firstKeyFrame[static_cast<size_t>(channel)];
    return first >= 0 ? &Index()[static_cast<size_t>(first)] : nullptr;
}

void CFileMdv::PrintContext(const char* where) const
{
    DebugTrace("<<<%s>>>>", where);
    DebugTrace("s->vid_fd = %d", m_fd);
    DebugTrace("s->vid_pos = %lld", static_cast<long long>(m_position));
    DebugTrace("s->total_size = %lld", static_cast<long long>(m_fileSize));
    DebugTrace("s->cur_idx = %d", m_currentIndex);
    DebugTrace("s->total_idx = %d", static_cast<int>(m_indexSize));
    DebugTrace("s->duration = %d", m_duration);
}

bool CFileMdv::ReadFrameBytes(int64_t offset, uint8_t* out, size_t size)
{
    if (m_directReads && m_use == Use::Playback) return ReadFileAt(m_fd, offset, out, size) == size;
    const size_t window = m_directReads ? kNearWindowSize : kWindowSize;
    if (size > window) {
        return (m_directReads ? ReadFileAt(m_fd, offset, out, size) : ReadShared(offset, out, size)) == size;
    }
    const int64_t end = offset + static_cast<int64_t>(size);
    if (end > m_fileSize) return false;
    if (offset < m_windowStart || end > m_windowStart + static_cast<int64_t>(m_windowLength)) {
        // The open reads the channels' first key frames from the last to
        // the first: its small window begins at the block that holds the
        // read, so that one read serves those before it in the block too.
        const int64_t block = offset / static_cast<int64_t>(window) * static_cast<int64_t>(window);
        const bool fits = m_directReads && end <= block + static_cast<int64_t>(window);
        LoadWindow(fits ? block : offset, window);
        if (end > m_windowStart + static_cast<int64_t>(m_windowLength)) return false;
    }
    std::memcpy(out, m_window.get() + (offset - m_windowStart), size);
    return true;
}

size_t CFileMdv::ReadShared(int64_t offset, uint8_t* out, size_t size)
{
    return m_blocks ? m_blocks->Read(m_fd, offset, out, size) : ReadFileAt(m_fd, offset, out, size);
}

size_t CFileMdv::ReadHeadArea(int64_t offset, uint8_t* out, size_t size)
{
    if (m_use != Use::Playback || !m_blocks) return ReadFileAt(m_fd, offset, out, size);
    return m_blocks->Read(m_fd, offset, out, size, CSharedFileBlocks::Fill::AskedBytes);
}

bool CFileMdv::LoadWindow(int64_t offset, size_t size)
{
    if (m_windowCapacity < size) {
        m_window = std::make_unique_for_overwrite<uint8_t[]>(size);
        m_windowCapacity = size;
    }
    m_windowStart = offset;
    // No more than the file holds: a read past its end would be asked
    // again for what it could not bring.
    size = static_cast<size_t>(std::clamp<int64_t>(m_fileSize - offset, 0, static_cast<int64_t>(size)));
    m_windowLength = m_directReads ? ReadFileAt(m_fd, offset, m_window.get(), size)
                                   : ReadShared(offset, m_window.get(), size);
    return m_windowLength >= kFrameHeadSize;
}

CFileMdv::HeadCheck CFileMdv::ReadFrameHead(int64_t offset, FrameHead& head)
{
    uint8_t raw[kFrameHeadSize];
    if (!ReadFrameBytes(offset, raw, sizeof raw)) return HeadCheck::End;
    head.type = TagType(raw);
    if (head.type < 0) return HeadCheck::Damaged;
    head.channel = LeI32(raw + 4);
    head.pts = LeI64(raw + 8);
    head.length = Le32(raw + 20);
    // A frame the buffer cannot hold cannot be delivered, one that runs
    // past the end of the file has a length that cannot be trusted, and one
    // far outside the file's times has a time that cannot be true.
    const bool fits = head.length <= kFrameBufferSize &&
                      offset + static_cast<int64_t>(kFrameHeadSize) + head.length <= m_fileSize;
    const bool timely = head.pts >= m_earliestPts && head.pts <= m_latestPts;
    return fits && timely ? HeadCheck::Whole : HeadCheck::Damaged;
}

bool CFileMdv::NextFrameHead(FrameHead& head)
{
    for (;;) {
        const HeadCheck check = ReadFrameHead(m_position, head);
        if (check == HeadCheck::Whole) {
            // The open looks at a few frames only; the reading judges every
            // frame's time (all of them bear one) before it goes on.
            if (!m_reportDamage) return true;
            m_aheadShift = m_shift;
            const std::optional<int64_t> back = m_order.OutOfPlaceUntil(
                {m_position, m_position + static_cast<int64_t>(kFrameHeadSize) + head.length, head.pts, {},
                 StreamOf(head)},
                [this](int64_t from, int64_t limit) { return TimedFrameFrom(from, limit); });
            if (!back) return true;
            m_damage.Skipped(m_path, m_position, *back - m_position);
            m_position = *back;
            continue;
        }
        if (check == HeadCheck::End) {
            PrintContext("read frame");
            ReportCut();
            return false;
        }
        if (head.type < 0) {
            DebugTrace("invalid frame type");
        } else if (head.length >= kBigFrame) {
            DebugTrace("frame is too big, frm.len= %d", static_cast<int>(head.length));
        }
        const int64_t next = NextWholeFrame(m_position, m_fileSize, m_shift);
        if (next < 0) {
            // Nothing whole follows: the rest is the cut, or damage to the
            // end of the frames.
            if (m_frameEnd > m_fileSize) {
                ReportCut();
            } else if (m_reportDamage && m_position < m_frameEnd) {
                m_damage.Skipped(m_path, m_position, m_frameEnd - m_position);
            }
            return false;
        }
        if (m_reportDamage) m_damage.Skipped(m_path, m_position, next - m_position);
        m_position = next;
    }
}

void CFileMdv::ReportCut()
{
    if (m_reportDamage && m_frameEnd > m_fileSize && m_position < m_frameEnd)
        m_damage.Skipped(m_path, m_position, m_frameEnd - m_position, m_cutReason);
}

bool CFileMdv::LastVideoPts(size_t count, int64_t& pts)
{
    // The index names its frames in file order: the walk starts at the last
    // indexed video frame that is whole. A listing reader holds the index's
    // start only, so its end is read from the file.
    std::vector<IndexEntry> tail;
    if (m_indexSize == count || m_frameEnd > m_fileSize) {
        tail = Index();
    } else {
        const size_t entries = std::min<size_t>(count, kTailEntries);
        std::vector<uint8_t> bytes(entries * kIndexEntrySize);
        const int64_t at = kIndexOffset + static_cast<int64_t>((count - entries) * kIndexEntrySize);
        bytes.resize(ReadHeadArea(at, bytes.data(), bytes.size()) / kIndexEntrySize * kIndexEntrySize);
        tail = ParseIndexEntries(bytes.data(), bytes.size());
    }
    MoveTo(kFrameAreaOffset);
    FrameHead head{};
    for (auto entry = tail.rbegin(); entry != tail.rend(); ++entry) {
        const bool video = entry->type == REC_FRAME_KEY_VIDEO || entry->type == REC_FRAME_VIDEO;
        if (video && UsableEntry(*entry) && ReadFrameHead(entry->offset, head) == HeadCheck::Whole) {
            MoveTo(entry->offset);
            break;
        }
    }
    // On over the frames behind it, to where the whole frames end.
    bool found = false;
    while (NextFrameHead(head)) {
        if (head.type == REC_FRAME_KEY_VIDEO || head.type == REC_FRAME_VIDEO) {
            pts = found ? std::max(pts, head.pts) : head.pts;
            found = true;
        }
        SkipFrame(head);
    }
    m_wholeEnd = m_position;
    return found;
}

int64_t CFileMdv::NextWholeFrame(int64_t damaged, int64_t limit, int64_t& shift)
{
    // The index names where the next frame begins; when that is damaged too,
    // or holds another frame, the frame tags in the data show the way.
    const std::vector<uint32_t>& offsets = FrameOffsets();
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), damaged);
    FrameHead head{};
    if (next != offsets.end() && *next < limit && ReadFrameHead(*next, head) == HeadCheck::Whole &&
        InPlace(*next, head, damaged, shift))
        return *next;
    return ScanForFrame(damaged + 1, damaged, limit, shift);
}

int64_t CFileMdv::ScanForFrame(int64_t from, int64_t damaged, int64_t limit, int64_t& shift)
{
    FrameHead head{};
    int64_t at = from;
    const int64_t end = std::min(limit, m_fileSize);
    while (at + static_cast<int64_t>(kFrameHeadSize) <= m_fileSize && at < end) {
        if (!LoadWindow(at, kWindowSize)) return -1;
        const int64_t windowStart = m_windowStart;
        const size_t length = m_windowLength;
        size_t i = 0;
        bool moved = false;
        for (; i + 4 <= length && !moved && windowStart + static_cast<int64_t>(i) < end; ++i) {
            // A tag is a letter, two dots and the letter again.
            const uint8_t* tag = m_window.get() + i;
            if (tag[1] != '.' || tag[2] != '.' || tag[0] != tag[3] || TagType(tag) < 0) continue;
            const int64_t candidate = windowStart + static_cast<int64_t>(i);
            if (ReadFrameHead(candidate, head) == HeadCheck::Whole && head.channel >= 0 &&
                head.channel < kMaxGroupChannels && InPlace(candidate, head, damaged, shift)) {
                return candidate;
            }
            moved = m_windowStart != windowStart;
        }
        // On past what was looked at; a tag cut by the window's end is seen
        // from the next window.
        at = windowStart + static_cast<int64_t>(i);
    }
    return -1;
}

bool CFileMdv::InPlace(int64_t candidate, const FrameHead& head, int64_t damaged, int64_t& shift)
{
    const std::vector<IndexEntry>& index = Index();
    bool named = false;
    for (const uint32_t i : EntriesAt(head.pts)) {
        const IndexEntry& entry = index[i];
        if (entry.channel != head.channel || entry.type != head.type) continue;
        // The frame's length, where the index's next entry follows it.
        if (i + 1 < index.size() && index[i + 1].offset > entry.offset &&
            int64_t{index[i + 1].offset} - entry.offset != static_cast<int64_t>(kFrameHeadSize) + head.length) {
            continue;
        }
        named = true;
        // No more frames may lie between than bytes were passed over, where
        // the damage began as the index counts the file's bytes: moved as
        // the frames read before it were, or where it stands. The bytes
        // inserted before those frames need not lie before this one: the
        // blocks of a swap move frames on and the frames behind them back.
        for (const int64_t before : {shift, int64_t{0}}) {
            const int64_t passed = int64_t{entry.offset} - (damaged - before);
            if (passed >= 0 && passed <= candidate - damaged) {
                shift = candidate - entry.offset;
                return true;
            }
        }
    }
    return !named;
}

std::optional<CFrameOrder::TimedFrame> CFileMdv::TimedFrameFrom(int64_t from, int64_t limit)
{
    // As the reading goes: the frame where the last one ended, else the
    // next one in its place behind the damage there.
    FrameHead head{};
    int64_t at = from;
    const HeadCheck check = at < limit ? ReadFrameHead(at, head) : HeadCheck::End;
    if (check == HeadCheck::End) return std::nullopt;
    if (check == HeadCheck::Damaged) {
        at = NextWholeFrame(at, limit, m_aheadShift);
        if (at < 0 || ReadFrameHead(at, head) != HeadCheck::Whole) return std::nullopt;
    }
    return CFrameOrder::TimedFrame{at, at + static_cast<int64_t>(kFrameHeadSize) + head.length, head.pts, {},
                                   StreamOf(head)};
}

std::span<const uint32_t> CFileMdv::EntriesAt(int64_t pts)
{
    const std::vector<IndexEntry>& index = Index();
    if (!m_entriesByPtsMade) {
        m_entriesByPtsMade = true;
        m_entriesByPts.resize(index.size());
        std::iota(m_entriesByPts.begin(), m_entriesByPts.end(), 0u);
        std::stable_sort(m_entriesByPts.begin(), m_entriesByPts.end(),
                         [&](uint32_t a, uint32_t b) { return index[a].pts < index[b].pts; });
    }
    const auto low = std::partition_point(m_entriesByPts.begin(), m_entriesByPts.end(),
                                          [&](uint32_t i) { return index[i].pts < pts; });
    const auto high = std::partition_point(low, m_entriesByPts.end(), [&](uint32_t i) { return index[i].pts == pts; });
    return {low, high};
}

void CFileMdv::MoveTo(int64_t offset)
{
    m_position = offset;
    m_shift = 0;
    m_order.Restart();
}

void CFileMdv::SeekToEntry(const IndexEntry& entry)
{
    MoveTo(entry.offset);
    const auto named = [&](const FrameHead& head) {
        return head.channel == entry.channel && head.pts == entry.pts && head.type == entry.type;
    };
    // The head alone: what is read next may be the information frames only.
    FrameHead head{};
    m_directReads = true;
    const bool there = ReadFrameHead(entry.offset, head) == HeadCheck::Whole && named(head);
    m_directReads = false;
    if (there) return;
    // Bytes inserted before the frame moved it behind its entry's place,
    // with the frames before it: the first frame in its place from there
    // is it. Else the reading meets the damage there.
    const int64_t moved = ScanForFrame(entry.offset + 1, entry.offset, m_fileSize, m_shift);
    if (moved >= 0 && ReadFrameHead(moved, head) == HeadCheck::Whole && named(head)) {
        m_position = moved;
    } else {
        m_shift = 0;
    }
}

void CFileMdv::SkipFrame(const FrameHead& head)
{
    m_position += static_cast<int64_t>(kFrameHeadSize) + head.length;
    if (head.type == REC_FRAME_KEY_VIDEO) ++m_currentIndex;
}

bool CFileMdv::LoadFrame(const FrameHead& head)
{
    if (!m_frameBuffer) m_frameBuffer = std::make_unique_for_overwrite<uint8_t[]>(kFrameBufferSize);
    if (!ReadFrameBytes(m_position + static_cast<int64_t>(kFrameHeadSize), m_frameBuffer.get(),
                        head.length)) {
        return false;
    }
    SkipFrame(head);
    return true;
}

bool CFileMdv::FirstVideoPts(int64_t& pts)
{
    FrameHead head{};
    while (NextFrameHead(head)) {
        if (head.type == REC_FRAME_KEY_VIDEO || head.type == REC_FRAME_VIDEO) {
            pts = head.pts;
            return true;
        }
        SkipFrame(head);
    }
    return false;
}

void CFileMdv::Deliver(const FrameHead& head, _tagFrameInfo* frame)
{
    frame->pts = head.pts;
    if (head.type == REC_FRAME_INFO) {
        frame->data = m_infoBuffer;
        frame->length = ConvertInfoFrame(head.length);
    } else {
        frame->data = m_frameBuffer.get();
        frame->length = head.length;
    }
    frame->type = head.type;
}

bool CFileMdv::IsDelivered(const FrameHead& head) const
{
    if (head.type == REC_FRAME_INFO) return true;
    const bool soundOfFour =
        g_channelFourSound && m_channel == 4 && head.type == REC_FRAME_AUDIO && head.channel == 0;
    return head.channel == m_channel || soundOfFour;
}

bool CFileMdv::IsOwnKeyFrame(const FrameHead& head) const
{
    return head.type == REC_FRAME_KEY_VIDEO && head.channel == m_channel;
}

int CFileMdv::DeliverNext(_tagFrameInfo* frame, bool (CFileMdv::*wanted)(const FrameHead&) const)
{
    if (m_fd < 0) return 1;
    FrameHead head{};
    while (NextFrameHead(head)) {
        if (!(this->*wanted)(head)) {
            SkipFrame(head);
            continue;
        }
        if (!LoadFrame(head)) return 1;
        Deliver(head, frame);
        return 0;
    }
    return 1;
}

bool CFileMdv::DeliverIndexedInfo(_tagFrameInfo* frame)
{
    // The read position is the offset of an entry when the index lists the
    // frame there.
    size_t low = 0;
    size_t high = Index().size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (Index()[middle].offset < m_position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == Index().size() || Index()[low].offset != m_position) return false;
    // The entries up to the next information frame must lie in the file, in
    // file order, and that frame's head must agree; anything else is damage
    // that the ordinary read deals with.
    int64_t last = -1; // the offset of the last entry passed
    bool lastIsKey = false;
    int keyFrames = 0; // passed, counting the last
    size_t at = low;
    for (; at < Index().size(); ++at) {
        const IndexEntry& entry = Index()[at];
        if (!UsableEntry(entry) || entry.offset <= last) break;
        if (entry.type == REC_FRAME_INFO) {
            FrameHead head{};
            if (ReadFrameHead(entry.offset, head) != HeadCheck::Whole || head.type != REC_FRAME_INFO) break;
            const int64_t from = m_position;
            MoveTo(entry.offset);
            if (!LoadFrame(head)) {
                MoveTo(from);
                break;
            }
            m_currentIndex += keyFrames;
            Deliver(head, frame);
            return true;
        }
        last = entry.offset;
        lastIsKey = entry.type == REC_FRAME_KEY_VIDEO;
        if (lastIsKey) ++keyFrames;
    }
    // None up to the index's end or its damage: the ordinary read goes on
    // behind the last frame the index lists, or from the last one it still
    // vouches for, so no later read walks these entries again.
    if (last < 0) return false;
    FrameHead head{};
    if (at == Index().size() && ReadFrameHead(last, head) == HeadCheck::Whole) {
        MoveTo(last + static_cast<int64_t>(kFrameHeadSize) + head.length);
        m_currentIndex += keyFrames;
        return false;
    }
    // The ordinary read counts the last one itself.
    MoveTo(last);
    m_currentIndex += keyFrames - (lastIsKey ? 1 : 0);
    return false;
}

int CFileMdv::ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame)
{
    CAutoLock lock(&m_lock);
    if (m_fd >= 0 && infoFrame != nullptr && static_cast<uint32_t>(infoFrame->type) == REQ_READ_INFO_FRAME) {
        // The frames between are not read, and the one frame read is not
        // worth a window of the file.
        m_directReads = true;
        const bool delivered = DeliverIndexedInfo(frame);
        m_directReads = false;
        if (delivered) return 0;
    }
    return DeliverNext(frame, &CFileMdv::IsDelivered);
}

int CFileMdv::SeekBegin()
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    // The channel's own first key frame when it lies before the lead's in
    // the file (their time stamps may be equal): its first group of
    // pictures is not passed over. Seeks by time keep to the lead.
    const IndexEntry* key = FirstKeyFrame(m_leadChannel);
    if (m_channel >= 0 && m_channel < kMaxGroupChannels) {
        const IndexEntry* own = FirstKeyFrame(m_channel);
        if (own != nullptr && (key == nullptr || own->offset < key->offset)) key = own;
    }
    if (key == nullptr) {
        // Without an indexed key frame the frames are still there to read.
        DebugTrace("s->cur_idx >= s->total_idx");
        MoveTo(kFrameAreaOffset);
        m_currentIndex = 0;
        return 0;
    }
    SeekToEntry(*key);
    m_currentIndex = static_cast<int>(key - Index().data());
    return 0;
}

int CFileMdv::SeekIFrame(int64_t pts, int)
{
    CAutoLock lock(&m_lock);
    if (m_fd < 0) return 1;
    DebugTrace("seek pts=%lld", static_cast<long long>(pts));
    // The last entry at or before the target; the index is in time order
    // (on a damaged one the search still ends).
    size_t low = 0;
    size_t high = Index().size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (Index()[middle].pts <= pts) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    DebugTrace("s->total_idx=%d, s->cur_idx=%d", static_cast<int>(Index().size()), static_cast<int>(low) - 1);
    for (size_t i = low; i-- > 0;) {
        const IndexEntry& entry = Index()[i];
        if (entry.type == REC_FRAME_KEY_VIDEO && entry.channel == m_leadChannel && entry.pts <= pts &&
            UsableEntry(entry)) {
            SeekToEntry(entry);
            m_currentIndex = static_cast<int>(i);
            return 0;
        }
    }
    DebugTrace("s->cur_idx < 0");
    return 0;
}

int CFileMdv::BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*)
{
    CAutoLock lock(&m_lock);
    return DeliverNext(frame, &CFileMdv::IsOwnKeyFrame);
}

int CFileMdv::ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*)
{
    return 1;
}

uint32_t CFileMdv::ConvertInfoFrame(uint32_t length)
{
    const uint8_t* data = m_frameBuffer.get();
    uint8_t* out = m_infoBuffer;
    std::memset(out, 0, sizeof(_tagInfoFrame) + sizeof(_tagGpsInfo) + sizeof(_tagGSensorInfo));
    uint16_t flags = 0;
    size_t used = sizeof(_tagInfoFrame);
    // Each reading must lie inside the frame; one that does not is left out.
    if (length >= 4) {
        const uint16_t present = Le16(data);
        const size_t offset = Le16(data + 2);
        const uint8_t* reading = data + offset;
        if ((present & kInfoGps) != 0 && offset + kGpsReadingSize <= length) {
            _tagGpsInfo gps{};
            if (reading[0] == 'A') {
                ReadRecorderFix(reading, gps);
                gps.course = static_cast<int16_t>(Le16(reading + 16) / 100);
            }
            gps.speedUnit = static_cast<int8_t>(reading[1]) + 1;
            gps.speed = LeI16(reading + 2);
            std::memcpy(out + used, &gps, sizeof gps);
            used += sizeof gps;
            flags |= INFO_FLAG_GPS;
        }
        if ((present & kInfoGSensor) != 0 && offset + kGSensorReadingSize <= length) {
            _tagGSensorInfo sensor{};
            sensor.x = LeI16(reading);
            sensor.y = LeI16(reading + 2);
            sensor.z = static_cast<int16_t>(-LeI16(reading + 4));
            sensor.unit = 100;
            std::memcpy(out + used, &sensor, sizeof sensor);
            used += sizeof sensor;
            flags |= INFO_FLAG_GSENSOR;
        }
    }
    // The head's length stays 0, as this format's readers have always left it.
    out[0] = static_cast<uint8_t>(flags);
    out[1] = static_cast<uint8_t>(flags >> 8);
    return static_cast<uint32_t>(used);
}
