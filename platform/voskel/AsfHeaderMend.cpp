#include "AsfHeaderMend.h"

#include "AsfLayout.h"
#include "AsfPacket.h"
#include "LittleEndian.h"
#include "RegularFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <optional>

namespace {

using namespace asf;

// The objects a header holds, as far as they are mended.
constexpr const Guid* kHeaderObjects[] = {&kFileProperties,    &kStreamProperties, &kHeaderExtension,
                                          &kCodecList,         &kContentDescription, &kExtendedContent,
                                          &kStreamBitrates,    &kPadding};
constexpr const Guid* kStreamTypes[] = {&kAudioMedia, &kVideoMedia, &kCommandMedia};
constexpr const Guid* kErrorCorrections[] = {&kNoErrorCorrection, &kAudioSpread};
constexpr const Guid* kDataObject[] = {&kData};

// A damaged identifier differs from its own in at most this many bits, and
// from every other in more than twice as many (the stream types differ in
// 10 bits only).
constexpr int kGuidSlack = 12;
// No writer makes larger packets; a packet's head takes no more.
constexpr uint32_t kLargestPacket = 1 << 20;
constexpr size_t kPacketHead = 40;
// The packets read for the streams they carry, and from the end for the
// last time.
constexpr int kPacketsLooked = 64;
constexpr int64_t kTailLooked = 16;
constexpr int64_t kDayMs = 86400000;
// Bytes that look like a packet's start within others are passed over; so
// many are tried at most, which bounds the reading of a hostile file.
constexpr int kSyncsTried = 32;

// The identifier of `candidates` the 16 bytes at `at` are, a few bits of it
// flipped at most: the nearest, where no other lies as near.
const Guid* Recognise(std::span<const uint8_t> head, size_t at, std::span<const Guid* const> candidates)
{
    if (at > head.size() || head.size() - at < 16) return nullptr;
    // Only distances up to twice the slack decide; a candidate further off
    // is given up on at once (most bytes of a header are no identifier).
    constexpr int kFarOff = 2 * kGuidSlack + 1;
    const Guid* best = nullptr;
    int nearest = kFarOff, next = kFarOff;
    for (const Guid* guid : candidates) {
        int bits = 0;
        for (size_t i = 0; i < 16 && bits < kFarOff; ++i)
            bits += std::popcount(static_cast<unsigned>(head[at + i] ^ (*guid)[i]));
        if (bits < nearest) {
            next = nearest;
            nearest = bits;
            best = guid;
        } else if (bits < next) {
            next = bits;
        }
    }
    return nearest <= kGuidSlack && next > 2 * nearest ? best : nullptr;
}

// Writes into the head and keeps the span of what it changed.
class CMender
{
public:
    CMender(std::vector<uint8_t>& head) : m_head(head) {}

    void Put(size_t at, std::span<const uint8_t> bytes)
    {
        if (at + bytes.size() > m_head.size() || std::equal(bytes.begin(), bytes.end(), m_head.begin() + at)) return;
        std::copy(bytes.begin(), bytes.end(), m_head.begin() + static_cast<std::ptrdiff_t>(at));
        m_first = std::min(m_first, at);
        m_end = std::max(m_end, at + bytes.size());
    }
    void PutGuid(size_t at, const Guid& guid) { Put(at, guid); }
    void Put16(size_t at, uint16_t value) { PutLe(at, value, 2); }
    void Put32(size_t at, uint32_t value) { PutLe(at, value, 4); }
    void Put64(size_t at, uint64_t value) { PutLe(at, value, 8); }

    AsfHeaderMend Mended() const
    {
        AsfHeaderMend mended;
        if (m_end <= m_first) return mended;
        mended.from = static_cast<int64_t>(m_first);
        mended.bytes = static_cast<int64_t>(m_end - m_first);
        return mended;
    }

private:
    void PutLe(size_t at, uint64_t value, size_t size)
    {
        uint8_t bytes[8];
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        Put(at, {bytes, size});
    }

