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

// The flag of a fragment's track header ('tfhd') that it holds a base data offset.
constexpr uint8_t kBaseDataOffsetPresent = 0x01;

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

// Times of a damaged index stay wild, never overflow.
int64_t Wrapped(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Less(int64_t a, int64_t b)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Positions an edit list may deliver, for each stored sample.
constexpr uint64_t kMostPassesOverEdits = 4;
// How far before where they would lie pictures are put that an edit between
// others needs and does not show, beyond the track's length: more than any
// picture is shown after the edit's end.
constexpr int64_t kHiddenMarginUs = 10000000;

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
    source->RepairMovedFragments();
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
        if (!m_tracks[t].present) continue;
        // The demuxer counts decode times from its own start; offsets, edits
        // and the fragments' decode times come from the file.
        const AVIndexEntry* first = avformat_index_get_entry(m_streams[t], 0);
        m_firstTime[t] = first != nullptr ? first->timestamp : 0;
        if (m_movie) m_times[t] = CMp4TrackTimes::Read(m_fd.Get(), m_size, *m_movie, m_streams[t]->id, m_tracks[t].samples);
    }
    FindTimelineStart();
    for (int t = 0; t < kTrackCount; ++t) {
        TrackInfo& info = m_tracks[t];
        if (!info.present) continue;
        const CMp4TrackTimes& times = m_times[t];
        // The demuxer's duration is where the track ends on its clock: for a
        // track in fragments that starts where its first one does.
        const int64_t span = times.InFragments() ? Less(info.duration, m_firstTime[t]) : info.duration;
        if (span > 0)
            info.frameRate = static_cast<double>(info.samples) * static_cast<double>(info.timeBaseDen) /
                             (static_cast<double>(span) * static_cast<double>(info.timeBaseNum));
        const int64_t mediaEnd = times.InFragments() ? Wrapped(span, times.FirstDecodeTime()) : info.duration;
        m_mediaEnd[t] = mediaEnd;
        // The last edit's end, else the media's.
        const CMp4TrackTimes::Edit& last = times.Edits().back();
        const int64_t end = last.length ? Wrapped(last.at, *last.length) : Wrapped(last.at, Less(mediaEnd, last.media));
        info.duration = std::max<int64_t>(end, 0);
    }
}

void CMp4Source::FindTimelineStart()
{
    // When each track's first sample is decoded on the timeline.
    int64_t earliestUs = INT64_MAX;
    for (int t = 0; t < kTrackCount; ++t) {
        if (!m_tracks[t].present) continue;
        const CMp4TrackTimes& times = m_times[t];
        if (!times.InFragments()) return;
        const CMp4TrackTimes::Edit& first = times.Edits().front();
        const int64_t time = Wrapped(first.at, Less(times.FirstDecodeTime(), first.media));
        earliestUs = std::min(earliestUs, ToUs(static_cast<Track>(t), time));
    }
    if (earliestUs != INT64_MAX && earliestUs > 0) m_originUs = earliestUs;
}

int64_t CMp4Source::DecodeTime(Track track, uint32_t index) const
{
    if (m_format == nullptr) return m_scanned[index].time;
    const AVIndexEntry* entry = avformat_index_get_entry(m_streams[track], static_cast<int>(index));
    if (entry == nullptr) return 0;
    const CMp4TrackTimes& times = m_times[track];
    return Wrapped(Less(entry->timestamp, m_firstTime[track]), times.InFragments() ? times.FirstDecodeTime() : 0);
}

uint32_t CMp4Source::StoredSamples(Track track) const
{
    if (m_format == nullptr) return static_cast<uint32_t>(m_scanned.size());
    return static_cast<uint32_t>(std::max(avformat_index_get_entries_count(m_streams[track]), 0));
}

