#include "ElementaryStream.h"

#include "AsciiCase.h"
#include "H264Headers.h"
#include "H265Headers.h"
#include "NalUnits.h"
#include "PicturePlacement.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace {

constexpr size_t kScanChunk = 1 << 20;
constexpr size_t kLookAhead = 4; // a start code's last byte and three header bytes
// Zero bytes in a row that no stream holds (its units escape runs of zeros,
// and a writer pads a few at most): a block that was wiped.
constexpr int64_t kDamageZeros = 64;
constexpr size_t kMinNameLength = 33;
constexpr double kDefaultFrameRate = 25;
constexpr double kMaxFrameRate = 240;
// How much of the first key frame the frame-rate parser reads.
constexpr uint32_t kParameterBytes = 1 << 20;
// How much of a picture its heads are read from: its parameter sets and slice head.
constexpr uint32_t kHeadBytes = 4096;
// A picture this many times the usual size, and this many bytes more, is
// checked by decoding it.
constexpr uint64_t kOversizeFactor = 4;
constexpr uint64_t kOversizeBytes = 512;
// Parameter sets (and access unit delimiters) and messages beside the
// pictures are never longer: one that runs on is bytes that are not the
// stream's.
constexpr int64_t kLongestSet = 4096;
constexpr int64_t kLongestSei = 1 << 16;
// Pictures that end in this many of the same bytes end alike.
constexpr uint32_t kSameEnd = 16;
// Fewer pictures of a kind tell no usual size.
constexpr size_t kMinUsualPictures = 8;

struct UnitHead
{
    uint8_t bytes[3];
};

bool IsDigits(const std::string& text, size_t from, size_t count)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

int Number(const std::string& text, size_t from, size_t count)
{
    return std::stoi(text.substr(from, count));
}

// How a unit sits in the stream: a picture's slice (and whether it begins
// a new picture), a unit that begins an access unit, or one that belongs to
// the access unit it follows.
struct UnitRole
{
    bool picture = false;
    bool firstOfPicture = false;
    bool beginsAccessUnit = false;
    bool key = false;
    bool restart = false; // a key picture whose order count is 0 (IDR)
    int64_t longest = 0;  // bytes a unit of its kind holds at most; 0 for no bound
};

UnitRole RoleOf(const UnitHead& head, bool h265)
{
    UnitRole role;
    if (h265) {
        const int type = (head.bytes[0] >> 1) & 0x3F;
        role.picture = type < 32;
        role.firstOfPicture = role.picture && (head.bytes[2] & 0x80) != 0;
        role.key = type >= 16 && type <= 23;
        role.restart = type == 19 || type == 20;
        role.beginsAccessUnit = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                                (type >= 48 && type <= 55);
        role.longest = type >= 32 && type <= 35 ? kLongestSet : type == 39 || type == 40 ? kLongestSei : 0;
    } else {
        const int type = head.bytes[0] & 0x1F;
        role.picture = type >= 1 && type <= 5;
        role.firstOfPicture = role.picture && (head.bytes[1] & 0x80) != 0;
        role.key = type == 5;
        role.restart = role.key;
        role.beginsAccessUnit = (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
        role.longest = type == 7 || type == 8 || type == 9 || type == 13 || type == 15 ? kLongestSet
                       : type == 6                                                     ? kLongestSei
                                                                                       : 0;
    }
    return role;
}

} // namespace

bool CElementaryStream::ParseName(const std::string& name, NameFields& fields)
{
    if (name.size() < kMinNameLength + 4 || name[0] != 'U' || !IsDigits(name, 1, 8) || name[9] != '-' ||
        !IsDigits(name, 10, 6) || name[19] < '1' || name[19] > '9' || !IsDigits(name, 32, 1)) {
        return false;
    }
    const std::string extension = name.substr(name.size() - 4);
    const bool h264 = EqualsIgnoringAsciiCase(extension, ".264");
    if (!h264 && !EqualsIgnoringAsciiCase(extension, ".265")) return false;
    fields.channel = name[19] - '1';
    fields.alarm = name[18] == 'A';
    fields.h265 = !h264;
    fields.frameRate = name[32] - '0';
    fields.start.year = static_cast<uint16_t>(Number(name, 1, 4));
    fields.start.month = static_cast<uint8_t>(Number(name, 5, 2));
    fields.start.day = static_cast<uint8_t>(Number(name, 7, 2));
    fields.start.hour = static_cast<uint8_t>(Number(name, 10, 2));
    fields.start.minute = static_cast<uint8_t>(Number(name, 12, 2));
    fields.start.second = static_cast<uint8_t>(Number(name, 14, 2));
    return true;
}

