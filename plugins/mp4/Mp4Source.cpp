#include "Mp4Source.h"

#include "ReadProblemReport.h"

#include "Mp4Boxes.h"
#include "NalUnits.h"
#include "PictureCounts.h"
#include "PictureOrder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <string>

namespace {

constexpr size_t kBoxHead = 8;
// Boxes that may open an MP4 file; anything else is no MP4 file.
constexpr const char* kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pdin", "uuid"};
// Boxes at most this deep are walked for the movie header.
constexpr int kMaxBoxesWalked = 4096;
// Top-level boxes walked: hours of one-second fragments, a few boxes each.
constexpr int kMaxTopLevelBoxes = 1 << 18;

// The boxes that lead from the file to the sample tables.
constexpr const char* kSampleTableParents[] = {"moov", "trak", "mdia", "minf", "stbl"};

// The bytes of a picture read for its order count: most pictures' first
// slice begins within the first read; a key frame's may follow long SEI.
constexpr size_t kPictureHeadBytes = 512;
constexpr size_t kPictureHeadMostBytes = 8192;
constexpr int kH264Slice = 1;
constexpr int kH264KeySlice = 5;

// A sample table's count, after its version and flags, and the bytes each
// of its entries takes.
struct CountedTable
{
    const char* type;
    uint64_t entryBytes;
};
constexpr CountedTable kCountedTables[] = {{"stts", 8}, {"ctts", 8}, {"stss", 4},
                                           {"stsc", 12}, {"stco", 4}, {"co64", 8}};

// The track a stream of the player's codecs gives, or none.
std::optional<CMp4Source::Codec> DecodedCodec(const AVStream* stream)
{
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        switch (p->codec_id) {
        case AV_CODEC_ID_H264:
            return CMp4Source::Codec::H264;
        case AV_CODEC_ID_HEVC:
            return CMp4Source::Codec::H265;
        case AV_CODEC_ID_MPEG4:
            return CMp4Source::Codec::Mpeg4;
        default:
            return std::nullopt;
        }
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && p->codec_id == AV_CODEC_ID_AAC) return CMp4Source::Codec::Aac;
    if (p->codec_type == AVMEDIA_TYPE_SUBTITLE && p->codec_id == AV_CODEC_ID_MOV_TEXT)
        return CMp4Source::Codec::Text;
    return std::nullopt;
}

// Boxes that may stand at a file's top level.
constexpr const char* kTopLevelBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pdin", "uuid", "moof",
                                          "mfra", "meta", "udta", "sidx", "styp", "prft", "emsg", "ssix"};
// How far behind the place the media data's size points the next box is
// looked for, when bytes were put into the media data.
constexpr int64_t kMaxInsertedBytes = int64_t{1} << 20;

bool IsTopLevelBox(const Mp4Box& box)
{
    return std::any_of(std::begin(kTopLevelBoxes), std::end(kTopLevelBoxes),
                       [&](const char* type) { return IsMp4Box(box, type); });
}

// The track kind of a stream, pictures and sound of any codec.
std::optional<CMp4Source::Track> KindOf(const AVStream* stream)
{
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // A cover picture is no video.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return std::nullopt;
        return CMp4Source::kVideo;
    case AVMEDIA_TYPE_AUDIO:
        return CMp4Source::kSound;
    case AVMEDIA_TYPE_SUBTITLE:
        return CMp4Source::kText;
    default:
        return std::nullopt;
    }
}

// A codec's name as users meet it ("MJPEG", "MP3"); a sample entry the
// demuxer does not know by its four characters.
std::string CodecName(const AVCodecParameters* p)
{
    if (p->codec_id == AV_CODEC_ID_NONE) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, p->codec_tag);
        return std::string("'") + tag + "'";
    }
    std::string name = avcodec_get_name(p->codec_id);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// The units of a picture's first bytes (4-byte lengths) behind start codes,