    std::vector<uint8_t>& m_head;
    size_t m_first = SIZE_MAX;
    size_t m_end = 0;
};

// A packet's head holds at `at` of the file.
bool HeadAt(int fd, int64_t at, int64_t size)
{
    uint8_t bytes[kPacketHead];
    const size_t got = at >= 0 && at < size ? ReadFileAt(fd, at, bytes, sizeof bytes) : 0;
    return got >= sizeof kPacketSync && std::memcmp(bytes, kPacketSync, sizeof kPacketSync) == 0 &&
           AsfPacketHeadHolds({bytes, got}, kLargestPacket);
}

// The packet of `packetSize` bytes at `at`, its payloads of any stream.
std::optional<AsfPacketContent> PacketAt(int fd, int64_t at, uint32_t packetSize)
{
    std::vector<uint8_t> bytes(packetSize);
    if (!ReadFileExactly(fd, at, bytes.data(), bytes.size())) return std::nullopt;
    return ParseAsfPacket(bytes, packetSize, [](int) { return true; });
}

// The size of the packets from the first at `first`: the one the file
// properties give where packets stand there, else the distance to the next
// packet's head; 0 when neither tells.
uint32_t FindPacketSize(int fd, int64_t size, int64_t first, uint32_t told)
{
    const auto fits = [&](uint32_t packetSize) {
        return packetSize > 0 && packetSize <= kLargestPacket &&
               (first + packetSize >= size || HeadAt(fd, first + packetSize, size));
    };
    if (fits(told)) return told;
    std::vector<uint8_t> block(kLargestPacket);
    const size_t got = ReadFileAt(fd, first + 1, block.data(), block.size());
    int tries = 0;
    for (size_t i = 0; i + sizeof kPacketSync <= got && tries < kSyncsTried; ++i) {
        if (std::memcmp(block.data() + i, kPacketSync, sizeof kPacketSync) != 0) continue;
        ++tries;
        const auto packetSize = static_cast<uint32_t>(i + 1);
        if (HeadAt(fd, first + packetSize, size) &&
            (first + 2 * int64_t{packetSize} >= size || HeadAt(fd, first + 2 * int64_t{packetSize}, size)))
            return packetSize;
    }
    return 0;
}

// Where the data object begins: behind the header whose size the head
// tells, or where its identifier stands with a packet behind it.
std::optional<size_t> FindData(std::span<const uint8_t> head, int fd, int64_t size)
{
    const uint64_t told = head.size() >= kHeaderObjectSize ? Le64(head.data() + kObjectSizeAt) : 0;
    // A huge size told must not wrap around.
    if (told >= kHeaderObjectSize && told <= head.size() && head.size() - told >= kDataObjectHeadSize &&
        Recognise(head, told, kDataObject))
        return static_cast<size_t>(told);
    int tries = 0;
    for (size_t at = kHeaderObjectSize; at + kDataObjectHeadSize <= head.size() && tries < kSyncsTried; ++at) {
        if (!Recognise(head, at, kDataObject)) continue;
        ++tries;
        if (HeadAt(fd, static_cast<int64_t>(at + kDataObjectHeadSize), size)) return at;
    }
    // Where no identifier is left: before the first packet that others of
    // one size follow.
    tries = 0;
    for (size_t at = kHeaderObjectSize + kObjectHeadSize + kDataObjectHeadSize; at + sizeof kPacketSync <= head.size() && tries < kSyncsTried;
         ++at) {
        if (std::memcmp(head.data() + at, kPacketSync, sizeof kPacketSync) != 0 || !HeadAt(fd, static_cast<int64_t>(at), size))
            continue;
        ++tries;
        if (FindPacketSize(fd, size, static_cast<int64_t>(at), 0) > 0) return at - kDataObjectHeadSize;
    }
    return std::nullopt;
}

// Whether the objects from `at` on follow one another to `end` by their sizes.
bool WalksTo(std::span<const uint8_t> head, size_t at, size_t end)
{
    while (at + kObjectHeadSize <= end) {
        const uint64_t size = Le64(head.data() + at + kObjectSizeAt);
        if (size < kObjectHeadSize || size > end - at) return false;
        at += static_cast<size_t>(size);
    }
    return at == end;
}

// Where the objects of the header that ends at `end` lie, told in one pass
// over it: the positions that hold the identifier of an object a header
// holds, and from which positions the objects walk to the end by their
// sizes. Every question after that costs a few steps, however many objects
// the header holds and however their sizes lie.
class CObjectLayout
{
public:
    CObjectLayout(std::span<const uint8_t> head, size_t end, int64_t& steps)
        : m_head(head), m_end(end), m_walks(end + 1, kUnknown), m_steps(steps)
    {
        for (size_t at = kHeaderObjectSize; at + kObjectHeadSize <= end; ++at) {
            ++m_steps;
            if (Recognise(head, at, kHeaderObjects) != nullptr) m_recognised.push_back(at);
        }
        // For each recognised position, the first from it on that walks.
        m_nextWalking.resize(m_recognised.size() + 1, m_recognised.size());
        for (size_t i = m_recognised.size(); i-- > 0;)
            m_nextWalking[i] = WalksToEnd(m_recognised[i]) ? i : m_nextWalking[i + 1];
    }