std::unique_ptr<CElementaryStream> CElementaryStream::Open(const char* path)
{
    if (path == nullptr) return nullptr;
    const std::string text = path;
    const size_t slash = text.find_last_of('/');
    NameFields fields;
    if (!ParseName(slash == std::string::npos ? text : text.substr(slash + 1), fields)) return nullptr;

    std::unique_ptr<CElementaryStream> stream(new CElementaryStream);
    off_t size = 0;
    stream->m_fd = OpenRegularFile(path, O_RDONLY, &size);
    if (!stream->m_fd.IsOpen()) return nullptr;
    stream->m_size = size;
    stream->m_path = text;
    stream->Index(fields.h265);
    stream->ReadHeads(fields.h265);
    std::vector<bool> writtenOver;
    const std::vector<bool> copies = stream->CopiedRuns(fields.h265, writtenOver, stream->m_copies);
    stream->DropUnits(copies, writtenOver);
    stream->CheckOversizedPictures(fields.h265);
    stream->CheckLastPicture(fields.h265);
    stream->Place(fields.h265);
    if (stream->m_units.empty()) return nullptr;
    for (const AccessUnit& unit : stream->m_units)
        stream->m_framesInOrder.push_back(unit.frame);
    std::sort(stream->m_framesInOrder.begin(), stream->m_framesInOrder.end());

    const double streamRate = stream->StreamFrameRate(fields.h265);
    stream->m_frameRate = streamRate > 0         ? streamRate
                          : fields.frameRate > 0 ? fields.frameRate
                                                 : kDefaultFrameRate;
    stFF_FileInfo_t& info = stream->m_info;
    info = fields.start;
    info.frameRate = static_cast<uint8_t>(std::lround(streamRate));
    info.channel = static_cast<uint8_t>(fields.channel);
    info.codecFlags = static_cast<uint8_t>((fields.alarm ? 0x10 : 0) | (fields.h265 ? 0x01 : 0));
    // The recording runs from its first picture to its last; pictures
    // before the first key frame (its bytes lost) do not show.
    const auto& units = stream->m_units;
    const auto shown = std::find_if(units.begin(), units.end(), [](const AccessUnit& u) { return u.Entry(); });
    const size_t from = shown == units.end() ? 0 : static_cast<size_t>(shown - units.begin());
    int64_t first = stream->TimeMs(from);
    int64_t last = first;
    for (size_t i = from; i < units.size(); ++i) {
        first = std::min(first, stream->TimeMs(i));
        last = std::max(last, stream->TimeMs(i));
    }
    info.firstMs = static_cast<uint32_t>(std::min<int64_t>(first, UINT32_MAX));
    info.durationMs = static_cast<uint32_t>(std::min<int64_t>(last - first, UINT32_MAX));
    if (stream->m_cut.bytes > 0 && stream->m_endPassedOver) {
        // A piece behind pictures passed over as copies: the recording
        // does not end there.
        stream->m_damageReport.Skipped(path, stream->m_cut.offset, stream->m_cut.bytes);
    } else if (stream->m_cut.bytes > 0) {
        stream->m_damageReport.Skipped(path, stream->m_cut.offset, stream->m_cut.bytes,
                                       {ReasonCode::CutShort, {int64_t{info.durationMs}}});
    }
    return stream;
}

void CElementaryStream::Index(bool h265)
{
    int64_t unitStart = -1; // of the access unit being gathered
    bool hasPicture = false;
    uint32_t heads = 0; // pictures begun in the unit: more than one where damage joined them
    bool key = false;
    bool restart = false;
    bool damaged = false;
    bool wiped = false; // its damage is a block of zeros
    auto close = [&](int64_t end) {
        if (unitStart < 0) return;
        const int64_t length = end - unitStart;
        if (damaged || (hasPicture && length > kMaxUnitBytes)) {
            // Passed over whole: the next access unit is the first intact one.
            Damage& last = m_damage.emplace_back(Damage{unitStart, length, m_units.size(), wiped});
            if (m_damage.size() > 1) {
                Damage& before = m_damage[m_damage.size() - 2];
                if (before.nextUnit == last.nextUnit && before.offset + before.bytes == last.offset &&
                    before.wiped == last.wiped) {
                    before.bytes += last.bytes;
                    m_damage.pop_back();
                }
            }
        } else if (hasPicture) {
            m_units.push_back(
                {unitStart, static_cast<uint32_t>(length), key, restart, std::max(heads, uint32_t{1})});
        } else {
            return; // parameter sets and other units stay with the picture that follows
        }
        unitStart = end;
        hasPicture = false;
        heads = 0;
        key = false;
        restart = false;
        damaged = false;
        wiped = false;
    };

    // The unit being read, which is damage where it runs on past its kind's bound.
    int64_t unitAt = -1;
    int64_t longest = 0;
    const auto endUnit = [&](int64_t end) {
        if (longest == 0 || end - unitAt <= longest) return;
        if (unitStart < 0) unitStart = unitAt;
        damaged = true;
    };

    std::vector<uint8_t> chunk(kScanChunk + kLookAhead);
    int64_t zeros = 0; // the zero bytes just before the byte looked at
    for (int64_t at = 0; at < m_size; at += static_cast<int64_t>(kScanChunk)) {
        const size_t got = ReadFileAt(m_fd.Get(), at, chunk.data(), chunk.size());
        const size_t limit = std::min(got, kScanChunk);
        for (size_t i = 0; i < limit; ++i) {
            if (chunk[i] == 0) {
                ++zeros;
                continue;
            }
            // A long run of zeros is no stream's: a block of it was wiped.
            if (zeros >= kDamageZeros) {
                if (unitStart < 0) unitStart = at + static_cast<int64_t>(i) - zeros;
                damaged = true;
                wiped = true;
            }
            const bool startCode = chunk[i] == 1 && zeros >= 2;
            const int64_t startCodeAt = at + static_cast<int64_t>(i) - std::min<int64_t>(zeros, 3);
            zeros = 0;
            if (!startCode) continue;
            UnitHead head{};
            for (size_t k = 0; k < 3 && i + 1 + k < got; ++k)
                head.bytes[k] = chunk[i + 1 + k];
            const UnitRole role = RoleOf(head, h265);
            endUnit(startCodeAt);
            unitAt = startCodeAt;
            longest = role.longest;
            if ((hasPicture || damaged) && (role.beginsAccessUnit || role.firstOfPicture)) close(startCodeAt);
            if (unitStart < 0) unitStart = startCodeAt;
            hasPicture = hasPicture || role.picture;
            if (role.firstOfPicture) ++heads;
            key = key || role.key;
            restart = restart || role.restart;
        }
        if (got < kScanChunk) break;
    }
    endUnit(m_size - zeros);
    if (zeros < kDamageZeros) {
        close(m_size);
        // Units that begin a picture the file's end cut off.
        if (unitStart >= 0 && unitStart < m_size) m_cut = {unitStart, m_size - unitStart};
    } else {
        // Zeros to the end (space a recorder took before it lost power):
        // the pictures end before them.
        close(m_size - zeros);
        unitStart = m_size - zeros;
        damaged = true;
        wiped = true;
        close(m_size);
    }
}