// up to its first slice, which may be cut where the bytes end; false when
// the bytes end before that slice begins.
bool LeadingUnitsWithStartCodes(std::span<const uint8_t> head, std::vector<uint8_t>& out)
{
    out.clear();
    for (size_t at = 0; head.size() - at > 4;) {
        const uint64_t length = ReadBigEndian(&head[at], 4);
        const size_t available = std::min<uint64_t>(length, head.size() - at - 4);
        const int type = head[at + 4] & 0x1F;
        out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
        out.insert(out.end(), head.begin() + static_cast<ptrdiff_t>(at + 4),
                   head.begin() + static_cast<ptrdiff_t>(at + 4 + available));
        if (type == kH264Slice || type == kH264KeySlice) return true;
        if (available < length) return false;
        at += 4 + available;
    }
    return false;
}

} // namespace

CMp4Source::~CMp4Source()
{
    avformat_close_input(&m_format);
}

std::unique_ptr<CMp4Source> CMp4Source::Open(const char* path, ReadReason* refusal)
{
    *refusal = {};
    if (path == nullptr) return nullptr;
    std::unique_ptr<CMp4Source> source(new CMp4Source);
    off_t size = 0;
    source->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!source->m_fd.IsOpen()) {
        ReportUnreadable(path, errno);
        return nullptr;
    }
    source->m_size = size;
    // A file that does not begin with an MP4 box is not handed to the demuxer.
    Mp4Box first;
    if (!ReadMp4Box(source->m_fd.Get(), 0, source->m_size, first) ||
        std::none_of(std::begin(kFirstBoxes), std::end(kFirstBoxes),
                     [&](const char* type) { return IsMp4Box(first, type); })) {
        return nullptr;
    }
    source->FindTopLevelBoxes();
    if (!source->SampleTablesFit(path, refusal)) return nullptr;
    source->m_io = std::make_unique<CDescriptorIo>(source->m_fd.Get(), size);
    source->HideInsertedBytes();
    source->HideSegmentIndexes();
    if (!source->OpenFormat()) {
        if (!source->ReadUnindexed(path, refusal)) return nullptr;
        source->OrderScannedPictures();
        source->FindShownSamples();
        return source;
    }
    source->FindTracks();
    if (!source->m_tracks[kVideo].present && !source->m_tracks[kSound].present) {
        const std::string& video = source->UndecodedVideo();
        const std::string& sound = source->UndecodedSound();
        if (!video.empty() && !sound.empty()) {
            *refusal = {ReasonCode::NothingDecoded, {}, video};
            refusal->secondDetail = sound;
        } else if (!video.empty()) {
            *refusal = {ReasonCode::VideoNotDecoded, {}, video};
        } else if (!sound.empty()) {
            *refusal = {ReasonCode::SoundNotDecoded, {}, sound};
        } else {
            *refusal = {ReasonCode::NoRecording};
        }
        return nullptr;
    }
    source->ReadTrackTimes();
    source->LocateInsertedBytes(path);
    source->DropMissingSamples(path);
    source->FindShownSamples();
    source->ReadCreationTime();
    return source;
}

bool CMp4Source::OpenFormat()
{
    if (m_io->Context() == nullptr) return false;
    m_format = avformat_alloc_context();
    if (m_format == nullptr) return false;
    m_format->pb = m_io->Context();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    // Every index entry a stored sample, as the file keeps them.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    const int opened = avformat_open_input(&m_format, "", av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        m_format = nullptr; // freed by the failed open
        return false;
    }
    return true;
}

void CMp4Source::FindTracks()
{
    int soundTracks = 0;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* stream = m_format->streams[i];
        const std::optional<Track> kind = KindOf(stream);
        if (kind == kSound) ++soundTracks;
        if (!kind || m_tracks[*kind].present) continue;
        const std::optional<Codec> codec = DecodedCodec(stream);
        if (!codec) {
            if (*kind != kText && m_undecoded[*kind].empty())
                m_undecoded[*kind] = CodecName(stream->codecpar);
            continue;
        }
        const AVCodecParameters* p = stream->codecpar;
        TrackInfo& info = m_tracks[*kind];
        info.present = true;
        info.codec = *codec;
        if (stream->time_base.num > 0 && stream->time_base.den > 0) {
            info.timeBaseNum = stream->time_base.num;
            info.timeBaseDen = stream->time_base.den;
        }
        info.samples = static_cast<uint32_t>(std::max(avformat_index_get_entries_count(stream), 0));
        info.duration = stream->duration > 0 ? stream->duration : 0;
        if (p->extradata != nullptr && p->extradata_size > 0)
            info.configuration.assign(p->extradata, p->extradata + p->extradata_size);
        m_streams[*kind] = stream;
    }
    // A kind the player decodes in some track names no other.
    for (int t = 0; t < kTrackCount; ++t) {
        if (m_tracks[t].present) m_undecoded[t].clear();
    }
    if (m_tracks[kSound].present) m_otherSoundTracks = soundTracks - 1;
}