uint32_t CMp4Source::FirstDecodedFrom(Track track, int64_t time) const
{
    uint32_t low = 0, high = m_tracks[track].samples;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (DecodeTime(track, middle) < time) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void CMp4Source::FindShownSamples()
{
    for (int t = 0; t < kTrackCount; ++t) {
        const Track track = static_cast<Track>(t);
        TrackInfo& info = m_tracks[track];
        std::vector<Run>& runs = m_runs[track];
        runs.clear();
        info.positions = 0;
        if (!info.present || info.samples == 0) continue;
        const std::vector<CMp4TrackTimes::Edit>& edits = m_times[track].Edits();
        // The sync samples, and how far the pictures are shown from when
        // they are decoded, which bounds where an edit's pictures are found.
        std::vector<uint32_t> syncs;
        int64_t earliest = 0, latest = 0;
        Sample sample;
        if (track == kVideo) {
            for (uint32_t i = 0; i < info.samples; ++i) {
                if (!IndexedSample(track, i, 0, sample)) continue;
                if (sample.sync) syncs.push_back(i);
                earliest = std::min(earliest, Less(sample.shown, sample.time));
                latest = std::max(latest, Less(sample.shown, sample.time));
            }
        }
        // An edit list that shows the media over and over is damage: it
        // costs no more than a few passes.
        const uint64_t mostPositions = uint64_t{info.samples} * kMostPassesOverEdits + kMostPassesOverEdits;
        uint64_t positions = 0;
        if (track == kVideo) info.lastShown.reset();
        for (size_t e = 0; e < edits.size() && positions < mostPositions; ++e) {
            const CMp4TrackTimes::Edit& edit = edits[e];
            const auto endsBefore = [&](int64_t time) { return edit.length && Less(time, edit.media) >= *edit.length; };
            // The samples decoded after the edit's end show nothing in it.
            const uint32_t after =
                edit.length ? FirstDecodedFrom(track, Less(Wrapped(edit.media, *edit.length), earliest)) : info.samples;
            uint32_t first = 0, last = 0;
            if (track == kVideo) {
                // Of the pictures the edit shows, the first and last stored,
                // from the key frame the first needs.
                std::optional<uint32_t> shownFirst;
                for (uint32_t i = FirstDecodedFrom(track, Less(edit.media, latest)); i < after; ++i) {
                    if (!IndexedSample(track, i, e, sample) || !sample.visible) continue;
                    if (!shownFirst) shownFirst = i;
                    last = i;
                    if (info.lastShown && sample.shown <= *info.lastShown) continue;
                    info.lastShown = sample.shown;
                    // Without an end to the edits, the pictures end where the
                    // last one shown does: it lasts until the sample after
                    // it is decoded.
                    if (edit.length) continue;
                    const int64_t next = i + 1 < StoredSamples(track) ? DecodeTime(track, i + 1) : m_mediaEnd[track];
                    info.duration = std::max(info.duration, Wrapped(sample.shown, Less(next, DecodeTime(track, i))));
                }
                if (!shownFirst) continue;
                const auto key = std::upper_bound(syncs.begin(), syncs.end(), *shownFirst);
                first = key == syncs.begin() ? 0 : *std::prev(key);
            } else {
                // From the sample that lasts into the edit (of the first edit,
                // sound from the frame before it too, which the decoder
                // needs; of the others, from the first frame in the edit).
                first = FirstDecodedFrom(track, edit.media);
                if (first == info.samples || DecodeTime(track, first) > edit.media) {
                    if (first > 0 && (track == kText || e == 0)) --first;
                }
                if (track == kSound && e == 0 && first > 0) --first;
                const uint32_t end = edit.length ? FirstDecodedFrom(track, Wrapped(edit.media, *edit.length)) : info.samples;
                if (end == 0 || first >= end || endsBefore(DecodeTime(track, first))) continue;
                last = end - 1;
            }
            runs.push_back({first, last, e, static_cast<uint32_t>(positions)});
            positions += uint64_t{last} - first + 1;
        }
        info.positions = static_cast<uint32_t>(std::min<uint64_t>(positions, UINT32_MAX));
        if (track != kVideo) continue;
        // Pictures shown by none of the edits between others lie before 0.
        m_hiddenShift = Wrapped(info.duration, av_rescale_rnd(kHiddenMarginUs, info.timeBaseDen,
                                                              info.timeBaseNum * 1000000, AV_ROUND_UP));
        m_keys.clear();
        for (const Run& run : runs) {
            for (auto key = std::lower_bound(syncs.begin(), syncs.end(), run.first);
                 key != syncs.end() && *key <= run.last; ++key) {
                if (!IndexedSample(track, *key, run.edit, sample)) continue;
                // A key frame before the edit's start serves from there; one
                // after its end is there for the pictures before it only.
                if (!sample.visible && *key != run.first) continue;
                const int64_t from = sample.visible ? sample.shown : sample.editAt;
                if (!m_keys.empty() && from < m_keys.back().second) continue;
                m_keys.emplace_back(run.position + (*key - run.first), from);
            }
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
    m_mediaEnd[kVideo] = scan.duration;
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
            if (!IndexedSample(track, i, 0, sample)) break;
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
            if (IsMp4Box(box, "sidx")) m_segmentIndexes.push_back(box);
            if (IsMp4Box(box, "moof")) m_fragments.push_back(box);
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
    for (const Mp4Box& index : m_segmentIndexes)
        m_io->Overlay(index.at + 4, {'f', 'r', 'e', 'e'});
}

void CMp4Source::RepairMovedFragments()
{
    // The segment indexes in front of the first fragment were put there
    // after the fragments were written behind them; where every fragment's
    // base data offset is short by their size, the fragments were moved
    // without them (as FFmpeg's muxer moves them when it writes one index
    // for the whole file), and the data lies behind each fragment's own
    // place.
    if (m_fragments.empty()) return;
    int64_t moved = 0;
    for (const Mp4Box& index : m_segmentIndexes) {
        if (index.end <= m_fragments.front().at) moved += index.end - index.at;
    }
    if (moved == 0) return;
    std::vector<std::pair<int64_t, int64_t>> fields; // where a base data offset lies, and its fragment's place
    int walked = 0;
    for (const Mp4Box& fragment : m_fragments) {
        const int64_t place = fragment.at;
        Mp4Box traf, header;
        for (int64_t in = fragment.body; walked++ < kMaxTopLevelBoxes && ReadMp4Box(m_fd.Get(), in, fragment.end, traf);
             in = traf.end) {
            if (!IsMp4Box(traf, "traf") || !ReadMp4Box(m_fd.Get(), traf.body, traf.end, header) || !IsMp4Box(header, "tfhd"))
                continue;
            uint8_t head[16];
            if (header.end - header.body < 16 || !ReadFileExactly(m_fd.Get(), header.body, head, sizeof head) ||
                (head[3] & kBaseDataOffsetPresent) == 0)
                continue;
            if (static_cast<int64_t>(ReadBigEndian(head + 8, 8)) != place - moved) return;
            fields.emplace_back(header.body + 8, place);
        }
    }
    for (const auto& [at, place] : fields) {
        std::vector<uint8_t> field(8);
        for (size_t i = 0; i < field.size(); ++i) field[i] = static_cast<uint8_t>(static_cast<uint64_t>(place) >> (56 - 8 * i));
        m_io->Overlay(at, std::move(field));
    }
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
    const int64_t us = ToUs(track, time);
    return us / 1000 - (us % 1000 < 0 ? 1 : 0);
}

int64_t CMp4Source::ToUs(Track track, int64_t time) const
{
    const TrackInfo& info = m_tracks[track];
    return Less(av_rescale_rnd(time, info.timeBaseNum * 1000000, info.timeBaseDen, AV_ROUND_DOWN), m_originUs);
}

int64_t CMp4Source::FromUs(Track track, int64_t us) const
{
    const TrackInfo& info = m_tracks[track];
    return av_rescale_rnd(Wrapped(us, m_originUs), info.timeBaseDen, info.timeBaseNum * 1000000, AV_ROUND_UP);
}

bool CMp4Source::SampleAt(Track track, uint32_t position, Sample& sample) const
{
    const std::vector<Run>& runs = m_runs[track];
    const auto after = std::upper_bound(runs.begin(), runs.end(), position,
                                        [](uint32_t p, const Run& run) { return p < run.position; });
    if (after == runs.begin()) return false;
    const Run& run = *std::prev(after);
    const uint64_t index = uint64_t{run.first} + (position - run.position);
    return index <= run.last && IndexedSample(track, static_cast<uint32_t>(index), run.edit, sample);
}

bool CMp4Source::IndexedSample(Track track, uint32_t index, size_t edit, Sample& sample) const
{
    const TrackInfo& info = m_tracks[track];
    const std::vector<CMp4TrackTimes::Edit>& edits = m_times[track].Edits();
    if (!info.present || index >= info.samples || edit >= edits.size()) return false;
    // The index's times are not damage-checked: a wild one stays a wild time, never an overflow.
    const int64_t decoded = DecodeTime(track, index);
    int64_t composed = 0;
    if (m_format == nullptr) {
        const CMediaDataScan::Picture& picture = m_scanned[index];
        sample.offset = picture.offset;
        sample.size = picture.size;
        sample.sync = picture.key;
        composed = m_scannedShown[index];
    } else {
        const AVIndexEntry* entry = avformat_index_get_entry(m_streams[track], static_cast<int>(index));
        if (entry == nullptr) return false;
        // Behind bytes put into the media data, samples lie that much further;
        // those that may lie on either side of them are lost (-1).
        sample.offset = entry->pos >= m_shiftedFrom ? entry->pos + m_inserted : entry->pos >= m_lostFrom ? kLost : entry->pos;
        sample.size = static_cast<uint32_t>(entry->size);
        sample.sync = (entry->flags & AVINDEX_KEYFRAME) != 0;
        composed = Wrapped(decoded, m_times[track].Offset(index));
    }
    // The edit's media lies from its place on the timeline on.
    const CMp4TrackTimes::Edit& shows = edits[edit];
    const int64_t shift = Less(shows.at, shows.media);
    sample.time = Wrapped(decoded, shift);
    sample.shown = Wrapped(composed, shift);
    sample.editAt = shows.at;
    const bool before = composed < shows.media;
    sample.visible = !before && !(shows.length && Less(composed, shows.media) >= *shows.length);
    if (sample.visible) return true;
    if (track == kText) {
        // A reading that lasts into the edit is told at its start.
        sample.shown = std::max(sample.shown, sample.editAt);
    } else if (track == kVideo && !(before && edit == 0) && !(!before && edit + 1 == edits.size())) {
        sample.shown = std::min<int64_t>(Less(sample.shown, m_hiddenShift), -1);
    }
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
    const auto after = std::upper_bound(m_keys.begin(), m_keys.end(), time,
                                        [](int64_t t, const std::pair<uint32_t, int64_t>& key) { return t < key.second; });
    return after == m_keys.begin() ? m_keys.front().first : std::prev(after)->first;
}

uint32_t CMp4Source::SampleToReadAt(Track track, int64_t time) const
{
    // The last position from the first that is shown at or before the time.
    uint32_t low = 0, high = m_tracks[track].positions;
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
    return track == kSound && low > 0 ? low - 1 : low;
}