std::vector<bool> CElementaryStream::CopiedRuns(bool h265, std::vector<bool>& writtenOver,
                                               std::vector<Copy>& copies) const
{
    // Pictures whose bytes repeat others' come of a copy of the stream's own
    // bytes (a block written twice, or over other pictures): runs of them,
    // each with its other place (the pictures it repeats, `d` units before).
    struct Run
    {
        size_t from; // the later place's first unit
        size_t to;   // behind its last
        size_t d;
    };
    std::vector<Run> runs;
    std::unordered_map<size_t, size_t> first; // of each bytes' hash
    for (size_t i = 0; i < m_units.size(); ++i) {
        const auto [seen, fresh] = first.emplace(m_units[i].bytesHash, i);
        // A run goes on while its pictures repeat those as far before them,
        // whichever picture their bytes first stood in.
        if (!runs.empty() && runs.back().to == i &&
            m_units[i - runs.back().d].bytesHash == m_units[i].bytesHash) {
            ++runs.back().to;
        } else if (!fresh) {
            runs.push_back({i, i + 1, i - seen->second});
        }
    }
    std::vector<bool> drop(m_units.size(), false);
    // Pictures that repeat themselves in their places (a scene that does
    // not change) stand where their other place stands in its group: the
    // pictures beside the two places hold the same order counts, or the
    // two places begin and end groups alike. A copy stands anywhere.
    const auto alike = [&](size_t a, size_t b) {
        const bool endA = a >= m_units.size() || m_units[a].key;
        const bool endB = b >= m_units.size() || m_units[b].key;
        return (endA && endB) || (!endA && !endB && m_units[a].order && m_units[a].order == m_units[b].order);
    };
    const size_t groupLength = CommonGroupLength();
    const auto inPlace = [&](const Run& run) {
        const size_t from = run.from - run.d;
        // Two places that begin groups follow groups alike (the later one
        // a whole one where the other is the stream's start).
        const bool groups = m_units[from].key && m_units[run.from].key &&
                            GroupBefore(run.from) == (from == 0 ? groupLength : GroupBefore(from));
        // Else the pictures before them hold the same order counts (whose
        // low bits may run round within a group) as far from their key frames.
        const bool before = groups || (from > 0 && !m_units[from].key && m_units[from - 1].order &&
                                       m_units[from - 1].order == m_units[run.from - 1].order &&
                                       GroupBefore(from) == GroupBefore(run.from));
        // Behind the places the numbering goes on alike: a copy's last
        // picture, cut, is followed by the pictures it was put before.
        const auto next = [&](size_t at) -> std::optional<int64_t> {
            if (at + 1 >= m_units.size() || !m_units[at].order || !m_units[at + 1].order) return std::nullopt;
            return int64_t{*m_units[at + 1].order} - int64_t{*m_units[at].order};
        };
        const auto cut = [&](size_t a, size_t b) { return PieceOf(a, b) || PieceOf(b, a); };
        return before && alike(run.to - run.d, run.to) && next(run.to - run.d) == next(run.to) &&
               !cut(run.to - run.d, run.to) && (from == 0 || !cut(from - 1, run.from - 1));
    };
    // A copy's place lies between pictures its bytes cut short, its other
    // place between whole ones.
    const auto whole = [&](size_t from, size_t to) {
        return (from == 0 || DecodesWhole(from - 1, h265)) &&
               (to >= m_units.size() || DecodesWhole(to, h265));
    };
    struct Choice
    {
        size_t from[2]; // the earlier place, the later
        size_t to[2];
        bool whole[2];
    };
    std::vector<Choice> choices;
    for (const Run& run : runs) {
        // A copy without a key frame (whole, or cut where the copy begins)
        // leaves pictures whose numbers do not follow their group's: the
        // numbering passes over those.
        const size_t from = run.from - run.d;
        const bool keyed = std::any_of(m_units.begin() + static_cast<std::ptrdiff_t>(run.from),
                                       m_units.begin() + static_cast<std::ptrdiff_t>(run.to),
                                       [](const AccessUnit& unit) { return unit.key; }) ||
                           (from > 0 && m_units[from - 1].key && m_units[run.from - 1].key &&
                            (PieceOf(from - 1, run.from - 1) || PieceOf(run.from - 1, from - 1)));
        if (!keyed || inPlace(run)) continue;
        choices.push_back({{run.from - run.d, run.from},
                           {run.to - run.d, run.to},
                           {whole(run.from - run.d, run.to - run.d), whole(run.from, run.to)}});
    }
    if (choices.empty()) return drop;
    // One place of each run is the copy: those that make the fewest
    // stretches of passed-over pictures (one copy is one stretch, though it
    // holds both earlier and later pictures), then those between cut
    // pictures, then the later places; but of two places side by side the
    // earlier, unless it opens the stream: bytes copied over those right
    // before them leave the copy there, and of bytes inserted again right
    // behind themselves either place is the copy. Beyond a few runs, the
    // later places.
    constexpr size_t kMaxWeighed = 12;
    constexpr size_t kMaxGap = 2; // pictures the copy's ends cut short, between two runs of it
    const size_t ways = choices.size() <= kMaxWeighed ? size_t{1} << choices.size() : 1;
    size_t best = ways - 1;
    std::tuple<size_t, size_t, size_t> bestScore{SIZE_MAX, SIZE_MAX, SIZE_MAX};
    for (size_t way = 0; way < ways; ++way) {
        std::vector<std::pair<size_t, size_t>> stretches;
        size_t wholePlaces = 0;
        size_t unusual = 0;
        for (size_t k = 0; k < choices.size(); ++k) {
            const size_t side = ways == 1 ? 1 : (way >> k) & 1;
            stretches.emplace_back(choices[k].from[side], choices[k].to[side]);
            wholePlaces += choices[k].whole[side] ? 1 : 0;
            const size_t usual =
                choices[k].from[0] > 0 && choices[k].to[0] + kMaxGap >= choices[k].from[1] ? 0 : 1;
            unusual += side == usual ? 0 : 1;
        }
        std::sort(stretches.begin(), stretches.end());
        size_t count = 0;
        size_t reach = 0;
        for (const auto& [from, to] : stretches) {
            if (count == 0 || from > reach + kMaxGap) ++count;
            reach = std::max(reach, to);
        }
        const std::tuple<size_t, size_t, size_t> score{count, wholePlaces, unusual};
        if (score < bestScore) {
            bestScore = score;
            best = way;
        }
    }
    // The copy, with the pictures its ends cut short: those between its
    // runs, its first where the copy begins inside a picture (the end of the
    // picture before its other place), and its last, cut where the copy
    // ends (it has the head of the picture behind its other place, and runs
    // on into the bytes the copy was put before).
    // A copy right before its source whose first picture is cut (the head
    // of one picture joined to the tail of another) was written over the
    // pictures there: bytes inserted again right behind themselves leave
    // whole the picture before the earlier place.
    struct Stretch
    {
        size_t from;
        size_t to;
        bool over;
        auto operator<=>(const Stretch&) const = default;
    };
    std::vector<Stretch> stretches;
    for (size_t k = 0; k < choices.size(); ++k) {
        const size_t side = ways == 1 ? 1 : (best >> k) & 1;
        const size_t from = choices[k].from[side];
        const size_t to = choices[k].to[side];
        const size_t otherFrom = choices[k].from[1 - side];
        const size_t other = choices[k].to[1 - side];
        const bool cutFirst = from > 0 && otherFrom > 0 && EndsLike(from - 1, otherFrom - 1);
        const bool cutLast = to < m_units.size() && other < m_units.size() &&
                             m_units[to].key == m_units[other].key && m_units[to].order &&
                             m_units[to].order == m_units[other].order;
        const bool over = side == 0 && choices[k].to[0] + kMaxGap >= choices[k].from[1] && from > 0 &&
                          !DecodesWhole(from - 1, h265);
        stretches.push_back({cutFirst ? from - 1 : from, cutLast ? to + 1 : to, over});
        copies.push_back({m_units[from].offset, m_units[to - 1].offset + m_units[to - 1].length,
                          m_units[otherFrom].offset, m_units[other - 1].offset});
    }
    std::sort(stretches.begin(), stretches.end());
    writtenOver.assign(m_units.size(), false);
    for (size_t k = 0; k < stretches.size(); ++k) {
        const bool joined = k + 1 < stretches.size() && stretches[k + 1].from <= stretches[k].to + kMaxGap;
        const size_t to = std::max(joined ? stretches[k + 1].from : stretches[k].to, stretches[k].to);
        const auto first = static_cast<std::ptrdiff_t>(stretches[k].from);
        std::fill(drop.begin() + first, drop.begin() + static_cast<std::ptrdiff_t>(to), true);
        std::fill(writtenOver.begin() + first, writtenOver.begin() + static_cast<std::ptrdiff_t>(to),
                  stretches[k].over);
    }
    return drop;
}