void CMp4Source::ReadTrackTimes()
{
    for (int t = 0; t < kTrackCount; ++t) {
        TrackInfo& info = m_tracks[t];
        if (!info.present) continue;
        // The demuxer counts decode times from its own start (the first
        // sample's is 0 in the file); offsets and edits come from the file.
        const AVIndexEntry* first = avformat_index_get_entry(m_streams[t], 0);
        m_firstTime[t] = first != nullptr ? first->timestamp : 0;
        if (m_movie) m_times[t] = CMp4TrackTimes::Read(m_fd.Get(), m_size, *m_movie, m_streams[t]->id, info.samples);
        if (info.duration > 0)
            info.frameRate = static_cast<double>(info.samples) * static_cast<double>(info.timeBaseDen) /
                             (static_cast<double>(info.duration) * static_cast<double>(info.timeBaseNum));
        // The edits' end, else the media's.
        info.duration = m_times[t].End().value_or(info.duration - m_times[t].Start());
    }
}

void CMp4Source::FindShownSamples()
{
    for (int t = 0; t < kTrackCount; ++t) {
        const Track track = static_cast<Track>(t);
        TrackInfo& info = m_tracks[track];
        if (!info.present) continue;
        info.first = 0;
        Sample sample;
        // Nothing shown from the end of the edits on is needed: the
        // samples decoded after the last one shown before it go.
        if (m_times[track].End()) {
            while (info.samples > 0 && SampleAt(track, info.samples - 1, sample) && sample.shown >= info.duration)
                --info.samples;
        }
        if (track == kVideo) {
            m_keys.clear();
            info.lastShown.reset();
            for (uint32_t i = 0; i < info.samples; ++i) {
                if (!SampleAt(track, i, sample)) continue;
                if (sample.sync) m_keys.push_back(i);
                if ((!m_times[track].End() || sample.shown < info.duration) &&
                    (!info.lastShown || sample.shown > *info.lastShown))
                    info.lastShown = sample.shown;
            }
            // From the key frame of the first picture shown.
            info.first = KeyShownAt(0).value_or(0);
            m_keys.erase(m_keys.begin(), std::lower_bound(m_keys.begin(), m_keys.end(), info.first));
        } else {
            info.first = SampleToReadAt(track, 0);
        }
    }
}

void CMp4Source::OrderScannedPictures()
{
    m_scannedShown.clear();
    for (const CMediaDataScan::Picture& picture : m_scanned) m_scannedShown.push_back(picture.time);
    // The order counts of the pictures, from the first units of each: where
    // the first group of pictures is shown in its decode order, so is the
    // stream, and no more is read.
    CPictureCounts counts(false, m_tracks[kVideo].configuration);
    std::vector<CPictureOrder::Picture> pictures;
    std::vector<uint8_t> head, units;
    CPictureOrder order;
    bool learnt = false;
    for (const CMediaDataScan::Picture& picture : m_scanned) {
        if (!learnt && picture.key && !pictures.empty()) {
            order.Learn(pictures, 0);
            learnt = true;
            if (!order.Reorders()) return;
        }
        units.clear();
        for (const size_t bytes : {kPictureHeadBytes, kPictureHeadMostBytes}) {
            head.resize(std::min<size_t>(bytes, picture.size));
            if (!ReadFileExactly(m_fd.Get(), picture.offset, head.data(), head.size())) break;
            if (LeadingUnitsWithStartCodes(head, units)) break;
        }
        pictures.push_back({counts.Poc(units.data(), static_cast<int>(units.size())), picture.time, picture.key});
    }
    if (!learnt) order.Learn(pictures, 0);
    if (!order.Reorders()) return;
    const size_t ahead = order.LookAhead();
    for (size_t i = 0; i < pictures.size(); ++i) {
        const size_t end = std::min(pictures.size(), i + 1 + ahead);
        m_scannedShown[i] = order.Next(pictures[i], std::span(pictures).subspan(i + 1, end - i - 1));
    }
    // The first picture is shown at the start, as the edit list that the
    // lost index held would show it.
    const int64_t start = *std::min_element(m_scannedShown.begin(), m_scannedShown.end());
    for (int64_t& shown : m_scannedShown) shown -= start;
}

