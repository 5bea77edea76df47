#pragma once

// One opened elementary stream of the frame library: its access units (each
// from the start code of its first unit to the next access unit's), which of
// them are key frames, and a read position. An access unit that holds a
// wiped block (a long run of zeros) or runs on without a start code is
// passed over whole, and so is a picture whose order count does not follow
// its group's (bytes of another place inserted): the reading resumes at the
// next one, and the bytes passed over are reported (ReadProblemReport.h)
// when the reading reaches them. A file that ends inside a picture (one that
// does not decode whole) or behind parameter sets without their picture was
// cut short: its length is that of its last whole picture, and the cut is
// reported at the open.

#include "ReadProblemReport.h"
#include "RegularFile.h"
#include "VorskApi.h"

struct AVCodecContext;
struct AVCodecParserContext;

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
        bool key;
        int64_t frame; // its number among the stream's pictures, lost ones counted
        std::optional<int> order = std::nullopt; // its order count, where the parser tells it
    };

    struct Damage
    {
        int64_t offset;
        int64_t bytes;
        size_t nextUnit;    // the access unit the reading resumes at
        bool wiped = false; // the bytes of pictures lost (not pictures of another place passed over)
        bool copy = false;  // a copy of the stream's own pictures, inserted or written over others
    };

    CElementaryStream() = default;
    void Index(bool h265);
    struct PictureHead
    {
        std::optional<int> number; // the picture's order count, where the parser tells it
        size_t bytesHash = 0;      // of its first and last bytes and its length
    };
    // The heads of every unit's picture, their order counts noted in the units.
    std::vector<PictureHead> ReadPictureHeads(bool h265);
    // The heads of unit `index`'s picture, read by the parser that read the
    // units before it.
    PictureHead ReadPictureHead(AVCodecParserContext* parser, AVCodecContext* context, size_t index) const;
    // Where the stream keeps one step of its pictures' order counts and one
    // length of its groups of pictures, passes over as damage the pictures
    // of another place (bytes inserted into the stream: pictures whose
    // number does not follow their group's or lies beyond its length,
    // groups whose key frames repeat earlier ones and break the count of
    // groups) and a picture behind which pictures are missing (it holds
    // their bytes).
    void CheckNumbering(bool h265);
    // The length of the group of pictures that ends before `unit` (from the
    // key frame before it), 0 at the stream's start.
    size_t GroupBefore(size_t unit) const;
    // The commonest length of the stream's groups of pictures, 0 for none.
    size_t CommonGroupLength() const;
    // Whether unit `a` is a piece of the longer unit `b`: its beginning or
    // its end (a picture cut by the start or the end of a copy).
    bool PieceOf(size_t a, size_t b) const;
    // The median length of the stream's pictures that are not key frames,
    // and of its key frames; 0 where too few tell one.
    using UsualLengths = std::array<uint64_t, 2>;
    UsualLengths UsualPictureLengths() const;
    // Whether the unit is far larger than the stream's usual picture of its
    // kind (key or not).
    static bool Oversized(const AccessUnit& unit, const UsualLengths& usual);
    // Passes over, as damage, a picture far larger than the stream's usual
    // one that does not decode whole (bytes of another place inserted).
    void CheckOversizedPictures(bool h265);
    // A last picture that does not decode whole was cut short: it is left
    // out and the cut noted.
    void CheckLastPicture(bool h265);
    // Whether unit `index` decodes without error after the key frame before
    // it; true where that cannot be told.
    bool DecodesWhole(size_t index, bool h265) const;
    enum class Drop : uint8_t
    {
        Keep,
        Stray,    // a picture of another place
        Repeated, // a picture of a group of another place of the stream
        Lost,     // a picture that holds the bytes of pictures lost
    };
    // Leaves out the units marked, each run of them recorded as damage.
    void DropUnits(const std::vector<Drop>& drop);
    // Marks the copies of the stream's own bytes (a block written twice, or
    // over other pictures): of two runs of pictures whose bytes are the
    // same and that hold a key frame, the one between pictures cut short
    // (the copy's ends), as few
    // stretches as hold every copy, else the later. Runs that stand in
    // their groups where their other place stands in its own repeat
    // themselves in their places (a scene that does not change) and are
    // kept.
    std::vector<Drop> CopiedRuns(const std::vector<PictureHead>& heads, bool h265) const;
    // Each unit's frame number: its index, plus the pictures damage took
    // before it as far as the groups of pictures tell.
    void NumberFrames();
    // Each picture's frame number its place in presentation order, where
    // the stream's order counts put its pictures in another order than it
    // stores them.
    void OrderForPresentation();
    void ReportDamageBefore(size_t index);
    int64_t TimeMs(size_t index) const;
    // Delivers unit `index` and moves the position behind it.
    int Deliver(size_t index, stFF_AVFrame_t& frame);
    // The frame rate the stream's parameter sets tell, or 0.
    double StreamFrameRate(bool h265) const;

    CFileDescriptor m_fd;
    int64_t m_size = 0;
    std::string m_path;
    std::vector<AccessUnit> m_units;
    std::vector<Damage> m_damage; // in file order
    struct Range
    {
        int64_t offset = 0;
        int64_t bytes = 0;
    };
    Range m_cut; // what lies behind the last whole picture, reported as cut short
    CDamageReport m_damageReport;
    double m_frameRate = 25;
    size_t m_position = 0; // the next unit read
    stFF_FileInfo_t m_info{};
};