size_t CElementaryStream::GroupBefore(size_t unit) const
{
    size_t at = unit;
    while (at > 0 && !m_units[at - 1].key)
        --at;
    return at == 0 ? 0 : unit - (at - 1);
}

size_t CElementaryStream::CommonGroupLength() const
{
    std::map<size_t, size_t> lengths;
    for (size_t i = 1; i < m_units.size(); ++i)
        if (m_units[i].key) ++lengths[GroupBefore(i)];
    if (lengths.empty()) return 0;
    return std::max_element(lengths.begin(), lengths.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

bool CElementaryStream::PieceOf(size_t a, size_t b) const
{
    if (a >= m_units.size() || b >= m_units.size() || m_units[a].length >= m_units[b].length) return false;
    const uint32_t length = std::min(m_units[a].length, kHeadBytes);
    std::vector<uint8_t> piece(length);
    std::vector<uint8_t> start(length);
    std::vector<uint8_t> end(length);
    const AccessUnit& whole = m_units[b];
    return ReadFileExactly(m_fd.Get(), m_units[a].offset + (m_units[a].length - length), piece.data(),
                           length) &&
           ReadFileExactly(m_fd.Get(), whole.offset, start.data(), length) &&
           ReadFileExactly(m_fd.Get(), whole.offset + (whole.length - length), end.data(), length) &&
           ((m_units[a].length == length && piece == start) || piece == end);
}

bool CElementaryStream::EndsLike(size_t a, size_t b) const
{
    if (a >= m_units.size() || b >= m_units.size()) return false;
    if (PieceOf(a, b)) return true;
    const AccessUnit& cut = m_units[a];
    const AccessUnit& whole = m_units[b];
    if (cut.length < kSameEnd || whole.length < kSameEnd || cut.bytesHash == whole.bytesHash) return false;
    std::vector<uint8_t> ends(2 * kSameEnd);
    return ReadFileExactly(m_fd.Get(), cut.offset + cut.length - kSameEnd, ends.data(), kSameEnd) &&
           ReadFileExactly(m_fd.Get(), whole.offset + whole.length - kSameEnd, ends.data() + kSameEnd,
                           kSameEnd) &&
           std::equal(ends.begin(), ends.begin() + kSameEnd, ends.begin() + kSameEnd);
}

CElementaryStream::UsualLengths CElementaryStream::UsualPictureLengths() const
{
    UsualLengths usual{};
    for (const bool key : {false, true}) {
        std::vector<uint32_t> lengths;
        for (const AccessUnit& unit : m_units)
            if (unit.key == key) lengths.push_back(unit.length);
        if (lengths.size() < kMinUsualPictures) continue;
        std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2),
                         lengths.end());
        usual[key ? 1 : 0] = lengths[lengths.size() / 2];
    }
    return usual;
}