bool CMp4Source::SampleTablesFit(const char* path, ReadReason* refusal) const
{
    int walked = 0;
    // Of each sample table: the entries it counts and those it can hold.
    auto counts = [&](const Mp4Box& box, uint64_t& counted, uint64_t& held) {
        uint8_t head[12];
        const int64_t length = box.end - box.body;
        if (length < static_cast<int64_t>(sizeof head) || !ReadFileExactly(m_fd.Get(), box.body, head, sizeof head))
            return false;
        if (IsMp4Box(box, "stsz")) {
            // Its own size for each sample, or one size for all of them.
            const uint64_t shared = ReadBigEndian(head + 4, 4);
            counted = ReadBigEndian(head + 8, 4);
            held = shared != 0 ? static_cast<uint64_t>(m_size) : static_cast<uint64_t>(length - 12) / 4;
            return true;
        }
        if (IsMp4Box(box, "stz2")) {
            const uint64_t bits = head[7];
            counted = ReadBigEndian(head + 8, 4);
            held = bits != 0 ? static_cast<uint64_t>(length - 12) * 8 / bits : 0;
            return true;
        }
        for (const CountedTable& table : kCountedTables) {
            if (!IsMp4Box(box, table.type)) continue;
            counted = ReadBigEndian(head + 4, 4);
            held = static_cast<uint64_t>(length - 8) / table.entryBytes;
            return true;
        }
        return false;
    };
    auto fits = [&](auto& self, int64_t from, int64_t to) -> bool {
        Mp4Box box;
        for (int64_t at = from; walked++ < kMaxBoxesWalked && ReadMp4Box(m_fd.Get(), at, to, box);
             at = box.end) {
            if (std::any_of(std::begin(kSampleTableParents), std::end(kSampleTableParents),
                            [&](const char* type) { return IsMp4Box(box, type); })) {
                if (!self(self, box.body, box.end)) return false;
                continue;
            }
            uint64_t counted = 0;
            uint64_t held = 0;
            if (!counts(box, counted, held) || counted <= held) continue;
            ReadProblem problem;
            problem.kind = ReadProblemKind::Damaged;
            problem.path = path;
            problem.offset = at;
            problem.bytes = box.end - at;
            problem.reason = {ReasonCode::SampleTableOverrun,
                              {static_cast<int64_t>(std::min<uint64_t>(counted, INT64_MAX)),
                               static_cast<int64_t>(std::min<uint64_t>(held, INT64_MAX))},
                              box.type};
            ReportReadProblem(problem);
            *refusal = problem.reason;
            return false;
        }
        return true;
    };
    return !m_movie || fits(fits, m_movie->body, m_movie->end);
}

