#include "Mp4TrackTimes.h"

#include "Mp4Boxes.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

namespace {

// Boxes looked at inside the movie box before the walk gives up: a damaged
// file cannot make it wander through millions of tiny boxes.
constexpr int kMaxBoxesWalked = 4096;
// Boxes looked at in the fragments behind it: hours of one-second fragments.
constexpr int kMaxFragmentBoxesWalked = 1 << 18;
// Table entries read at a time.
constexpr size_t kEntriesPerRead = 512;
// Edit times beyond this (years at any time scale) are damage: not followed.
constexpr int64_t kMaxEditTime = int64_t{1} << 48;
// Decode times beyond this are damage, held to it.
constexpr uint64_t kMaxDecodeTime = uint64_t{1} << 56;

// The fields of a fragment's run box ('trun') and of each of its samples.
constexpr uint32_t kRunDataOffset = 0x1;
constexpr uint32_t kRunFirstSampleFlags = 0x4;
constexpr uint32_t kSampleFieldFlags[] = {0x100, 0x200, 0x400, 0x800}; // duration, size, flags, offset
constexpr uint32_t kSampleOffsetFlag = 0x800;

// A signed 32-bit field of a table entry.
int32_t Signed32(const uint8_t* bytes)
{
    return static_cast<int32_t>(static_cast<uint32_t>(ReadBigEndian(bytes, 4)));
}

} // namespace

namespace {

class BoxWalk
{
public:
    BoxWalk(int fd, int budget) : m_fd(fd), m_left(budget) {}

    // The box at `at` within [at, to), counted against the budget.
    bool Next(int64_t at, int64_t to, Mp4Box& box) { return m_left-- > 0 && ReadMp4Box(m_fd, at, to, box); }

    // The first child of `type` inside [from, to).
    bool Find(int64_t from, int64_t to, const char* type, Mp4Box& found)
    {
        Mp4Box box;
        for (int64_t at = from; Next(at, to, box); at = box.end) {
            if (IsMp4Box(box, type)) {
                found = box;
                return true;
            }
        }
        return false;
    }

    // The box at the end of the path of types, from inside [from, to).
    bool FindPath(int64_t from, int64_t to, std::initializer_list<const char*> path, Mp4Box& found)
    {
        for (const char* type : path) {
            if (!Find(from, to, type, found)) return false;
            from = found.body;
            to = found.end;
        }
        return true;
    }

    // The first `count` bytes of the box's contents.
    bool ReadHead(const Mp4Box& box, uint8_t* head, size_t count) const
    {
        return box.end - box.body >= static_cast<int64_t>(count) && ReadFileExactly(m_fd, box.body, head, count);
    }

private:
    int m_fd;
    int m_left;
};

// The 4-byte field of a full box behind its creation and modification
// times (4 or 8 bytes each by its version): the time scale of 'mvhd' and
// 'mdhd', the track id of 'tkhd'; 0 when the box is too short.
int64_t FieldAfterTimes(const BoxWalk& walk, const Mp4Box& box)
{
    uint8_t head[24];
    if (!walk.ReadHead(box, head, 4)) return 0;
    const size_t at = head[0] == 1 ? 20 : 12;
    if (!walk.ReadHead(box, head, at + 4)) return 0;
    return static_cast<int64_t>(ReadBigEndian(head + at, 4));
}

} // namespace

CMp4TrackTimes CMp4TrackTimes::Read(int fd, int64_t fileSize, const Mp4Box& movie, int64_t trackId,
                                    uint32_t samples)
{
    CMp4TrackTimes times;
    BoxWalk walk(fd, kMaxBoxesWalked);
    Mp4Box header;
    if (!walk.Find(movie.body, movie.end, "mvhd", header)) return times;
    const int64_t movieScale = FieldAfterTimes(walk, header);
    Mp4Box track;
    for (int64_t at = movie.body; walk.Next(at, movie.end, track); at = track.end) {
        Mp4Box found;
        if (!IsMp4Box(track, "trak") || !walk.Find(track.body, track.end, "tkhd", found) ||
            FieldAfterTimes(walk, found) != trackId)
            continue;
        Mp4Box media;
        const int64_t mediaScale =
            walk.FindPath(track.body, track.end, {"mdia", "mdhd"}, media) ? FieldAfterTimes(walk, media) : 0;
        // The samples of the movie box; those of fragments follow them.
        uint32_t inMovie = 0;
        uint8_t head[12];
        if (walk.FindPath(track.body, track.end, {"mdia", "minf", "stbl", "stsz"}, found) ||
            walk.FindPath(track.body, track.end, {"mdia", "minf", "stbl", "stz2"}, found)) {
            if (walk.ReadHead(found, head, sizeof head))
                inMovie = static_cast<uint32_t>(std::min<uint64_t>(ReadBigEndian(head + 8, 4), samples));
        }
        if (walk.FindPath(track.body, track.end, {"mdia", "minf", "stbl", "ctts"}, found))
            times.ReadCompositionOffsets(fd, found.body, found.end, inMovie);
        times.m_inFragments = inMovie == 0 && samples > 0;
        if (inMovie < samples && !times.ReadFragments(fd, movie.end, fileSize, trackId, inMovie, samples))
            times.m_runs.clear();
        if (walk.FindPath(track.body, track.end, {"edts", "elst"}, found))
            times.ReadEdits(fd, found.body, found.end, movieScale, mediaScale);
        break;
    }
    return times;
}