bool CElementaryStream::Oversized(const AccessUnit& unit, const UsualLengths& usual)
{
    const uint64_t common = usual[unit.key ? 1 : 0];
    return common != 0 && unit.length > std::max(kOversizeFactor * common, common + kOversizeBytes);
}

void CElementaryStream::CheckOversizedPictures(bool h265)
{
    // Oversized and failing to decode: bytes were inserted into it, or
    // written over its end and the heads of the pictures behind it.
    const UsualLengths usual = UsualPictureLengths();
    std::vector<bool> drop(m_units.size(), false);
    for (size_t i = 0; i < m_units.size(); ++i)
        drop[i] = Oversized(m_units[i], usual) && !DecodesWhole(i, h265);
    DropUnits(drop);
}

void CElementaryStream::CheckLastPicture(bool h265)
{
    // A file cut inside its last picture leaves it short.
    if (m_units.empty() || DecodesWhole(m_units.size() - 1, h265)) return;
    const AccessUnit& unit = m_units.back();
    const int64_t end = m_cut.bytes > 0 ? m_cut.offset + m_cut.bytes : unit.offset + unit.length;
    m_cut = {unit.offset, end - unit.offset};
    m_units.pop_back();
}

bool CElementaryStream::DecodesWhole(size_t index, bool h265) const
{
    // With the key frame before it, whose parameter sets it needs; a
    // picture that runs short of its bytes fails to decode.
    size_t key = index;
    while (key > 0 && !m_units[key].key)
        --key;
    const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool whole = true; // where it cannot be told
    if (context != nullptr && packet != nullptr && frame != nullptr) {
        context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) == 0) {
            const std::vector<size_t> units =
                key == index ? std::vector<size_t>{index} : std::vector<size_t>{key, index};
            // The picture fails, or is decoded with parts of it made up.
            const auto decodedWhole = [&] {
                bool clean = true;
                while (avcodec_receive_frame(context, frame) == 0) {
                    clean = clean && (frame->decode_error_flags & (FF_DECODE_ERROR_INVALID_BITSTREAM |
                                                                   FF_DECODE_ERROR_CONCEALMENT_ACTIVE)) == 0;
                }
                return clean;
            };
            for (const size_t i : units) {
                const AccessUnit& unit = m_units[i];
                if (av_new_packet(packet, static_cast<int>(unit.length)) != 0) break;
                const bool read = ReadFileExactly(m_fd.Get(), unit.offset, packet->data, unit.length);
                const int sent = read ? avcodec_send_packet(context, packet) : 0;
                av_packet_unref(packet);
                if (i != index) {
                    decodedWhole();
                    continue;
                }
                whole = sent >= 0 && decodedWhole();
                if (whole && avcodec_send_packet(context, nullptr) == 0) whole = decodedWhole();
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return whole;
}

void CElementaryStream::DropUnits(const std::vector<bool>& drop, const std::vector<bool>& writtenOver)
{
    if (std::none_of(drop.begin(), drop.end(), [](bool d) { return d; })) return;
    std::vector<AccessUnit> kept;
    std::vector<size_t> newIndex(m_units.size() + 1); // of each old unit's place among those kept
    std::vector<Damage> damage;
    for (size_t i = 0; i < m_units.size(); ++i) {
        newIndex[i] = kept.size();
        if (!drop[i]) {
            kept.push_back(m_units[i]);
            continue;
        }
        const AccessUnit& unit = m_units[i];
        const bool over = !writtenOver.empty() && writtenOver[i];
        if (!damage.empty() && damage.back().nextUnit == kept.size() &&
            damage.back().offset + damage.back().bytes == unit.offset) {
            damage.back().bytes += unit.length;
            damage.back().wiped = damage.back().wiped || over;
        } else {
            damage.push_back({unit.offset, unit.length, kept.size(), over});
        }
    }
    newIndex[m_units.size()] = kept.size();
    for (Damage& d : m_damage)
        d.nextUnit = newIndex[d.nextUnit];
    m_damage.insert(m_damage.end(), damage.begin(), damage.end());
    std::sort(m_damage.begin(), m_damage.end(),
              [](const Damage& a, const Damage& b) { return a.offset < b.offset; });
    m_units = std::move(kept);
}

void CElementaryStream::ReadHeads(bool h265)
{
    // The parameter sets as the stream last gave them, by id.
    std::map<int, H264Sps> sps264;
    std::map<int, H264Pps> pps264;
    std::map<int, H265Sps> sps265;
    std::map<int, H265Pps> pps265;
    std::vector<uint8_t> bytes(kHeadBytes);
    std::vector<uint8_t> tail(kHeadBytes);
    const auto hashOf = [](const uint8_t* data, size_t size) {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size));
    };
    // Whether the unit's sets were known, its picture's head read where they were.
    const auto read = [&](AccessUnit& unit, bool hash) {
        const uint32_t length = std::min(unit.length, kHeadBytes);
        if (!ReadFileExactly(m_fd.Get(), unit.offset, bytes.data(), length)) return true;
        if (hash) {
            // Its first and last bytes and its length tell one picture from
            // another: pictures of a scene whose top does not change begin alike.
            unit.bytesHash = hashOf(bytes.data(), length) ^ (std::hash<uint32_t>{}(unit.length) << 1);
            if (unit.length > length &&
                ReadFileExactly(m_fd.Get(), unit.offset + unit.length - kHeadBytes, tail.data(), tail.size()))
                unit.bytesHash ^= hashOf(tail.data(), tail.size()) * 31;
        }
        bool recoveryPoint = false;
        for (const std::span<const uint8_t> nal :
             SplitAnnexB(std::span<const uint8_t>(bytes.data(), length))) {
            if (h265) {
                if (auto sps = ParseH265Sps(nal)) sps265[sps->id] = *sps;
                if (auto pps = ParseH265Pps(nal)) pps265[pps->id] = *pps;
                if (H265UnitType(nal[0]) >= 32) continue;
                const auto head = ParseH265SliceHead(nal);
                const auto pps = head ? pps265.find(head->ppsId) : pps265.end();
                const auto sps = pps != pps265.end() ? sps265.find(pps->second.spsId) : sps265.end();
                if (sps == sps265.end()) return !head;
                unit.order = ParseH265SliceOrder(nal, pps->second, sps->second);
                unit.orderModulus = uint32_t{1} << sps->second.orderLsbBits;
                return true;
            }
            const int type = H264UnitType(nal[0]);
            if (auto sps = ParseH264Sps(nal)) sps264[sps->id] = *sps;
            if (auto pps = ParseH264Pps(nal)) pps264[pps->id] = *pps;
            recoveryPoint = recoveryPoint || H264HasRecoveryPoint(nal);
            if (type != 1 && type != 5) continue;
            const auto head = ParseH264SliceHead(nal);
            // An intra picture at a recovery point opens a group whose
            // order counts go on from the group before (an open group).
            unit.recoveryPoint = !unit.key && head && head->intra && recoveryPoint;
            const auto pps = head ? pps264.find(head->ppsId) : pps264.end();
            const auto sps = pps != pps264.end() ? sps264.find(pps->second.spsId) : sps264.end();
            if (sps == sps264.end()) return !head;
            const auto frame = ParseH264SliceFrame(nal, sps->second);
            if (!frame) return true;
            unit.keyId = frame->idrPicId;
            if (sps->second.orderType == 0) {
                unit.order = frame->orderLsb;
                unit.orderModulus = uint32_t{1} << sps->second.orderLsbBits;
            } else {
                // Counted by frame numbers: two a frame, one less for a
                // picture nothing refers to.
                unit.orderModulus = uint32_t{2} << sps->second.frameNumBits;
                const uint32_t doubled =
                    2 * frame->frameNum + unit.orderModulus - (H264RefIdc(nal[0]) != 0 ? 0 : 1);
                unit.order = type == 5 ? 0 : doubled % unit.orderModulus;
            }
            return true;
        }
        return true;
    };
    // Pictures before the stream's first parameter sets are read again with them.
    std::vector<size_t> again;
    for (size_t i = 0; i < m_units.size(); ++i)
        if (!read(m_units[i], true)) again.push_back(i);
    for (const size_t i : again)
        read(m_units[i], false);
}