bool CMp4Source::ReadUnindexed(const char* path, ReadReason* refusal)
{
    // Its index is there, and the demuxer could not read it.
    if (m_movie) {
        ReadProblem problem;
        problem.kind = ReadProblemKind::Damaged;
        problem.path = path;
        problem.offset = m_movie->body;
        problem.bytes = m_movie->end - m_movie->body;
        problem.reason = {ReasonCode::IndexDamaged};
        ReportReadProblem(problem);
        *refusal = problem.reason;
        return false;
    }
    // Writers put the movie box behind the media data when they close the
    // file: a recording that lost power has none, and its media data box
    // declares no size or runs past the file's end.
    Mp4Box box;
    int64_t at = 0, dataBegin = -1, dataEnd = 0;
    for (int walked = 0; walked < kMaxBoxesWalked && ReadMp4Box(m_fd.Get(), at, m_size, box); ++walked) {
        if (IsMp4Box(box, "mdat") && dataBegin < 0) {
            dataBegin = box.body;
            dataEnd = box.end;
        }
        at = box.end;
    }
    const bool wholeData = dataBegin >= 0;
    uint8_t head[16];
    int64_t missing = 0; // of the media data the box declares
    if (!wholeData && ReadFileExactly(m_fd.Get(), at, head, kBoxHead) &&
        std::memcmp(head + 4, "mdat", 4) == 0) {
        uint64_t declared = ReadBigEndian(head, 4);
        dataBegin = at + static_cast<int64_t>(kBoxHead);
        if (declared == 1 && ReadFileExactly(m_fd.Get(), at + 8, head + 8, 8)) {
            declared = ReadBigEndian(head + 8, 8);
            dataBegin += 8;
        }
        dataEnd = m_size;
        const uint64_t present = static_cast<uint64_t>(m_size - at);
        missing = declared > present ? static_cast<int64_t>(std::min<uint64_t>(declared - present, INT64_MAX)) : 0;
    }
    // Bytes behind whole media data that begin no box are the file's index,
    // damaged; else the file ends in its media data or its index: cut.
    const bool indexDamaged =
        wholeData && ReadFileExactly(m_fd.Get(), at, head, kBoxHead) && std::memcmp(head + 4, "moov", 4) != 0;
    CMediaDataScan::Result scan;
    if (dataBegin >= 0 && dataBegin <= dataEnd) scan = CMediaDataScan::Scan(m_fd.Get(), dataBegin, dataEnd);

    ReadProblem problem;
    problem.kind = ReadProblemKind::Damaged;
    problem.path = path;
    // No parameter sets: no decoder configuration is guessed. No timing: no
    // frame rate is assumed, as a made-up one would give the pictures false
    // times and the recording a false length.
    if (scan.pictures.empty() || scan.tickNum == 0) {
        problem.offset = m_size;
        problem.bytes = missing;
        problem.reason.code =
            scan.pictures.empty()
                ? (indexDamaged ? ReasonCode::DamagedIndexNoPictures : ReasonCode::NoIndexNoPictures)
                : (indexDamaged ? ReasonCode::DamagedIndexNoFrameRate : ReasonCode::NoIndexNoFrameRate);
        ReportReadProblem(problem);
        *refusal = problem.reason;
        return false;
    }
    TrackInfo& video = m_tracks[kVideo];
    video.present = true;
    video.timeBaseNum = scan.tickNum;
    video.timeBaseDen = scan.tickDen;
    video.duration = scan.duration;
    video.frameRate = static_cast<double>(scan.tickDen) / static_cast<double>(2 * scan.tickNum);
    video.samples = static_cast<uint32_t>(scan.pictures.size());
    video.configuration = std::move(scan.parameterSets);
    m_scanned = std::move(scan.pictures);
    // What lies behind the last whole picture is lost.
    problem.offset = scan.end;
    problem.bytes = m_size - scan.end;
    problem.reason = {indexDamaged ? ReasonCode::DamagedIndexPicturesRead : ReasonCode::NoIndexPicturesRead,
                      {static_cast<int64_t>(m_scanned.size()), ToMs(kVideo, video.duration),
                       static_cast<int64_t>(scan.passedOver)}};
    ReportReadProblem(problem);
    return true;
}

