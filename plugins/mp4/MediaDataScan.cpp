#include "MediaDataScan.h"

#include "H264Headers.h"
#include "NalUnits.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

namespace {

// A unit larger than this is no camera's: a length beyond it is not taken.
constexpr uint32_t kMaxUnit = 16u << 20;
constexpr uint32_t kMaxSetBytes = 4096;
constexpr uint32_t kMaxPictureBytes = 64u << 20;
// About ten hours at 30 frames a second; the table stays within 24 MB.
constexpr size_t kMaxPictures = size_t{1} << 20;
// How far past a break the next picture is looked for: the sound chunks
// between pictures (even seconds of uncompressed stereo sound) fit.
constexpr int64_t kMaxPassOver = int64_t{4} << 20;
// Units (delimiter, SEI, parameter sets) that may come before a picture's
// first slice where the scan resumes.
constexpr int kMaxLeadingUnits = 8;
// Of a slice read for its first fields.
constexpr size_t kSliceHeadBytes = 64;
// The frame rates a stream's timing may tell; other timing is not believed.
constexpr int64_t kMinFrameRate = 1;
constexpr int64_t kMaxFrameRate = 240;

constexpr int kSliceUnit = 1;
constexpr int kKeySliceUnit = 5;
constexpr int kSeiUnit = 6;
constexpr int kSpsUnit = 7;
constexpr int kPpsUnit = 8;
constexpr int kDelimiterUnit = 9;
constexpr int kEndOfSequenceUnit = 10;
constexpr int kEndOfStreamUnit = 11;
constexpr int kFillerUnit = 12;

constexpr size_t kBlockBytes = 4096;
static_assert(kMaxSetBytes <= kBlockBytes && kSliceHeadBytes <= kBlockBytes);

// Positioned reads through two small blocks, for scans that move forward in
// small steps and look ahead before going on: a unit's head costs a block
// at most, not the unit's bytes, and a look ahead keeps the place it left.
class BlockFile
{
public:
    BlockFile(int fd, int64_t end) : m_fd(fd), m_end(end) {}

    // The bytes at `at`, all of them before the end; false otherwise.
    bool Read(int64_t at, uint8_t* out, size_t count)
    {
        if (at < 0 || at > m_end || static_cast<int64_t>(count) > m_end - at || count > kBlockBytes) return false;
        const auto holds = [&](const Block& block) {
            return at >= block.at && at + static_cast<int64_t>(count) <= block.at + static_cast<int64_t>(block.filled);
        };
        size_t used = holds(m_blocks[0]) ? 0 : holds(m_blocks[1]) ? 1 : m_blocks.size();
        if (used == m_blocks.size()) {
            // The block used less lately is refilled.
            used = 1 - m_lastUsed;
            Block& block = m_blocks[used];
            block.at = at;
            block.filled = ReadFileAt(m_fd, at, block.bytes.data(),
                                      static_cast<size_t>(std::min<int64_t>(kBlockBytes, m_end - at)));
            if (block.filled < count) return false;
        }
        m_lastUsed = used;
        std::memcpy(out, m_blocks[used].bytes.data() + (at - m_blocks[used].at), count);
        return true;
    }

private:
    struct Block
    {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(kBlockBytes);
        int64_t at = 0;
        size_t filled = 0;
    };

    int m_fd;
    int64_t m_end;
    std::array<Block, 2> m_blocks;
    size_t m_lastUsed = 1;
};

struct Unit
{
    int64_t at = 0; // of its length field
    uint32_t length = 0;
    uint8_t header = 0;