void CElementaryStream::Place(bool h265)
{
    std::vector<CPicturePlacement::Picture> pictures;
    std::vector<bool> damageBefore(m_units.size() + 1, false);
    for (const Damage& damage : m_damage)
        damageBefore[damage.nextUnit] = true;
    std::unordered_map<size_t, size_t> hashes;
    for (const AccessUnit& unit : m_units)
        ++hashes[unit.bytesHash];
    for (size_t i = 0; i < m_units.size(); ++i) {
        const AccessUnit& unit = m_units[i];
        pictures.push_back({unit.offset, unit.length, unit.restart, unit.heads, unit.order, unit.orderModulus,
                            unit.keyId, damageBefore[i], hashes[unit.bytesHash] > 1});
    }
    std::vector<CPicturePlacement::Wiped> wiped;
    for (const Damage& damage : m_damage)
        if (damage.wiped) wiped.push_back({damage.offset, damage.bytes});
    const std::vector<CPicturePlacement::Placed> placed =
        CPicturePlacement(pictures, wiped).Frames([&](size_t i) { return DecodesWhole(i, h265); });
    std::vector<bool> drop(m_units.size());
    std::vector<size_t> runs;
    for (size_t i = 0; i < m_units.size(); ++i) {
        drop[i] = !placed[i].frame;
        m_units[i].frame = placed[i].frame.value_or(0);
        if (!drop[i]) runs.push_back(placed[i].run);
    }
    m_endPassedOver = !drop.empty() && drop.back();
    DropUnits(drop);
    InShowingOrder(runs);
}