void CMp4Source::DropMissingSamples(const char* path)
{
    int64_t missingEnd = 0;   // of the last missing sample's bytes
    int64_t keptMs = INT64_MAX; // where the shortest cut track now ends
    int64_t fullMs = 0;
    for (int t = 0; t < kTrackCount; ++t) {
        const Track track = static_cast<Track>(t);
        TrackInfo& info = m_tracks[track];
        if (!info.present) continue;
        // The samples are stored in time order: the first whose bytes lie
        // beyond the file's end starts what was cut off.
        uint32_t kept = info.samples;
        int64_t keptEnd = 0; // where what the samples before the cut show ends
        Sample previous;
        for (uint32_t i = 0; i < info.samples; ++i) {
            Sample sample;
            if (!SampleAt(track, i, sample)) break;
            // Each sample lasts until the next is decoded; a picture stored
            // ahead of B pictures is shown after the first one cut off.
            // (Wild times of a damaged index stay wild, never overflow.)
            if (i > 0 && kept == info.samples)
                keptEnd = std::max(keptEnd, static_cast<int64_t>(static_cast<uint64_t>(previous.shown) +
                                                                 static_cast<uint64_t>(sample.time) -
                                                                 static_cast<uint64_t>(previous.time)));
            previous = sample;
            // Samples lost to bytes put into the media data were reported with them.
            if (sample.offset == kLost ||
                (sample.offset >= 0 && sample.offset <= m_size && sample.size <= m_size - sample.offset))
                continue;
            if (kept == info.samples) kept = i;
            missingEnd = std::max(missingEnd, sample.offset + static_cast<int64_t>(sample.size));
        }
        if (kept == info.samples) continue;
        fullMs = std::max(fullMs, ToMs(track, info.duration));
        info.samples = kept;
        info.duration = std::max<int64_t>(std::min(keptEnd, info.duration), 0);
        keptMs = std::min(keptMs, ToMs(track, info.duration));
    }
    if (missingEnd <= m_size) return;
    // One account of the cut for the whole file, not one for every sample.
    ReadProblem problem;
    problem.kind = ReadProblemKind::Damaged;
    problem.path = path;
    problem.offset = m_size;
    problem.bytes = missingEnd - m_size;
    problem.reason = {ReasonCode::CutShort, {keptMs, fullMs}};
    ReportReadProblem(problem);
}

void CMp4Source::ReadCreationTime()
{
    // The movie box's mvhd: version, three flag bytes, then the creation
    // time in 4 bytes (version 0) or 8 (version 1).
    if (!m_movie) return;
    Mp4Box child;
    int walked = 0;
    for (int64_t in = m_movie->body; walked++ < kMaxBoxesWalked && ReadMp4Box(m_fd.Get(), in, m_movie->end, child);
         in = child.end) {
        if (!IsMp4Box(child, "mvhd")) continue;
        uint8_t head[12];
        if (child.end - child.body < 12 || !ReadFileExactly(m_fd.Get(), child.body, head, sizeof head)) return;
        m_creationTime = head[0] == 1 ? ReadBigEndian(head + 4, 8) : ReadBigEndian(head + 4, 4);
        return;
    }
}

void CMp4Source::FindTopLevelBoxes()
{
    Mp4Box box;
    int64_t at = 0;
    int64_t mediaAt = -1; // the head of the box walked last, when it is the media data
    for (int walked = 0; walked < kMaxTopLevelBoxes && at < m_size; ++walked) {
        if (ReadMp4Box(m_fd.Get(), at, m_size, box) && IsTopLevelBox(box)) {
            if (IsMp4Box(box, "moov") && !m_movie) m_movie = box;
            if (IsMp4Box(box, "sidx")) m_segmentIndexes.push_back(at);
            mediaAt = IsMp4Box(box, "mdat") ? at : -1;
            at = box.end;
            continue;
        }
        // Where the media data's size points lies no box: bytes were put
        // into the media data. The box behind them is looked for within
        // reach; without one they run to the file's end.
        if (mediaAt < 0 || m_inserted > 0) return;
        const std::optional<int64_t> behind = BoxBehind(at);
        m_mediaAt = mediaAt;
        m_insertedAt = at;
        m_inserted = behind.value_or(m_size) - at;
        if (!behind) return;
        at = *behind;
    }
}