    int Type() const { return H264UnitType(header); }
    int64_t End() const { return at + 4 + length; }
    bool IsSlice() const { return Type() == kSliceUnit || Type() == kKeySliceUnit; }
};

// Whether a unit of this header and length can be one of a camera's
// stream: its forbidden bit clear, a type such streams use, and the
// reference marking and length that type requires.
bool PlausibleUnit(uint8_t header, uint32_t length)
{
    if ((header & 0x80) != 0) return false;
    const bool referenced = H264RefIdc(header) != 0;
    switch (H264UnitType(header)) {
    case kSliceUnit:
        return true;
    case kKeySliceUnit:
        return referenced;
    case kSpsUnit:
    case kPpsUnit:
        return referenced && length <= kMaxSetBytes;
    case kDelimiterUnit:
        return !referenced && length == 2;
    case kEndOfSequenceUnit:
    case kEndOfStreamUnit:
        return !referenced && length == 1;
    case kSeiUnit:
    case kFillerUnit:
        return !referenced;
    default:
        return false;
    }
}

struct Slice
{
    bool known = false; // its parameter sets are known
    bool key = false;
    bool referenced = false;
    uint32_t firstMacroblock = 0;
    int ppsId = 0;
    H264SliceFrame frame;
};

// Parameter sets met where the scan tries to resume, before they count.
struct ChainSets
{
    std::optional<H264Sps> sps;
    std::optional<H264Pps> pps;
};

class Scanner
{
public:
    Scanner(int fd, int64_t begin, int64_t end)
        : m_file(fd, end), m_begin(begin), m_end(end), m_budget(2 * (end - begin) + kMaxPassOver)
    {
    }

    CMediaDataScan::Result Run()
    {
        int64_t at = m_begin;
        while (at < m_end && !m_full) {
            if (const auto unit = UnitAt(at); unit && Take(*unit)) {
                at = unit->End();
                continue;
            }
            EndPicture(at);
            if (m_full) break;
            const std::optional<int64_t> next = Resume(at);
            if (!next) break;
            m_result.passedOver += *next - at;
            at = *next;
        }
        EndPicture(at);
        m_result.duration = m_time;
        return std::move(m_result);
    }

private:
    struct Building
    {
        int64_t begin = -1;
        bool hasSlice = false;
        Slice first; // its first slice
    };

    std::optional<Unit> UnitAt(int64_t at)
    {
        uint8_t head[5];
        if (m_end - at < 5 || !m_file.Read(at, head, sizeof head)) return std::nullopt;
        Unit unit{at, static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3], head[4]};
        if (unit.length == 0 || unit.length > kMaxUnit || unit.length > m_end - at - 4) return std::nullopt;
        if (!PlausibleUnit(unit.header, unit.length)) return std::nullopt;
        return unit;
    }

    bool ReadUnit(const Unit& unit, size_t most, std::vector<uint8_t>& out)
    {
        out.resize(std::min<size_t>(unit.length, most));
        return m_file.Read(unit.at + 4, out.data(), out.size());
    }

    const H264Pps* PpsOf(int id, const ChainSets* chain) const
    {
        if (chain != nullptr && chain->pps && chain->pps->id == id) return &*chain->pps;
        return m_pps[static_cast<size_t>(id)] ? &*m_pps[static_cast<size_t>(id)] : nullptr;
    }

    const H264Sps* SpsOf(int id, const ChainSets* chain) const
    {
        if (chain != nullptr && chain->sps && chain->sps->id == id) return &*chain->sps;
        return m_sps[static_cast<size_t>(id)] ? &*m_sps[static_cast<size_t>(id)] : nullptr;
    }

    // The slice's first fields; none when malformed for the sets it names.
    std::optional<Slice> ReadSlice(const Unit& unit, const ChainSets* chain)
    {
        if (!ReadUnit(unit, kSliceHeadBytes, m_bytes)) return std::nullopt;
        const auto head = ParseH264SliceHead(m_bytes);
        if (!head) return std::nullopt;
        Slice slice;
        slice.key = unit.Type() == kKeySliceUnit;
        slice.referenced = H264RefIdc(unit.header) != 0;
        slice.firstMacroblock = head->firstMacroblock;
        slice.ppsId = head->ppsId;
        const H264Pps* pps = PpsOf(head->ppsId, chain);
        const H264Sps* sps = pps != nullptr ? SpsOf(pps->spsId, chain) : nullptr;
        if (sps == nullptr) return slice;
        const auto frame = ParseH264SliceFrame(m_bytes, *sps);
        if (!frame || head->firstMacroblock >= sps->macroblocks) return std::nullopt;
        slice.known = true;
        slice.frame = *frame;
        return slice;
    }

