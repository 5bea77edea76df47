#pragma once

// One opened recording of the partner recorders' AVI-like container: a
// RIFF/AVI header padded to 4096 bytes (frame period in microseconds at 32,
// video frame count at 48, video FourCC "H264" or "H265" at 112), a data
// chunk with the media chunks from 4104, a first index chunk the reader
// passes over, and a second index chunk: entry count at 4, audio FourCC
// ("g726", "0pcm", "711a", "711u") at 16, and from 32 the entries of 16
// bytes (tag, flags with 16 for a key frame, absolute offset of the chunk,
// payload length). A media chunk is its tag ("00db" video, "00wb" or
// "01wb" sound, "00al" or "00bt" side data), its payload length, the
// payload, then a 16-byte time chunk whose bytes 8-15 hold its time stamp
// in microseconds.
//
// The media chunks follow one another, so reading walks them in the data
// and takes their key flags from the index. Where the walk meets damage (a
// chunk whose tag, length and time chunk, and the chunk after it, do not
// hold together) or a chunk whose time breaks away from the times before
// it (data moved or copied), the whole data is weighed (CReadingPlan over
// its whole chunks) and read from then on in the plan's order: every whole
// chunk at its own time, a second copy of chunks passed over, and each
// range passed over reported once with what of the recording it cost. A
// file whose index was cut off or damaged is walked whole at the open; a
// file cut short is reported once at each open, with the length of the
// pictures that remain. Sound of a codec the player does not decode, or
// whose codec neither the index nor the header tells, is not delivered: it
// is reported at the open (ReportNotDecoded) and its codec id is
// AUDIO_CODEC_NOT_DECODED. Every length and offset is checked against the
// file.