std::optional<int64_t> CMp4Source::BoxBehind(int64_t from) const
{
    std::vector<uint8_t> window(static_cast<size_t>(std::min<int64_t>(m_size - from, kMaxInsertedBytes + 8)));
    if (window.size() < 8 || !ReadFileExactly(m_fd.Get(), from, window.data(), window.size())) return std::nullopt;
    // Boxes read for all the places tried together: bytes full of box names
    // cannot make the search read without end.
    int walked = 0;
    for (size_t p = 1; p + 8 <= window.size() && walked < kMaxBoxesWalked; ++p) {
        Mp4Box box;
        std::memcpy(box.type, &window[p + 4], 4);
        if (!IsTopLevelBox(box)) continue;
        // The boxes from there on reach the file's end exactly.
        int64_t at = from + static_cast<int64_t>(p);
        bool whole = false;
        while (walked++ < kMaxBoxesWalked && ReadMp4Box(m_fd.Get(), at, m_size, box) && IsTopLevelBox(box)) {
            if (box.end == m_size) {
                whole = true;
                break;
            }
            at = box.end;
        }
        if (whole) return from + static_cast<int64_t>(p);
    }
    return std::nullopt;
}

void CMp4Source::HideInsertedBytes()
{
    if (m_inserted <= 0 || m_insertedAt + m_inserted >= m_size) return;
    // The media data's size made to reach the box behind the bytes.
    uint8_t head[16];
    if (!ReadFileExactly(m_fd.Get(), m_mediaAt, head, 8)) return;
    const uint64_t size = static_cast<uint64_t>(m_insertedAt + m_inserted - m_mediaAt);
    const bool large = ReadBigEndian(head, 4) == 1;
    if (!large && size > UINT32_MAX) return;
    const size_t bytes = large ? 8 : 4;
    std::vector<uint8_t> field(bytes);
    for (size_t i = 0; i < bytes; ++i) field[i] = static_cast<uint8_t>(size >> (8 * (bytes - 1 - i)));
    m_io->Overlay(large ? m_mediaAt + 8 : m_mediaAt, std::move(field));
}

void CMp4Source::HideSegmentIndexes()
{
    // Behind a segment index that covers the rest of the file the demuxer
    // reads the fragments only as it plays them; this reader takes every
    // sample from its tables at the open, so the indexes read as free space.
    for (const int64_t at : m_segmentIndexes)
        m_io->Overlay(at + 4, {'f', 'r', 'e', 'e'});
}

bool CMp4Source::WholeVideoSampleAt(uint32_t index, int64_t shift, int lengthSize) const
{
    const AVIndexEntry* entry = avformat_index_get_entry(m_streams[kVideo], static_cast<int>(index));
    std::vector<uint8_t> bytes;
    if (entry == nullptr || !Read({entry->pos + shift, static_cast<uint32_t>(entry->size), 0, 0, false}, bytes))
        return false;
    if (m_tracks[kVideo].codec == Codec::Mpeg4) return bytes.size() >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
    std::vector<LengthPrefixedUnit> units;
    return SplitLengthPrefixed(bytes, lengthSize, units) &&
           std::all_of(units.begin(), units.end(),
                       [](const LengthPrefixedUnit& unit) { return !unit.unit.empty() && (unit.unit[0] & 0x80) == 0; });
}

void CMp4Source::LocateInsertedBytes(const char* path)
{
    if (m_inserted <= 0) return;
    ReadProblem problem;
    problem.kind = ReadProblemKind::Damaged;
    problem.path = path;
    problem.offset = m_insertedAt;
    problem.bytes = m_inserted;
    // The samples are stored in the order of their offsets: those before the
    // bytes read whole where the index puts them, those behind them as far
    // on as the bytes are long. The first picture that does not tells where
    // the bytes end; they begin behind the start of the picture before it
    // (whose units may hold them and still fill it), and the samples from
    // there may lie on either side of them, and are lost.
    const TrackInfo& video = m_tracks[kVideo];
    const uint32_t pictures = video.present ? video.samples : 0;
    const auto sets = ReadHeaderParameterSets(video.configuration, video.codec == Codec::H265);
    const int lengthSize = sets ? sets->lengthSize : 4;
    uint32_t low = 0, high = pictures;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (WholeVideoSampleAt(middle, 0, lengthSize)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < pictures && WholeVideoSampleAt(low, m_inserted, lengthSize)) {
        const AVIndexEntry* first = avformat_index_get_entry(m_streams[kVideo], static_cast<int>(low));
        const AVIndexEntry* before = low > 0 ? avformat_index_get_entry(m_streams[kVideo], static_cast<int>(low - 1)) : nullptr;
        m_shiftedFrom = first->pos;
        m_lostFrom = before != nullptr ? before->pos : m_mediaAt;
        problem.offset = m_lostFrom;
        problem.bytes = m_shiftedFrom + m_inserted - m_lostFrom;
    }
    ReportReadProblem(problem);
}

