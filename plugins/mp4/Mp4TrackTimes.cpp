#include "Mp4TrackTimes.h"

#include "Mp4Boxes.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// Boxes looked at before the walk gives up: a damaged file cannot make it
// wander through millions of tiny boxes.
constexpr int kMaxBoxesWalked = 4096;
// Table entries read at a time.
constexpr size_t kEntriesPerRead = 512;
// Edit times beyond this (years at any time scale) are damage: not followed.
constexpr int64_t kMaxEditTime = int64_t{1} << 48;

class BoxWalk
{
public:
    explicit BoxWalk(int fd) : m_fd(fd) {}

    // The first child of `type` inside [from, to).
    bool Find(int64_t from, int64_t to, const char* type, Mp4Box& found)
    {
        Mp4Box box;
        for (int64_t at = from; m_walked++ < kMaxBoxesWalked && ReadMp4Box(m_fd, at, to, box); at = box.end) {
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
    bool ReadHead(const Mp4Box& box, uint8_t* head, size_t count)
    {
        return box.end - box.body >= static_cast<int64_t>(count) &&
               ReadFileExactly(m_fd, box.body, head, count);
    }

    int& Walked() { return m_walked; }

private:
    int m_fd;
    int m_walked = 0;
};

// The 4-byte field of a full box behind its creation and modification
// times (4 or 8 bytes each by its version): the time scale of 'mvhd' and
// 'mdhd', the track id of 'tkhd'; 0 when the box is too short.
int64_t FieldAfterTimes(BoxWalk& walk, const Mp4Box& box)
{
    uint8_t head[24];
    if (!walk.ReadHead(box, head, 4)) return 0;
    const size_t at = head[0] == 1 ? 20 : 12;
    if (!walk.ReadHead(box, head, at + 4)) return 0;
    return static_cast<int64_t>(ReadBigEndian(head + at, 4));
}

} // namespace

CMp4TrackTimes CMp4TrackTimes::Read(int fd, int64_t fileSize, int64_t trackId, uint32_t samples)
{
    CMp4TrackTimes times;
    BoxWalk walk(fd);
    Mp4Box movie, header;
    if (!walk.Find(0, fileSize, "moov", movie) || !walk.Find(movie.body, movie.end, "mvhd", header))
        return times;
    const int64_t movieScale = FieldAfterTimes(walk, header);
    Mp4Box track;
    for (int64_t at = movie.body; walk.Walked()++ < kMaxBoxesWalked && ReadMp4Box(fd, at, movie.end, track);
         at = track.end) {
        Mp4Box found;
        if (!IsMp4Box(track, "trak") || !walk.Find(track.body, track.end, "tkhd", found) ||
            FieldAfterTimes(walk, found) != trackId)
            continue;
        Mp4Box media;
        const int64_t mediaScale =
            walk.FindPath(track.body, track.end, {"mdia", "mdhd"}, media) ? FieldAfterTimes(walk, media) : 0;
        if (walk.FindPath(track.body, track.end, {"mdia", "minf", "stbl", "ctts"}, found))
            times.ReadCompositionOffsets(fd, found.body, found.end, samples);
        if (walk.FindPath(track.body, track.end, {"edts", "elst"}, found))
            times.ReadEdits(fd, found.body, found.end, movieScale, mediaScale);
        break;
    }
    return times;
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
            // Signed in both versions, as writers of version 0 store negative ones too.
            const auto offset =
                static_cast<int32_t>(static_cast<uint32_t>(ReadBigEndian(&block[i * kEntryBytes + 4], 4)));
            if (run == 0) continue;
            if (m_runs.empty() || m_runs.back().offset != offset)
                m_runs.push_back({static_cast<uint32_t>(first), offset});
            first += run;
        }
        done += count;
    }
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
    // Empty edits in front delay the track; the first that shows media
    // tells where in the media it starts. Later edits are not followed.
    int64_t empty = 0; // movie time units
    for (uint64_t i = 0; i < entries && i < kEntriesPerRead; ++i) {
        uint8_t entry[20];
        if (!ReadFileExactly(fd, body + 8 + static_cast<int64_t>(i) * entryBytes, entry,
                             static_cast<size_t>(entryBytes)))
            return;
        const uint64_t duration = ReadBigEndian(entry, wide ? 8 : 4);
        const int64_t mediaTime =
            wide ? static_cast<int64_t>(ReadBigEndian(entry + 8, 8))
                 : static_cast<int32_t>(static_cast<uint32_t>(ReadBigEndian(entry + 4, 4)));
        if (mediaTime == -1) {
            if (duration > kMaxEditTime || empty > kMaxEditTime) return;
            empty += static_cast<int64_t>(duration);
            continue;
        }
        if (mediaTime < 0 || mediaTime > kMaxEditTime) return;
        // The empty edits count in the movie's units, the media time in the track's.
        const __int128 delay = static_cast<__int128>(empty) * mediaScale / movieScale;
        if (delay > kMaxEditTime) return;
        m_editStart = mediaTime - static_cast<int64_t>(delay);
        return;
    }
}

int64_t CMp4TrackTimes::Offset(uint32_t sample) const
{
    const auto after = std::upper_bound(m_runs.begin(), m_runs.end(), sample,
                                        [](uint32_t index, const Run& run) { return index < run.first; });
    const int64_t composition = after == m_runs.begin() ? 0 : std::prev(after)->offset;
    return composition - m_editStart;
}