    // The size the object at `at` has: the one it tells where the objects
    // behind it follow on; else up to the next object that is told apart
    // (the first from which the rest walk to the end by their sizes), or to
    // the end.
    size_t ObjectSize(size_t at) const
    {
        ++m_steps;
        const uint64_t told = Le64(m_head.data() + at + kObjectSizeAt);
        if (told >= kObjectHeadSize && told <= m_end - at &&
            (at + told == m_end || Recognised(at + told) || WalksToEnd(at + static_cast<size_t>(told))))
            return static_cast<size_t>(told);
        const size_t first = static_cast<size_t>(
            std::lower_bound(m_recognised.begin(), m_recognised.end(), at + kObjectHeadSize) - m_recognised.begin());
        if (m_nextWalking[first] < m_recognised.size()) return m_recognised[m_nextWalking[first]] - at;
        return (first < m_recognised.size() ? m_recognised[first] : m_end) - at;
    }

private:
    static constexpr int8_t kUnknown = -1;

    bool Recognised(size_t at) const { return std::binary_search(m_recognised.begin(), m_recognised.end(), at); }

    // Follows the sizes from `at`, and keeps the answer for every position
    // passed: each position is followed once.
    bool WalksToEnd(size_t at) const
    {
        std::vector<size_t> passed;
        int8_t walks = 0;
        while (true) {
            ++m_steps;
            if (at == m_end) {
                walks = 1;
                break;
            }
            if (m_walks[at] != kUnknown) {
                walks = m_walks[at];
                break;
            }
            passed.push_back(at);
            if (at + kObjectHeadSize > m_end) break;
            const uint64_t size = Le64(m_head.data() + at + kObjectSizeAt);
            if (size < kObjectHeadSize || size > m_end - at) break;
            at += static_cast<size_t>(size);
        }
        for (const size_t position : passed) m_walks[position] = walks;
        return walks == 1;
    }

    const std::span<const uint8_t> m_head;
    const size_t m_end;
    std::vector<size_t> m_recognised;  // ascending
    std::vector<size_t> m_nextWalking; // per recognised position; the count for none
    mutable std::vector<int8_t> m_walks; // per position up to the end: 1 walks, 0 not, or unknown
    int64_t& m_steps;
};

// What a stream's first objects show it to be.
enum class StreamKind
{
    Unknown, // sound, or nothing told
    H264,
    H265,
    SideData, // flags and readings, declared as video of a codec of no picture
};

// Where the first unit of a picture begins: behind a start code or its
// 4-byte length.
std::optional<size_t> FirstUnit(std::span<const uint8_t> bytes, uint32_t objectSize)
{
    if (bytes.size() < 6) return std::nullopt;
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) return 4;
    if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) return 3;
    const uint32_t length = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
                            bytes[3];
    return length >= 2 && length <= objectSize - 4 ? std::optional<size_t>(4) : std::nullopt;
}

StreamKind KindOf(std::span<const uint8_t> bytes, uint32_t objectSize)
{
    if (const auto unit = FirstUnit(bytes, objectSize)) {
        const uint8_t first = bytes[*unit];
        const uint8_t second = bytes[*unit + 1];
        const int h264 = first & 0x1F;
        const int h265 = (first >> 1) & 0x3F;
        const bool isH264 = (first & 0x80) == 0 && ((h264 >= 1 && h264 <= 9) && h264 != 2 && h264 != 3 && h264 != 4);
        const bool isH265 = (first & 0x80) == 0 && (first & 1) == 0 && (second >> 3) == 0 && (second & 7) != 0 &&
                            (h265 <= 9 || (h265 >= 16 && h265 <= 21) || (h265 >= 32 && h265 <= 40));
        if (isH264 != isH265) return isH264 ? StreamKind::H264 : StreamKind::H265;
    }
    // A reading: a flags word of four bits, a head of 12 bytes and more.
    constexpr uint32_t kLargestReading = 512;
    if (objectSize >= 12 && objectSize <= kLargestReading && Le16(bytes.data()) < 16) return StreamKind::SideData;
    return StreamKind::Unknown;
}