#include "PartnerFiles.h"
#include "ReadingPlan.h"
#include "ReadProblemReport.h"
#include "RecFileC.h"
#include "RegularFile.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class CFileAvi : public CRecFileC
{
public:
    ~CFileAvi() override;

    // 0 opened, 1 when the file is no such container or holds no chunk (an
    // AVI file of another layout tells why: TellRefusal). Only the path is
    // used. The file information runs from the first key frame to the last
    // picture (the last sound, without pictures).
    int OpenFile(const char* path, int channel, const char* password, int reserved,
                 int checkPassword) override;
    int CloseFile() override;
    // To the first chunk; 1 when not open.
    int SeekBegin() override;
    // 4 for an "H265" header, else 0; 1 when not open.
    int GetVideoDecode(int* videoCodec) override;
    // The next chunk of the data; 1 at its end.
    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    // To the key frame of the first video frame stamped in the second of
    // `pts` (the last key frame at or before it); in a second without
    // pictures, to the last key frame before `pts` (the first picture when
    // there is none). Past the last picture, to the end (the next read
    // answers 1) and 1; 1 with the position unchanged when the recording
    // has no picture.
    int SeekIFrame(int64_t pts, int reserved) override;
    // Always 1: the container offers no key-frame steps.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;
    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override;

private:
    struct Entry
    {
        int type;       // RecFrameType, -1 for a tag the reader does not deliver
        uint32_t flags; // non-zero: a key frame
        int64_t offset; // of the chunk's tag
        uint32_t length;
    };
    // The times of the chunks read so far: a time before the first (less a
    // second, as sound may lead its picture) or a day away from the last
    // is damage, not a time.
    struct Clock
    {
        std::optional<int64_t> first;
        std::optional<int64_t> last;
        bool Holds(int64_t time) const;
    };
    struct Chunk
    {
        int type = -1; // RecFrameType of its tag
        int64_t offset = 0;
        uint32_t length = 0;
        int64_t time = 0;
        int64_t End() const;
    };
    struct Layout
    {
        int frameRate = 25;
        uint32_t periodUs = 0;
        uint32_t videoFrames = 0;
        uint8_t videoCodec = VIDEO_CODEC_H264;
        std::optional<int> audioCodec; // none: no codec the player decodes is told
        bool audioTold = false;        // the index (or the header) tells the codec
        char audioFourCc[5] = {};      // as the index tells it
        int64_t dataStart = 0;
        int64_t dataEnd = 0;           // where the chunks end, inside the file
        int64_t missingBytes = 0;      // the data chunk runs this far past the file's end
        struct
        {
            int64_t offset = 0;
            int64_t bytes = 0;
        } damage;                      // of the layout (its index or a length), told at the open
        bool indexed = false;          // the entries come from the index
        std::vector<Entry> entries;    // in file order
        std::vector<int64_t> times;    // of the entries, where walked; else empty
    };

    // The layout of the file; none, with the reason where there is one,
    // when it is no such container.
    static std::optional<Layout> Parse(int fd, int64_t fileSize, ReadReason& refused);
    struct IndexRead
    {
        bool read = false;
        int64_t missingEnd = 0; // where a missing index would end, past the file's end; else 0
    };
    // The index at `at` into the layout's entries, and its sound codec into
    // the layout where it tells one.
    static IndexRead ReadIndex(int fd, int64_t fileSize, int64_t at, Layout& layout);
    // Builds the entries by walking the data up to the layout's data end,
    // which becomes the end of the last whole chunk; a chunk that ends at
    // `declaredEnd` (where the data chunk's length ends it) ends the data.
    static void WalkData(int fd, Layout& layout, int64_t declaredEnd);
    static std::optional<Chunk> ChunkAt(int fd, int64_t offset, int64_t limit);
    // Damage that begins inside a chunk leaves its head as it was and its
    // time chunk foreign: a whole chunk is followed by another, or ends the
    // data at `limit`.
    static bool Followed(int fd, const Chunk& chunk, int64_t limit);
    // The clock holds the chunk's time, and a jump of more than ten seconds
    // from the chunk before is borne out by the chunk after it.
    static bool TimeHolds(int fd, const Chunk& chunk, int64_t limit, const Clock& clock);
    // The first whole chunk that begins in [from, scanEnd), ends by `limit`,
    // whose time the clock holds and whose successor holds together too (or
    // which ends the data); none up to there.
    static std::optional<Chunk> NextWholeChunk(int fd, int64_t from, int64_t scanEnd, int64_t limit,
                                               const Clock& clock);
    // Whether the chunk is followed as a whole one is in this file's data
    // (a chunk the index lists, of any tag, too).
    bool FollowedHere(const Chunk& chunk) const;
    // The chunk at `offset` as reading takes it: whole, its time one the
    // clock holds, and followed by another (or by the data's end).
    std::optional<Chunk> WholeChunkAt(int64_t offset) const;
    // Reads the chunk's payload and fills `frame` from it; false where
    // nothing is delivered of it (sound not decoded, damage, told).
    bool Deliver(const Chunk& chunk, _tagFrameInfo* frame);
    // A whole chunk of the data as the plan weighs it: the unit, its type
    // (-1 for a tag not delivered, as the index lists it) and whether it is
    // a key frame.
    struct PlannedChunk
    {
        CReadingPlan::Unit unit;
        int type = -1;
        bool key = false;
    };
    // Every whole chunk of the data, in file order.
    std::vector<PlannedChunk> WholeChunks() const;
    // Weighs the whole data and reads on in the plan's order behind the
    // chunks read since the walk began.
    void TurnToPlan();
    // Tells what the plan passes over once reading has passed it.
    void TellPassed();
    // Where a seek to `pts` lands among `count` items, of which
    // `pictureAt` tells the pictures: the item to go on from, or past the
    // last picture; neither without pictures.
    struct PictureAt
    {
        int64_t time = 0;
        bool key = false;
    };
    struct Landing
    {
        std::optional<size_t> at;
        bool past = false;
    };
    static Landing LandingFor(int64_t pts, size_t count,
                              const std::function<std::optional<PictureAt>(size_t)>& pictureAt);
    // The time of the last picture (of the last sound, without pictures)
    // at or after the begin; none when no chunk of it holds.
    std::optional<int64_t> LastMediaTime();
    // The time stamp of an entry's chunk, read once and kept; none when the
    // chunk there does not match the entry or is not followed as a whole
    // one is (FollowedHere).
    std::optional<int64_t> EntryTime(size_t index);
    // Whether the video chunk is a key frame: as the index says, else as its
    // units say.
    bool IsKey(const Chunk& chunk, const uint8_t* payload) const;
    // An index entry that lists a chunk at `offset` with that length.
    const Entry* ListedAt(int64_t offset) const;

    // All guarded by m_lock.
    CFileDescriptor m_fd;
    int64_t m_fileSize = 0;
    Layout m_layout;
    int64_t m_position = 0;        // of the next chunk read
    Clock m_clock;                 // of the chunks read, for the damage check
    int64_t m_walkFrom = 0;        // where the walk in file order began (the open, a seek)
    std::optional<int64_t> m_latest; // the latest time the walk read
    // Once the walk met damage or data out of its place: the plan, its
    // chunks' kinds (by their index in it), the next one to read, the ones
    // read already, and what it passes over.
    std::optional<CReadingPlan> m_plan;
    std::vector<PlannedChunk> m_planChunks;
    size_t m_planNext = 0;
    std::vector<bool> m_planRead;
    // What the plan passes over, with what it cost, and where reading
    // passes it (CReadingPlan::Passed).
    struct PlanPassed
    {
        int64_t offset = 0;
        int64_t bytes = 0;
        ReadReason reason;
        size_t passedAt = 0;
    };
    std::deque<PlanPassed> m_planPassed; // in the order reading passes them
    std::vector<int64_t> m_times;  // per entry, valid where m_timeKnown
    std::vector<bool> m_timeKnown;
    std::vector<size_t> m_byOffset; // entry indexes in offset order
    std::vector<uint8_t> m_payload; // 2 MiB at first, grown to the largest payload read
    std::vector<uint8_t> m_info;    // the converted side data
    CDamageReport m_damage;         // what this reader passed over
};