void CElementaryStream::InShowingOrder(const std::vector<size_t>& runs)
{
    // Runs of a block out of its place are read where they show; the
    // pictures of each in file order, as they decode.
    if (std::is_sorted(runs.begin(), runs.end())) return;
    std::vector<size_t> order(m_units.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return runs[a] < runs[b]; });
    std::vector<size_t> newIndex(m_units.size() + 1, m_units.size());
    std::vector<AccessUnit> units;
    for (const size_t i : order) {
        newIndex[i] = units.size();
        units.push_back(m_units[i]);
    }
    // Damage is told before the picture behind it in the file; pictures
    // lost at a seam where no damage was passed over are told there too.
    std::vector<bool> told(units.size() + 1, false);
    for (Damage& d : m_damage) {
        d.nextUnit = newIndex[d.nextUnit];
        told[d.nextUnit] = true;
    }
    std::vector<int64_t> frames;
    for (const AccessUnit& unit : units)
        frames.push_back(unit.frame);
    std::sort(frames.begin(), frames.end());
    for (size_t r = 1; r < units.size(); ++r) {
        const bool seam = order[r] != order[r - 1] + 1;
        const auto below = std::lower_bound(frames.begin(), frames.end(), units[r].frame);
        if (seam && !told[r] && below != frames.begin() && *std::prev(below) + 1 < units[r].frame)
            m_damage.push_back({units[r].offset, 0, r});
    }
    std::stable_sort(m_damage.begin(), m_damage.end(),
                     [](const Damage& a, const Damage& b) { return a.nextUnit < b.nextUnit; });
    m_units = std::move(units);
}