// What the packets tell: where they begin and how long each is, the
// streams they carry and what each is, the times of the first and the last.
struct Survey
{
    int64_t first = 0;
    uint32_t packetSize = 0;
    std::bitset<128> carried;
    std::array<StreamKind, 128> kinds{};
    std::optional<int64_t> firstMs; // the earliest of the first packets, stored, preroll included
    std::optional<int64_t> lastMs;
    bool firstRead = false; // the packet at `first` was read whole
    std::optional<int64_t> firstSendMs; // its send time
};

Survey SurveyPackets(int fd, int64_t first, uint32_t packetSize, int64_t size)
{
    Survey survey;
    survey.first = first;
    survey.packetSize = packetSize;
    if (packetSize == 0) return survey;
    std::vector<uint8_t> bytes(packetSize);
    for (int k = 0; k < kPacketsLooked; ++k) {
        const int64_t at = first + int64_t{k} * packetSize;
        if (!ReadFileExactly(fd, at, bytes.data(), bytes.size())) break;
        const auto packet = ParseAsfPacket(bytes, packetSize, [](int) { return true; });
        if (!packet) continue;
        survey.firstRead = survey.firstRead || k == 0;
        if (k == 0) survey.firstSendMs = packet->sendMs;
        for (const AsfPayload& payload : packet->payloads) {
            const auto stream = static_cast<size_t>(payload.stream);
            survey.firstMs = std::min(survey.firstMs.value_or(payload.presentationMs), payload.presentationMs);
            if (payload.offset != 0 || survey.carried.test(stream)) continue;
            survey.carried.set(stream);
            const size_t reach = std::min<size_t>(payload.length, 16);
            survey.kinds[stream] = KindOf({bytes.data() + payload.dataAt, reach}, payload.objectSize);
        }
    }
    const int64_t count = (size - first) / packetSize;
    for (int64_t k = std::max<int64_t>(0, count - kTailLooked); k < count; ++k) {
        const auto last = PacketAt(fd, first + k * packetSize, packetSize);
        if (!last) continue;
        for (const AsfPayload& payload : last->payloads)
            survey.lastMs = std::max(survey.lastMs.value_or(payload.presentationMs), payload.presentationMs);
    }
    return survey;
}

void MendFileProperties(CMender& mender, std::span<const uint8_t> head, size_t at, const Survey& survey)
{
    if (survey.packetSize > 0) {
        mender.Put32(at + kMinPacketAt, survey.packetSize);
        mender.Put32(at + kMaxPacketAt, survey.packetSize);
    }
    // Times count from the preroll: the first packet's time cannot lie before it.
    uint64_t preroll = Le64(head.data() + at + kPrerollAt);
    if (survey.firstMs && preroll > static_cast<uint64_t>(std::max<int64_t>(*survey.firstMs, 0))) {
        preroll = static_cast<uint64_t>(std::max<int64_t>(*survey.firstMs, 0));
        mender.Put64(at + kPrerollAt, preroll);
    }
    // The play duration (100-ns steps, preroll included) reaches the last
    // packet's time, and not a day beyond.
    if (survey.lastMs) {
        const uint64_t playMs = Le64(head.data() + at + kPlayDurationAt) / 10000;
        const auto lastMs = static_cast<uint64_t>(std::max<int64_t>(*survey.lastMs, 0));
        if (playMs + 1000 < lastMs || playMs > lastMs + kDayMs) mender.Put64(at + kPlayDurationAt, (lastMs + 1000) * 10000);
    }
}

// The codec tags of the pictures the player shows, by kind.
constexpr std::array<std::array<char, 4>, 6> kH264Tags = {
    {{'H', '2', '6', '4'}, {'h', '2', '6', '4'}, {'X', '2', '6', '4'}, {'x', '2', '6', '4'}, {'a', 'v', 'c', '1'},
     {'A', 'V', 'C', '1'}}};
constexpr std::array<std::array<char, 4>, 6> kH265Tags = {
    {{'H', '2', '6', '5'}, {'h', '2', '6', '5'}, {'H', 'E', 'V', 'C'}, {'h', 'e', 'v', 'c'}, {'h', 'v', 'c', '1'},
     {'h', 'e', 'v', '1'}}};
// A tag this many bits from one of them was one of them.
constexpr int kTagSlack = 4;

