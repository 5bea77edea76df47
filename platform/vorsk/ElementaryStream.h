#pragma once

// One opened elementary stream of the frame library: its access units (each
// from the start code of its first unit to the next access unit's), which of
// them are key frames, and a read position. An access unit that holds a
// wiped block (a long run of zeros), runs on without a start code or holds a
// parameter set or message longer than any is passed over whole, and so are
// pictures cut by damage, copies of the
// stream's own pictures and pictures of another place: the reading resumes
// at the next one, and the bytes passed over are reported
// (ReadProblemReport.h) when the reading reaches them. Each picture shows at
// its place in the stream as its numbering (order counts, which start again
// at each key frame, and key frame ids) and the bytes lost tell. A file that
// ends inside a picture (one that does not decode whole) or behind
// parameter sets without their picture was cut short: its length is that of
// its last whole picture, and the cut is reported at the open.

#include "ReadProblemReport.h"
#include "RegularFile.h"
#include "VorskApi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CElementaryStream
{
public:
    // Null when the file cannot be read, its name is not the library's or it
    // holds no picture.
    static std::unique_ptr<CElementaryStream> Open(const char* path);

    const stFF_FileInfo_t& Info() const { return m_info; }
    int Read(stFF_AVFrame_t& frame);
    int ReadNextKey(stFF_AVFrame_t& frame);
    int ReadPreviousKey(stFF_AVFrame_t& frame);
    int Seek(int64_t timeMs);

    // The name part's fields, when the name is the library's.
    struct NameFields
    {
        int channel = 0; // from 0
        bool alarm = false;
        bool h265 = false;
        int frameRate = 0; // the name's digit
        stFF_FileInfo_t start{};
    };
    static bool ParseName(const std::string& name, NameFields& fields);

    // Access units above this size are damage: a stream without start codes
    // for that long is no picture.
    static constexpr int64_t kMaxUnitBytes = 16 * 1024 * 1024;

private:
    struct AccessUnit
    {
        int64_t offset;
        uint32_t length;
        bool key; // a random-access picture (IDR; in H.265 also CRA, BLA)
        // Its order count is 0 (an IDR picture): the order counts of the
        // pictures behind count from it; behind another key frame they go
        // on from the pictures before it.
        bool restart = false;
        uint32_t heads = 1; // pictures begun in it: more than one where damage joined them
        int64_t frame = 0;  // its place among the stream's pictures in presentation order, lost ones counted
        // What its picture's heads tell, where they tell it: its order count
        // (the low bits the stream keeps of it, which start again at each
        // key frame), how many values those bits hold, a key frame's id.
        std::optional<uint32_t> order = std::nullopt;
        uint32_t orderModulus = 0;
        std::optional<uint32_t> keyId = std::nullopt;
        size_t bytesHash = 0; // of its first and last bytes and its length
        // An H.264 intra picture with a recovery point message: decoding may
        // begin at it (an open group of pictures), though its order count
        // goes on from the group before.
        bool recoveryPoint = false;
        // Where a seek, key step or reading may begin: a key frame of the
        // reading, though the stream's numbering and damage checks group
        // the pictures by key frames alone.
        bool Entry() const { return key || recoveryPoint; }
    };

    struct Damage
    {
        int64_t offset;
        int64_t bytes;
        size_t nextUnit;    // the access unit the reading resumes at
        // Bytes written over pictures, never inserted: a block of zeros, or a
        // copy over the bytes right before its source.
        bool wiped = false;
    };

    // A copy of the stream's own pictures: its bytes, and the offsets of the
    // first and last pictures of its other place, which it repeats.
    struct Copy
    {
        int64_t offset = 0;
        int64_t end = 0;
        int64_t sourceFirst = 0;
        int64_t sourceLast = 0;
    };

    CElementaryStream() = default;
    void Index(bool h265);
    // The heads of every unit's picture, from its first bytes.
    void ReadHeads(bool h265);
    size_t GroupBefore(size_t unit) const;
    size_t CommonGroupLength() const;
    // Whether unit `a` is a piece of the longer unit `b`: its beginning or
    // its end (a picture cut by the start or the end of a copy).
    bool PieceOf(size_t a, size_t b) const;
    // Whether unit `a` is a piece of unit `b`, or another picture whose
    // bytes end as b's end (a picture cut where a copy of b's end began).
    bool EndsLike(size_t a, size_t b) const;
    // The median length of the stream's pictures that are not key frames,
    // and of its key frames; 0 where too few tell one.
    using UsualLengths = std::array<uint64_t, 2>;
    UsualLengths UsualPictureLengths() const;
    static bool Oversized(const AccessUnit& unit, const UsualLengths& usual);
    // Passes over, as damage, a picture far larger than the stream's usual
    // one that does not decode whole (bytes inserted into it or written over
    // its end and the heads of the pictures behind it).
    void CheckOversizedPictures(bool h265);
    // A last picture that does not decode whole was cut short: it is left
    // out and the cut noted.
    void CheckLastPicture(bool h265);
    // Whether unit `index` decodes without error after the key frame before
    // it; true where that cannot be told.
    bool DecodesWhole(size_t index, bool h265) const;
    // Leaves out the units marked, each run of them recorded as damage;
    // written over pictures where `writtenOver` marks one of its units.
    void DropUnits(const std::vector<bool>& drop, const std::vector<bool>& writtenOver = {});
    // Marks the copies of the stream's own bytes (a block written twice, or
    // over other pictures): of two runs of pictures whose bytes are the
    // same and that hold a key frame, the one between pictures cut short
    // (the copy's ends), as few stretches as hold every copy, else the
    // later (of two side by side, the earlier). Runs that stand in their
    // groups where their other place stands in its own repeat themselves in
    // their places (a scene that does not change) and are kept.
    // `copies`: where each copy lies and the pictures it repeats.
    // `writtenOver` marks the copies that were written over the pictures at
    // their place.
    std::vector<bool> CopiedRuns(bool h265, std::vector<bool>& writtenOver, std::vector<Copy>& copies) const;
    // Gives every picture its frame number where its numbering and the bytes
    // lost put it (PicturePlacement.h); pictures cut by damage and those of
    // another place are passed over as damage.
    void Place(bool h265);
    // Puts the units in the order of their runs (`runs`: each unit's),
    // keeping the damage before each unit.
    void InShowingOrder(const std::vector<size_t>& runs);
    void ReportDamageBefore(size_t index);
    // What the damage passed over before unit `index` cost: the span of the
    // recording between the pictures shown around it, where pictures are
    // missing there.
    ReadReason LostBefore(size_t index) const;
    // Behind damage over the stream's tail (not zeros to its end): the
    // frame number the first picture after those its bytes held would have.
    std::optional<int64_t> PictureAfterTail() const;
    // The copy among the bytes the damage passed over, if any.
    std::optional<Copy> CopyIn(const Damage& damage) const;
    // What the copy repeats, where its other place is shown: the span of
    // the recording between the pictures there.
    ReadReason Repeats(const Copy& copy) const;
    int64_t TimeMs(size_t index) const;
    // A reading begun at key frame `key` (a seek or key step): behind a key
    // frame that is no IDR picture the pictures stored after it that show
    // before it refer to pictures before it, which the reading did not
    // decode: they are passed over, up to the next key frame.
    void BeginAt(size_t key);
    bool Undecodable(size_t index) const;
    int64_t FrameMs(int64_t frame) const;
    // The frame's time from the recording's first picture shown.
    int64_t RecordingMs(int64_t frame) const;
    // Delivers unit `index` and moves the position behind it.
    int Deliver(size_t index, stFF_AVFrame_t& frame);
    // The frame rate the stream's parameter sets tell, or 0.
    double StreamFrameRate(bool h265) const;

    CFileDescriptor m_fd;
    int64_t m_size = 0;
    std::string m_path;
    std::vector<AccessUnit> m_units;
    std::vector<Damage> m_damage; // in the order the reading reaches them
    std::vector<Copy> m_copies;
    struct Range
    {
        int64_t offset = 0;
        int64_t bytes = 0;
    };
    Range m_cut; // what lies behind the last whole picture, reported as cut short
    bool m_endPassedOver = false; // the placement passed over the last pictures (copies)
    CDamageReport m_damageReport;
    double m_frameRate = 25;
    size_t m_position = 0; // the next unit read
    std::vector<int64_t> m_framesInOrder; // every unit's frame number, sorted: the pictures shown around a loss
    std::optional<size_t> m_begunAt; // the key frame the reading began at, while its leading pictures are passed over
    stFF_FileInfo_t m_info{};
};