double CElementaryStream::StreamFrameRate(bool h265) const
{
    const auto firstKey =
        std::find_if(m_units.begin(), m_units.end(), [](const AccessUnit& u) { return u.key; });
    if (firstKey == m_units.end()) return 0;
    const uint32_t length = std::min(firstKey->length, kParameterBytes);
    std::vector<uint8_t> bytes(length + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (!ReadFileExactly(m_fd.Get(), firstKey->offset, bytes.data(), length)) return 0;
    AVCodecParserContext* parser = av_parser_init(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    double rate = 0;
    if (parser != nullptr && context != nullptr) {
        parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(parser, context, &out, &outSize, bytes.data(), static_cast<int>(length),
                         AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (context->framerate.num > 0 && context->framerate.den > 0) {
            rate = av_q2d(context->framerate);
            // H.264 counts its timing in fields: two ticks per frame.
            if (!h265) rate /= 2;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return rate >= 1 && rate <= kMaxFrameRate ? rate : 0;
}

int64_t CElementaryStream::TimeMs(size_t index) const
{
    return FrameMs(m_units[index].frame);
}

int64_t CElementaryStream::RecordingMs(int64_t frame) const
{
    // From the recording's start: its first picture shown.
    return std::max<int64_t>(0, FrameMs(frame) - int64_t{m_info.firstMs});
}

int64_t CElementaryStream::FrameMs(int64_t frame) const
{
    return std::llround(static_cast<double>(frame) * 1000 / m_frameRate);
}

void CElementaryStream::ReportDamageBefore(size_t index)
{
    // The pictures before the first key frame do not show: a reading that
    // begins there has passed the damage before them too.
    const auto firstKey =
        std::find_if(m_units.begin(), m_units.end(), [](const AccessUnit& u) { return u.Entry(); });
    const bool first = firstKey != m_units.end() && index == static_cast<size_t>(firstKey - m_units.begin());
    // Ranges side by side before one picture lost its pictures together:
    // the first tells them.
    std::optional<size_t> told;
    for (const Damage& damage : m_damage) {
        if (damage.nextUnit != index && !(first && damage.nextUnit < index)) continue;
        const bool tells = told != damage.nextUnit;
        told = damage.nextUnit;
        // A copy among the bytes is told with the span it repeats; beside
        // pictures lost there, on its own.
        const ReadReason lost = tells ? LostBefore(damage.nextUnit) : ReadReason{};
        const std::optional<Copy> copy = CopyIn(damage);
        const ReadReason repeats = copy ? Repeats(*copy) : ReadReason{};
        const bool apart = lost.code == ReasonCode::RecordingLost && repeats.code != ReasonCode::None;
        m_damageReport.Skipped(m_path.c_str(), damage.offset, damage.bytes, apart || !copy ? lost : repeats);
        if (apart) m_damageReport.Skipped(m_path.c_str(), copy->offset, copy->end - copy->offset, repeats);
    }
}

ReadReason CElementaryStream::LostBefore(size_t index) const
{
    // The lowest picture the reading goes on with (pictures stored out of
    // order follow their group's first behind the damage), and the highest
    // shown below it: the pictures between them are missing.
    constexpr size_t kReordered = 4;
    std::optional<int64_t> after;
    for (size_t i = index; i < m_units.size() && i < index + kReordered && (i == index || !m_units[i].key); ++i)
        after = std::min(after.value_or(m_units[i].frame), m_units[i].frame);
    if (!after && index == m_units.size() && !m_framesInOrder.empty()) after = PictureAfterTail();
    if (!after) return {};
    const auto below = std::lower_bound(m_framesInOrder.begin(), m_framesInOrder.end(), *after);
    const std::optional<int64_t> before =
        below == m_framesInOrder.begin() ? std::nullopt : std::optional<int64_t>(*std::prev(below));
    if (before && *before + 1 == *after) return {};
    return {ReasonCode::RecordingLost, {before ? RecordingMs(*before) : 0, RecordingMs(*after)}};
}

std::optional<CElementaryStream::Copy> CElementaryStream::CopyIn(const Damage& damage) const
{
    const auto copy = std::find_if(m_copies.begin(), m_copies.end(), [&](const Copy& c) {
        return c.offset < damage.offset + damage.bytes && damage.offset < c.end;
    });
    return copy == m_copies.end() ? std::nullopt : std::optional<Copy>(*copy);
}

ReadReason CElementaryStream::Repeats(const Copy& copy) const
{
    std::optional<int64_t> low, high;
    for (const AccessUnit& unit : m_units) {
        if (unit.offset < copy.sourceFirst || unit.offset > copy.sourceLast) continue;
        low = std::min(low.value_or(unit.frame), unit.frame);
        high = std::max(high.value_or(unit.frame), unit.frame);
    }
    if (!low) return {};
    return {ReasonCode::RecordingRepeated, {RecordingMs(*low), RecordingMs(*high)}};
}

std::optional<int64_t> CElementaryStream::PictureAfterTail() const
{
    // Bytes over the stream's tail held about as many pictures as the
    // stream's own pictures take on average; zeros to the end are space a
    // recorder took, no pictures.
    int64_t bytes = 0;
    for (const Damage& damage : m_damage) {
        if (damage.nextUnit == m_units.size() && !damage.wiped) bytes += damage.bytes;
    }
    int64_t shown = 0;
    for (const AccessUnit& unit : m_units)
        shown += unit.length;
    if (bytes == 0 || shown == 0) return std::nullopt;
    const double mean = static_cast<double>(shown) / static_cast<double>(m_units.size());
    const int64_t lost = std::max<int64_t>(1, std::llround(static_cast<double>(bytes) / mean));
    return m_framesInOrder.back() + lost + 1;
}

int CElementaryStream::Deliver(size_t index, stFF_AVFrame_t& frame)
{
    const AccessUnit& unit = m_units[index];
    if (frame.buffer == nullptr) return 1;
    if (unit.length > frame.bufferSize) {
        frame.length = unit.length;
        return FF_FRAME_TOO_LARGE;
    }
    if (!ReadFileExactly(m_fd.Get(), unit.offset, frame.buffer, unit.length)) return 1;
    frame.type = unit.Entry() ? FF_FRAME_KEY : FF_FRAME_VIDEO;
    frame.length = unit.length;
    frame.timeMs = TimeMs(index);
    m_position = index + 1;
    return 0;
}

void CElementaryStream::BeginAt(size_t key)
{
    m_begunAt = m_units[key].restart ? std::nullopt : std::optional<size_t>(key);
}

bool CElementaryStream::Undecodable(size_t index) const
{
    return m_begunAt && index != *m_begunAt && !m_units[index].Entry() &&
           m_units[index].frame < m_units[*m_begunAt].frame;
}

int CElementaryStream::Read(stFF_AVFrame_t& frame)
{
    // What was passed over before the next unit is told as the reading
    // reaches it.
    ReportDamageBefore(m_position);
    while (m_position < m_units.size() && Undecodable(m_position))
        ReportDamageBefore(++m_position);
    if (m_position >= m_units.size()) return 1;
    if (m_begunAt && m_units[m_position].Entry() && m_position != *m_begunAt) m_begunAt.reset();
    return Deliver(m_position, frame);
}

int CElementaryStream::ReadNextKey(stFF_AVFrame_t& frame)
{
    for (size_t i = m_position; i < m_units.size(); ++i) {
        if (!m_units[i].Entry()) continue;
        BeginAt(i);
        return Deliver(i, frame);
    }
    return 1;
}

int CElementaryStream::ReadPreviousKey(stFF_AVFrame_t& frame)
{
    // Before the frame read last, which sits just behind the position.
    for (size_t i = m_position; i >= 2; --i) {
        if (!m_units[i - 2].Entry()) continue;
        BeginAt(i - 2);
        return Deliver(i - 2, frame);
    }
    return 1;
}

int CElementaryStream::Seek(int64_t timeMs)
{
    std::optional<size_t> chosen;
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (!m_units[i].Entry()) continue;
        if (!chosen || TimeMs(i) <= timeMs) chosen = i;
        if (TimeMs(i) > timeMs) break;
    }
    if (!chosen) return -1;
    m_position = *chosen;
    BeginAt(m_position);
    return 0;
}