void CMp4TrackTimes::AddOffset(uint32_t sample, int32_t offset)
{
    const int32_t before = m_runs.empty() ? 0 : m_runs.back().offset;
    if (offset != before) m_runs.push_back({sample, offset});
}

void CMp4TrackTimes::ReadCompositionOffsets(int fd, int64_t body, int64_t end, uint32_t samples)
{
    constexpr int64_t kEntryBytes = 8;
    uint8_t head[8];
    if (end - body < static_cast<int64_t>(sizeof head) || !ReadFileExactly(fd, body, head, sizeof head))
        return;
    const uint64_t entries = std::min<uint64_t>(ReadBigEndian(head + 4, 4), (end - body - 8) / kEntryBytes);
    std::array<uint8_t, kEntriesPerRead * kEntryBytes> block;
    uint64_t first = 0;
    for (uint64_t done = 0; done < entries && first < samples;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(entries - done, kEntriesPerRead));
        if (!ReadFileExactly(fd, body + 8 + static_cast<int64_t>(done) * kEntryBytes, block.data(),
                             count * kEntryBytes))
            break;
        for (size_t i = 0; i < count && first < samples; ++i) {
            const uint64_t run = ReadBigEndian(&block[i * kEntryBytes], 4);
            if (run == 0) continue;
            // Signed in both versions, as writers of version 0 store negative ones too.
            AddOffset(static_cast<uint32_t>(first), Signed32(&block[i * kEntryBytes + 4]));
            first += run;
        }
        done += count;
    }
}

bool CMp4TrackTimes::ReadFragments(int fd, int64_t from, int64_t fileSize, int64_t trackId, uint32_t first,
                                   uint32_t samples)
{
    BoxWalk walk(fd, kMaxFragmentBoxesWalked);
    uint64_t next = first;
    Mp4Box fragment;
    for (int64_t at = from; walk.Next(at, fileSize, fragment); at = fragment.end) {
        if (!IsMp4Box(fragment, "moof")) continue;
        Mp4Box run, header;
        for (int64_t in = fragment.body; walk.Next(in, fragment.end, run); in = run.end) {
            if (!IsMp4Box(run, "traf") || !walk.Find(run.body, run.end, "tfhd", header)) continue;
            uint8_t head[12];
            if (!walk.ReadHead(header, head, 8) || ReadBigEndian(head + 4, 4) != static_cast<uint64_t>(trackId))
                continue;
            // The track's first fragment tells when its first sample is decoded.
            Mp4Box decodeTime;
            if (next == 0 && m_inFragments && walk.Find(run.body, run.end, "tfdt", decodeTime) &&
                walk.ReadHead(decodeTime, head, 4)) {
                const size_t bytes = head[0] == 1 ? 8 : 4;
                if (walk.ReadHead(decodeTime, head, 4 + bytes))
                    m_firstDecodeTime = static_cast<int64_t>(std::min<uint64_t>(ReadBigEndian(head + 4, bytes), kMaxDecodeTime));
            }
            Mp4Box trun;
            for (int64_t inTraf = run.body; walk.Next(inTraf, run.end, trun); inTraf = trun.end) {
                if (!IsMp4Box(trun, "trun") || !walk.ReadHead(trun, head, 8)) continue;
                const uint32_t flags = static_cast<uint32_t>(ReadBigEndian(head + 1, 3));
                const uint64_t count = ReadBigEndian(head + 4, 4);
                int64_t field = trun.body + 8 + ((flags & kRunDataOffset) != 0 ? 4 : 0) +
                                ((flags & kRunFirstSampleFlags) != 0 ? 4 : 0);
                int64_t sampleBytes = 0, offsetAt = 0;
                for (const uint32_t f : kSampleFieldFlags) {
                    if ((flags & f) == 0) continue;
                    if (f == kSampleOffsetFlag) offsetAt = sampleBytes;
                    sampleBytes += 4;
                }
                if (count > samples - next ||
                    (sampleBytes > 0 && static_cast<uint64_t>(trun.end - field) / sampleBytes < count))
                    return false;
                if ((flags & kSampleOffsetFlag) == 0) {
                    AddOffset(static_cast<uint32_t>(next), 0);
                    next += count;
                    continue;
                }
                // Each sample's fields, read a block at a time.
                std::array<uint8_t, kEntriesPerRead * 16> block;
                for (uint64_t done = 0; done < count;) {
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, kEntriesPerRead));
                    if (!ReadFileExactly(fd, field, block.data(), n * static_cast<size_t>(sampleBytes)))
                        return false;
                    for (size_t i = 0; i < n; ++i)
                        AddOffset(static_cast<uint32_t>(next++), Signed32(&block[i * sampleBytes + offsetAt]));
                    field += static_cast<int64_t>(n) * sampleBytes;
                    done += n;
                }
            }
        }
    }
    return next == samples;
}