int TagDistance(const uint8_t* tag, const std::array<std::array<char, 4>, 6>& tags)
{
    int nearest = 33;
    for (const auto& known : tags) {
        int bits = 0;
        for (size_t i = 0; i < 4; ++i) bits += std::popcount(static_cast<unsigned>(tag[i] ^ static_cast<uint8_t>(known[i])));
        nearest = std::min(nearest, bits);
    }
    return nearest;
}

// The kind a stream description declares.
StreamKind DeclaredKind(std::span<const uint8_t> head, size_t at, const Guid* type, uint32_t typeLength)
{
    if (type != &kVideoMedia) return type == &kCommandMedia ? StreamKind::SideData : StreamKind::Unknown;
    if (typeLength < 11 + 40) return StreamKind::Unknown;
    const uint8_t* tag = head.data() + at + kStreamPropertiesHead + 27;
    if (TagDistance(tag, kH264Tags) == 0) return StreamKind::H264;
    if (TagDistance(tag, kH265Tags) == 0) return StreamKind::H265;
    return StreamKind::SideData;
}

// Of a stream of pictures whose description's tag was damaged (a few bits
// from a tag of theirs, or zeroed), the tag of the codec its pictures show.
void MendStreamKind(CMender& mender, std::span<const uint8_t> head, size_t at, StreamKind shown)
{
    const size_t tagAt = at + kStreamPropertiesHead + 27;
    if (Le32(head.data() + at + kTypeSpecificLengthAt) < 11 + 40 || (shown != StreamKind::H264 && shown != StreamKind::H265)) return;
    const uint8_t* tag = head.data() + tagAt;
    const auto& own = shown == StreamKind::H264 ? kH264Tags : kH265Tags;
    const int distance = std::min(TagDistance(tag, kH264Tags), TagDistance(tag, kH265Tags));
    // A zeroed tag was lost; another one far from both may be another codec's.
    if (TagDistance(tag, own) == 0 || (distance > kTagSlack && Le32(tag) != 0)) return;
    std::array<uint8_t, 4> named{};
    std::copy(own.front().begin(), own.front().end(), named.begin());
    mender.Put(tagAt, named);
}

// The stream description at `at` of `size` bytes, with the kind of stream
// its number should name; false when it cannot be told (its type).
bool MendStreamProperties(CMender& mender, std::span<const uint8_t> head, size_t at, size_t size,
                          const Survey& survey)
{
    if (size < kStreamPropertiesHead) return false;
    const Guid* type = Recognise(head, at + kStreamTypeAt, kStreamTypes);
    const size_t number = Le16(head.data() + at + kStreamFlagsAt) & 0x7F;
    // A type no longer told: the one the stream's objects show.
    if (type == nullptr && survey.carried.test(number) && survey.kinds[number] != StreamKind::Unknown)
        type = &kVideoMedia;
    if (type == nullptr) return false;
    mender.PutGuid(at + kStreamTypeAt, *type);
    const auto body = static_cast<uint32_t>(size - kStreamPropertiesHead);
    uint32_t typeLength = Le32(head.data() + at + kTypeSpecificLengthAt);
    uint32_t correctionLength = Le32(head.data() + at + kErrorCorrectionLengthAt);
    if (uint64_t{typeLength} + correctionLength != body) {
        // Error-correction data is a few bytes: a larger length is the damage.
        constexpr uint32_t kLargestCorrection = 64;
        if (correctionLength > kLargestCorrection && typeLength <= body) {
            correctionLength = body - typeLength;
        } else {
            correctionLength = std::min(correctionLength, body);
            typeLength = body - correctionLength;
        }
        mender.Put32(at + kTypeSpecificLengthAt, typeLength);
        mender.Put32(at + kErrorCorrectionLengthAt, correctionLength);
    }
    const Guid* correction = Recognise(head, at + kErrorCorrectionTypeAt, kErrorCorrections);
    mender.PutGuid(at + kErrorCorrectionTypeAt, correction != nullptr ? *correction
                            : correctionLength > 0 ? kAudioSpread
                                                   : kNoErrorCorrection);
    const size_t specific = at + kStreamPropertiesHead;
    // Sound without channels or a rate is no sound a demuxer reads: the
    // pictures play without it.
    if (type == &kAudioMedia &&
        (typeLength < 16 || Le16(head.data() + specific + 2) == 0 || Le32(head.data() + specific + 4) == 0))
        return false;
    if (type == &kVideoMedia && typeLength >= 11 + 40) {
        // Width, height, flags, the format's length, then the format (its
        // own length first), which the description holds.
        const uint32_t format = typeLength - 11;
        mender.Put16(specific + 9, static_cast<uint16_t>(format));
        const uint32_t own = Le32(head.data() + specific + 11);
        if (own < 40 || own > format) mender.Put32(specific + 11, format);
        if (survey.carried.test(number)) MendStreamKind(mender, head, at, survey.kinds[number]);
    }
    return true;
}