    // Whether a picture's first slice follows the frame numbering after a
    // reference picture numbered `reference`: a key frame restarts it at 0,
    // another picture steps it (a second field repeats it).
    bool FollowsNumbering(const Slice& slice, const ChainSets* chain, std::optional<uint32_t> reference) const
    {
        if (slice.key) return slice.frame.frameNum == 0;
        const H264Sps* sps = SpsOf(PpsOf(slice.ppsId, chain)->spsId, chain);
        if (!reference || sps->frameNumGaps) return true;
        const uint32_t step = (*reference + 1) & ((uint32_t{1} << sps->frameNumBits) - 1);
        return slice.frame.frameNum == step || (slice.frame.field && slice.frame.frameNum == *reference);
    }

    // Adds the unit to the pictures; false when it cannot belong to this
    // stream where it stands.
    bool Take(const Unit& unit)
    {
        // Only a slice checked against its parameter sets may be followed
        // by sound; another unit is followed by the next, else it is taken
        // for sound whose false length would skip pictures.
        const bool followed = unit.End() == m_end || UnitAt(unit.End());
        if (unit.IsSlice()) {
            const auto slice = ReadSlice(unit, nullptr);
            // Once pictures count, every slice names sets the data carried.
            if (!slice || (!slice->known && (m_started || !followed))) return false;
            if (slice->firstMacroblock == 0) {
                if (m_building.hasSlice) EndPicture(unit.at);
                if (slice->known && !FollowsNumbering(*slice, nullptr, m_lastReference)) return false;
            } else if (!m_building.hasSlice ||
                       (slice->known && slice->frame.frameNum != m_building.first.frame.frameNum)) {
                return false;
            }
            if (m_building.begin < 0) m_building.begin = unit.at;
            if (!m_building.hasSlice) m_building.first = *slice;
            m_building.hasSlice = true;
            return true;
        }
        if (!followed) return false;
        const int type = unit.Type();
        if (type == kSpsUnit || type == kPpsUnit) {
            if (!ReadUnit(unit, kMaxSetBytes, m_bytes)) return false;
            if (type == kSpsUnit) {
                const auto sps = ParseH264Sps(m_bytes);
                if (!sps) return false;
                m_sps[static_cast<size_t>(sps->id)] = sps;
                m_spsBytes[static_cast<size_t>(sps->id)] = m_bytes;
            } else {
                const auto pps = ParseH264Pps(m_bytes);
                if (!pps || !m_sps[static_cast<size_t>(pps->spsId)]) return false;
                m_pps[static_cast<size_t>(pps->id)] = pps;
                m_ppsBytes[static_cast<size_t>(pps->id)] = m_bytes;
            }
        }
        // Units in front of a picture begin the next one.
        if (type >= kSeiUnit && type <= kDelimiterUnit && m_building.hasSlice) EndPicture(unit.at);
        if (m_building.begin < 0) m_building.begin = unit.at;
        return true;
    }

    // Ends the picture being built at `at`.
    void EndPicture(int64_t at)
    {
        const Building done = std::exchange(m_building, Building{});
        if (!done.hasSlice) return;
        const Slice& slice = done.first;
        if (slice.known && slice.referenced) m_lastReference = slice.frame.frameNum;
        if (!m_started) {
            if (!slice.key || !slice.known) return;
            Start(slice);
        }
        if (m_result.pictures.size() >= kMaxPictures || at - done.begin > kMaxPictureBytes) {
            m_full = true;
            return;
        }
        m_result.pictures.push_back({done.begin, static_cast<uint32_t>(at - done.begin), m_time, slice.key});
        m_time += slice.frame.field ? 1 : 2;
        m_result.end = at;
    }

    // Pictures count from this key frame: its sets are the stream's, and
    // its sequence set tells the timing.
    void Start(const Slice& key)
    {
        m_started = true;
        const size_t ppsId = static_cast<size_t>(key.ppsId);
        const size_t spsId = static_cast<size_t>(m_pps[ppsId]->spsId);
        AppendWithStartCodes(m_result.parameterSets, {m_spsBytes[spsId], m_ppsBytes[ppsId]});
        const H264Sps& sps = *m_sps[spsId];
        const int64_t tick = sps.unitsInTick, scale = sps.timeScale;
        if (tick > 0 && scale >= 2 * tick * kMinFrameRate && scale <= 2 * tick * kMaxFrameRate) {
            const int64_t common = std::gcd(tick, scale);
            m_result.tickNum = tick / common;
            m_result.tickDen = scale / common;
        }
    }