void CMp4TrackTimes::ReadEdits(int fd, int64_t body, int64_t end, int64_t movieScale, int64_t mediaScale)
{
    uint8_t head[8];
    if (movieScale <= 0 || mediaScale <= 0 || end - body < static_cast<int64_t>(sizeof head) ||
        !ReadFileExactly(fd, body, head, sizeof head))
        return;
    const bool wide = head[0] == 1;
    const int64_t entryBytes = wide ? 20 : 12;
    const uint64_t entries = std::min<uint64_t>(ReadBigEndian(head + 4, 4), (end - body - 8) / entryBytes);
    // Movie units into the track's.
    const auto toMedia = [&](int64_t movieTime) {
        return static_cast<int64_t>(static_cast<__int128>(movieTime) * mediaScale / movieScale);
    };
    // Empty edits delay what follows them (those behind the last edit that
    // shows media end nothing); an edit that follows on where the one before
    // it ends in the media and on the timeline (rounding into the track's
    // units may leave a unit between them) shows more of the same stretch.
    std::vector<Edit> edits;
    int64_t timeline = 0; // movie units
    for (uint64_t i = 0; i < entries && i < kEntriesPerRead; ++i) {
        uint8_t entry[20];
        if (!ReadFileExactly(fd, body + 8 + static_cast<int64_t>(i) * entryBytes, entry,
                             static_cast<size_t>(entryBytes)))
            break;
        const uint64_t duration = ReadBigEndian(entry, wide ? 8 : 4);
        const int64_t mediaTime = wide ? static_cast<int64_t>(ReadBigEndian(entry + 8, 8)) : Signed32(entry + 4);
        if (duration > kMaxEditTime || timeline > kMaxEditTime) break;
        if (mediaTime == -1) {
            timeline += static_cast<int64_t>(duration);
            continue;
        }
        if (mediaTime < 0 || mediaTime > kMaxEditTime) break;
        const Edit edit{toMedia(timeline), mediaTime,
                        duration == 0 ? std::nullopt : std::optional<int64_t>(toMedia(static_cast<int64_t>(duration)))};
        Edit* last = edits.empty() ? nullptr : &edits.back();
        const int64_t slack = mediaScale / movieScale + 1;
        if (last != nullptr && last->length && std::abs(last->at + *last->length - edit.at) <= slack &&
            std::abs(last->media + *last->length - edit.media) <= slack) {
            last->length = edit.length ? std::optional<int64_t>(edit.at + *edit.length - last->at) : std::nullopt;
        } else {
            edits.push_back(edit);
        }
        // An edit of no length shows the media to its end: nothing follows.
        if (duration == 0) break;
        timeline += static_cast<int64_t>(duration);
    }
    if (!edits.empty()) m_edits = std::move(edits);
}

std::optional<int64_t> CMp4TrackTimes::End() const
{
    const Edit& last = m_edits.back();
    if (!last.length) return std::nullopt;
    return last.at + *last.length;
}

int64_t CMp4TrackTimes::Offset(uint32_t sample) const
{
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), sample,
                                        [](uint32_t index, const Run& run) { return index < run.first; });
    return after == m_runs.begin() ? 0 : std::prev(after)->offset;
}