// Numbers the descriptions (at `at`, in header order) the streams the
// packets carry: a description whose number no stream of its kind carries,
// or another description names before it, takes the one left of its kind
// (or the one its place in the header gives).
void MendStreamNumbers(CMender& mender, std::span<const uint8_t> head, const std::vector<size_t>& at,
                       const Survey& survey)
{
    std::vector<StreamKind> declared;
    for (const size_t description : at) {
        const Guid* type = Recognise(head, description + kStreamTypeAt, kStreamTypes);
        declared.push_back(DeclaredKind(head, description, type, Le32(head.data() + description + kTypeSpecificLengthAt)));
    }
    const auto fits = [&](size_t i, size_t number) {
        const StreamKind shown = survey.kinds[number];
        return survey.carried.test(number) && (shown == StreamKind::Unknown || shown == declared[i]);
    };
    std::bitset<128> claimed;
    std::vector<bool> numbered(at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        const size_t number = Le16(head.data() + at[i] + kStreamFlagsAt) & 0x7F;
        numbered[i] = fits(i, number) && !claimed.test(number);
        if (numbered[i]) claimed.set(number);
    }
    for (size_t i = 0; i < at.size(); ++i) {
        if (numbered[i]) continue;
        std::vector<size_t> left;
        for (size_t number = 1; number < 128; ++number) {
            if (!claimed.test(number) && fits(i, number)) left.push_back(number);
        }
        const bool byPlace = std::find(left.begin(), left.end(), i + 1) != left.end();
        if (left.size() != 1 && !byPlace) continue;
        const size_t number = left.size() == 1 ? left.front() : i + 1;
        const uint16_t flags = Le16(head.data() + at[i] + kStreamFlagsAt);
        mender.Put16(at[i] + kStreamFlagsAt, static_cast<uint16_t>((flags & ~0x7F) | number));
        claimed.set(number);
    }
}

// The header extension's objects inside it follow one another to its end.
bool MendExtension(CMender& mender, std::span<const uint8_t> head, size_t at, size_t size)
{
    constexpr size_t kExtensionHead = 46;
    if (size < kExtensionHead) return false;
    mender.Put32(at + 42, static_cast<uint32_t>(size - kExtensionHead));
    return WalksTo(head, at + kExtensionHead, at + size);
}

void PadObject(CMender& mender, size_t at)
{
    mender.PutGuid(at, kPadding);
}

// An object of the header: where it lies, how long it is, what it is
// (none: not told).
struct Object
{
    size_t at;
    size_t size;
    const Guid* guid;
};

// A stream description of `kind` for stream `number`: a picture stream
// with its codec's tag, readings as a command stream.
std::vector<uint8_t> Description(size_t number, StreamKind kind)
{
    const bool pictures = kind == StreamKind::H264 || kind == StreamKind::H265;
    const uint32_t typeLength = pictures ? 11 + 40 : 0;
    std::vector<uint8_t> bytes(kStreamPropertiesHead + typeLength);
    std::copy(kStreamProperties.begin(), kStreamProperties.end(), bytes.begin());
    SetLe64(bytes.data() + kObjectSizeAt, bytes.size());
    const Guid& type = pictures ? kVideoMedia : kCommandMedia;
    std::copy(type.begin(), type.end(), bytes.begin() + kStreamTypeAt);
    std::copy(kNoErrorCorrection.begin(), kNoErrorCorrection.end(), bytes.begin() + kErrorCorrectionTypeAt);
    SetLe32(bytes.data() + kTypeSpecificLengthAt, typeLength);
    SetLe16(bytes.data() + kStreamFlagsAt, static_cast<uint16_t>(number));
    if (pictures) {
        uint8_t* format = bytes.data() + kStreamPropertiesHead;
        format[8] = 2;
        SetLe16(format + 9, 40);
        SetLe32(format + 11, 40);
        SetLe16(format + 23, 1);  // planes
        SetLe16(format + 25, 24); // bits
        const char* tag = kind == StreamKind::H264 ? "H264" : "H265";
        std::copy(tag, tag + 4, format + 27);
    }
    return bytes;
}