    // The first slice of a picture that begins at `at`: units in front of
    // it (their parameter sets parsed into `chain`), then a slice at the
    // picture's start that names known sets; `end` is where it ends.
    std::optional<Slice> FirstSliceAt(int64_t at, ChainSets& chain, int64_t& end)
    {
        for (int i = 0; i <= kMaxLeadingUnits; ++i) {
            const auto unit = UnitAt(at);
            if (!unit) return std::nullopt;
            switch (unit->Type()) {
            case kSpsUnit:
                if (!ReadUnit(*unit, kMaxSetBytes, m_bytes) || !(chain.sps = ParseH264Sps(m_bytes)))
                    return std::nullopt;
                break;
            case kPpsUnit:
                if (!ReadUnit(*unit, kMaxSetBytes, m_bytes) || !(chain.pps = ParseH264Pps(m_bytes)) ||
                    SpsOf(chain.pps->spsId, &chain) == nullptr) {
                    return std::nullopt;
                }
                break;
            case kSeiUnit:
            case kDelimiterUnit:
                break;
            case kSliceUnit:
            case kKeySliceUnit: {
                auto slice = ReadSlice(*unit, &chain);
                if (!slice || !slice->known || slice->firstMacroblock != 0) return std::nullopt;
                end = unit->End();
                return slice;
            }
            default:
                return std::nullopt;
            }
            at = unit->End();
        }
        return std::nullopt;
    }

    // Whether a picture verifiably begins at `at`: its first slice follows
    // the numbering, and what comes behind it continues the stream, or is
    // passed over to a next picture that follows this one's numbering.
    // Bytes of sound rarely pass the first test; their false length then
    // lands far from such a next picture.
    bool PictureStartsAt(int64_t at)
    {
        ChainSets chain;
        int64_t end = 0;
        const auto slice = FirstSliceAt(at, chain, end);
        if (!slice || !FollowsNumbering(*slice, &chain, m_lastReference)) return false;
        if (end == m_end || UnitAt(end)) return true;
        const std::optional<uint32_t> reference = slice->referenced ? slice->frame.frameNum : m_lastReference;
        const int64_t last = std::min(m_end, end + kMaxPassOver);
        for (int64_t next = end + 1; next < last && Spend(); ++next) {
            ChainSets nextChain = chain;
            int64_t nextEnd = 0;
            const auto following = FirstSliceAt(next, nextChain, nextEnd);
            if (following && FollowsNumbering(*following, &nextChain, reference)) return true;
        }
        return false;
    }

    // The next place within reach where a picture begins.
    std::optional<int64_t> Resume(int64_t from)
    {
        const int64_t last = std::min(m_end, from + kMaxPassOver);
        for (int64_t at = from + 1; at < last && Spend(); ++at) {
            if (PictureStartsAt(at)) return at;
        }
        return std::nullopt;
    }

    // Counts a place tried while looking for a picture; false once the
    // scan has tried as many as its budget allows.
    bool Spend() { return ++m_tried <= m_budget; }

    BlockFile m_file;
    const int64_t m_begin;
    const int64_t m_end;
    std::array<std::optional<H264Sps>, 32> m_sps;
    std::array<std::optional<H264Pps>, 256> m_pps;
    std::array<std::vector<uint8_t>, 32> m_spsBytes;
    std::array<std::vector<uint8_t>, 256> m_ppsBytes;
    std::vector<uint8_t> m_bytes; // of the unit read last
    Building m_building;
    std::optional<uint32_t> m_lastReference; // frame number of the last reference picture
    bool m_started = false;
    bool m_full = false;
    int64_t m_time = 0;
    // Places tried while looking for pictures, and how many may be: the
    // scan's time stays in proportion to the data.
    int64_t m_tried = 0;
    const int64_t m_budget;
    CMediaDataScan::Result m_result;
};

} // namespace

CMediaDataScan::Result CMediaDataScan::Scan(int fd, int64_t begin, int64_t end)
{
    return Scanner(fd, begin, end).Run();
}