int64_t CMp4Source::ToMs(Track track, int64_t time) const
{
    const TrackInfo& info = m_tracks[track];
    return av_rescale_rnd(time, info.timeBaseNum * 1000, info.timeBaseDen, AV_ROUND_DOWN);
}

int64_t CMp4Source::ToUs(Track track, int64_t time) const
{
    const TrackInfo& info = m_tracks[track];
    return av_rescale_rnd(time, info.timeBaseNum * 1000000, info.timeBaseDen, AV_ROUND_DOWN);
}

int64_t CMp4Source::FromUs(Track track, int64_t us) const
{
    const TrackInfo& info = m_tracks[track];
    return av_rescale_rnd(us, info.timeBaseDen, info.timeBaseNum * 1000000, AV_ROUND_UP);
}

bool CMp4Source::SampleAt(Track track, uint32_t index, Sample& sample) const
{
    if (!m_tracks[track].present || index >= m_tracks[track].samples) return false;
    if (m_format == nullptr) {
        const CMediaDataScan::Picture& picture = m_scanned[index];
        sample = {picture.offset, picture.size, picture.time, m_scannedShown[index], picture.key};
        return true;
    }
    const AVIndexEntry* entry = avformat_index_get_entry(m_streams[track], static_cast<int>(index));
    if (entry == nullptr) return false;
    // Behind bytes put into the media data, samples lie that much further;
    // those that may lie on either side of them are lost (-1).
    sample.offset = entry->pos >= m_shiftedFrom ? entry->pos + m_inserted : entry->pos >= m_lostFrom ? kLost : entry->pos;
    sample.size = static_cast<uint32_t>(entry->size);
    // The index's times are not damage-checked: a wild one stays a wild time, never an overflow.
    const CMp4TrackTimes& times = m_times[track];
    sample.time = static_cast<int64_t>(static_cast<uint64_t>(entry->timestamp) -
                                       static_cast<uint64_t>(m_firstTime[track]) -
                                       static_cast<uint64_t>(times.Start()));
    sample.shown =
        static_cast<int64_t>(static_cast<uint64_t>(sample.time) + static_cast<uint64_t>(times.Offset(index)));
    sample.sync = (entry->flags & AVINDEX_KEYFRAME) != 0;
    return true;
}

bool CMp4Source::Read(const Sample& sample, std::vector<uint8_t>& out) const
{
    if (sample.offset < 0 || sample.offset > m_size || sample.size > m_size - sample.offset) return false;
    out.resize(sample.size);
    return ReadFileExactly(m_fd.Get(), sample.offset, out.data(), sample.size);
}

std::optional<uint32_t> CMp4Source::KeyShownAt(int64_t time) const
{
    if (m_keys.empty()) return std::nullopt;
    // Key frames are shown in the order they are decoded.
    const auto after = std::upper_bound(m_keys.begin(), m_keys.end(), time, [this](int64_t t, uint32_t key) {
        Sample sample;
        return SampleAt(kVideo, key, sample) && t < sample.shown;
    });
    return after == m_keys.begin() ? m_keys.front() : *std::prev(after);
}

uint32_t CMp4Source::SampleToReadAt(Track track, int64_t time) const
{
    const TrackInfo& info = m_tracks[track];
    // The last sample from the first that is shown at or before the time.
    uint32_t low = info.first, high = std::max(info.samples, info.first);
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        Sample sample;
        if (SampleAt(track, middle, sample) && sample.shown <= time) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // An AAC frame decodes whole only after the frame before it, which the
    // decoder overlaps with it: it is read too (FAAD2 gives it no sound, an
    // edit list shows none of it).
    return track == kSound && low > info.first ? low - 1 : low;
}