// Where the packets carry a stream of pictures or readings that no
// description told names, or no file properties were told, the header is
// laid out anew: the file properties (made from the packets where lost),
// the descriptions told and one for each such stream, padding behind.
// Sound no description tells stays out: nothing tells its codec.
void LayOutAnewWhereNeeded(CMender& mender, std::span<const uint8_t> head, size_t end,
                           const std::vector<Object>& kept, const Survey& survey)
{
    std::bitset<128> named;
    bool properties = false;
    for (const Object& object : kept) {
        if (object.guid == &kStreamProperties) named.set(Le16(head.data() + object.at + kStreamFlagsAt) & 0x7F);
        properties = properties || object.guid == &kFileProperties;
    }
    std::vector<size_t> unnamed;
    for (size_t number = 1; number < 128; ++number) {
        if (survey.carried.test(number) && !named.test(number) && survey.kinds[number] != StreamKind::Unknown)
            unnamed.push_back(number);
    }
    if (properties && unnamed.empty()) return;
    std::vector<uint8_t> layout;
    if (!properties) {
        std::vector<uint8_t> made(kFilePropertiesSize);
        std::copy(kFileProperties.begin(), kFileProperties.end(), made.begin());
        SetLe64(made.data() + kObjectSizeAt, kFilePropertiesSize);
        SetLe32(made.data() + kFlagsAt, 2); // seekable
        // The preroll lost with them: a recording's clock starts at its
        // first frame.
        SetLe64(made.data() + kPrerollAt, static_cast<uint64_t>(std::max<int64_t>(survey.firstMs.value_or(0), 0)));
        layout = made;
        CMender own(layout);
        MendFileProperties(own, layout, 0, survey);
    }
    for (const Object& object : kept) {
        const auto from = head.begin() + static_cast<std::ptrdiff_t>(object.at);
        layout.insert(object.guid == &kFileProperties ? layout.begin() : layout.end(), from,
                      from + static_cast<std::ptrdiff_t>(object.size));
    }
    for (const size_t number : unnamed) {
        const std::vector<uint8_t> description = Description(number, survey.kinds[number]);
        layout.insert(layout.end(), description.begin(), description.end());
    }
    const size_t room = end - kHeaderObjectSize;
    if (layout.size() > room || layout.empty()) return;
    const size_t left = room - layout.size();
    size_t objects = properties ? kept.size() : kept.size() + 1;
    objects += unnamed.size();
    if (left >= kObjectHeadSize) {
        std::vector<uint8_t> padding(left);
        std::copy(kPadding.begin(), kPadding.end(), padding.begin());
        SetLe64(padding.data() + kObjectSizeAt, left);
        layout.insert(layout.end(), padding.begin(), padding.end());
        ++objects;
    } else if (left > 0) {
        // Too little for padding: the last object takes it (a reader goes on
        // behind an object by its size).
        size_t last = 0;
        for (size_t at = 0; at < layout.size(); at += Le64(layout.data() + at + kObjectSizeAt)) last = at;
        SetLe64(layout.data() + last + kObjectSizeAt, Le64(layout.data() + last + kObjectSizeAt) + left);
        layout.resize(room);
    }
    mender.Put(kHeaderObjectSize, layout);
    mender.Put32(kHeaderObjectCountAt, static_cast<uint32_t>(objects));
}

} // namespace

AsfHeaderMend MendAsfHeader(std::vector<uint8_t>& head, int fd, int64_t size)
{
    const std::optional<size_t> dataAt = FindData(head, fd, size);
    if (!dataAt || *dataAt < kHeaderObjectSize + kObjectHeadSize) return {};
    const size_t end = *dataAt;
    const int64_t first = static_cast<int64_t>(end + kDataObjectHeadSize);

    // The objects, by their sizes as the ones behind them show.
    int64_t steps = 0;
    const CObjectLayout layout(head, end, steps);
    std::vector<Object> objects;
    for (size_t at = kHeaderObjectSize; at + kObjectHeadSize <= end;) {
        const size_t objectSize = layout.ObjectSize(at);
        objects.push_back({at, objectSize, Recognise(head, at, kHeaderObjects)});
        at += objectSize;
    }
    uint32_t toldPacketSize = 0;
    bool properties = false;
    for (const Object& object : objects) {
        if (object.guid == &kFileProperties && object.size >= kFilePropertiesSize) {
            properties = properties || object.size == kFilePropertiesSize;
            const uint32_t smallest = Le32(head.data() + object.at + kMinPacketAt);
            if (smallest == Le32(head.data() + object.at + kMaxPacketAt)) toldPacketSize = smallest;
        }
    }
    const Survey survey = SurveyPackets(fd, first, FindPacketSize(fd, size, first, toldPacketSize), size);
    // Without the file properties the preroll is the first packet's time;
    // where that packet was lost (or where the data object's head was, so
    // that lost packets may lie before the first found, unless the first
    // found is sent at the start), the preroll is not known, and every time
    // would stand off by the time lost: the file is not read rather than
    // shown at guessed times.
    const bool firstPacket = Recognise(head, end, kDataObject) || survey.firstSendMs == 0;
    if (!properties && !(survey.firstRead && firstPacket)) {
        AsfHeaderMend none;
        none.steps = steps;
        return none;
    }

    CMender mender(head);
    mender.PutGuid(0, kHeader);
    mender.Put64(kObjectSizeAt, end);
    mender.PutGuid(end, kData);

    std::vector<Object> kept; // the file properties and the stream descriptions told
    for (const Object& object : objects) {
        mender.Put64(object.at + kObjectSizeAt, object.size);
        if (object.guid == nullptr) continue;
        mender.PutGuid(object.at, *object.guid);
        bool told = true;
        if (object.guid == &kFileProperties) {
            told = object.size == kFilePropertiesSize;
            if (told) MendFileProperties(mender, head, object.at, survey);
        } else if (object.guid == &kStreamProperties) {
            told = MendStreamProperties(mender, head, object.at, object.size, survey);
        } else if (object.guid == &kHeaderExtension) {
            told = MendExtension(mender, head, object.at, object.size);
        }
        if (!told) PadObject(mender, object.at);
        if (told && (object.guid == &kFileProperties || object.guid == &kStreamProperties)) kept.push_back(object);
    }
    std::vector<size_t> descriptions;
    for (const Object& object : kept) {
        if (object.guid == &kStreamProperties) descriptions.push_back(object.at);
    }
    MendStreamNumbers(mender, head, descriptions, survey);
    mender.Put32(kHeaderObjectCountAt, static_cast<uint32_t>(objects.size()));
    mender.Put(kHeaderReservedAt, std::array<uint8_t, 2>{0x01, 0x02});
    LayOutAnewWhereNeeded(mender, head, end, kept, survey);

    // The data object's size counts whole packets from its head.
    const uint64_t dataSize = Le64(head.data() + end + kObjectSizeAt);
    const uint64_t counted = Le64(head.data() + end + kDataPacketCountAt);
    const uint32_t packetSize = survey.packetSize;
    if (packetSize > 0 && (dataSize < kDataObjectHeadSize || (dataSize - kDataObjectHeadSize) % packetSize != 0)) {
        const bool countTells = counted > 0 && counted <= static_cast<uint64_t>(size) / packetSize;
        mender.Put64(end + kObjectSizeAt, kDataObjectHeadSize + (countTells ? counted : static_cast<uint64_t>(size - first) / packetSize) *
                                               packetSize);
    }
    AsfHeaderMend mended = mender.Mended();
    mended.carried = survey.carried;
    mended.steps = steps;
    return mended;
}

bool PadOptionalObjects(std::vector<uint8_t>& head, size_t count)
{
    if (head.size() < kHeaderObjectSize) return false;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(Le64(head.data() + kObjectSizeAt), head.size()));
    std::vector<size_t> optional;
    for (size_t at = kHeaderObjectSize; at + kObjectHeadSize <= end;) {
        const uint64_t objectSize = Le64(head.data() + at + kObjectSizeAt);
        if (objectSize < kObjectHeadSize || objectSize > end - at) break;
        const Guid* guid = Recognise(head, at, kHeaderObjects);
        if (guid != &kFileProperties && guid != &kStreamProperties && guid != &kPadding) optional.push_back(at);
        at += static_cast<size_t>(objectSize);
    }
    if (optional.empty()) return false;
    for (size_t i = 0; i < std::min(count, optional.size()); ++i) {
        const size_t at = optional[optional.size() - 1 - i];
        std::copy(kPadding.begin(), kPadding.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return true;
}
