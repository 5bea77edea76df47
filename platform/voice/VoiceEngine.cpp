/*
 * Implements the exported decoder over a byte block that the caller owns. DecReset writes the
 * codec state, the mode and then a ready tag; DecodeFrame reads the mode back, strips the frame
 * head and hands the payload to the codec; DecFree releases any G.726 handles and clears the tag
 * and the mode. Every field moves by memcpy, so the block needs no alignment.
 */
#include "VoiceEngine.h"

#include "G711.h"
#include "G726Decoder.h"
#include "ImaAdpcm.h"
#include "SampleStore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace {

using voice::G726Handles;
using voice::ImaState;

enum class Codec
{
    None,
    ALaw,
    MuLaw,
    ImaBlocks,
    ImaStream,
    G726
};

struct Mode
{
    Codec codec = Codec::None;
    int g726Bits = 0;
    bool lowBitsFirst = false;
};

// For G.726 the bits per code are the mode less 2, or less 34, so mode 6 and mode 38 both give 4
// bits. Anything else, 0 included, is Codec::None.
Mode DescribeMode(int mode)
{
    switch (mode) {
    case 1:
        return {Codec::ALaw};
    case 2:
        return {Codec::MuLaw};
    case 3:
        return {Codec::ImaBlocks};
    case 35:
        return {Codec::ImaStream};
    default:
        break;
    }
    if (mode >= 4 && mode <= 7) return {Codec::G726, mode - 2, false};
    if (mode >= 36 && mode <= 39) return {Codec::G726, mode - 34, true};
    return {};
}

// The block: a tag that marks it ready, the mode (int32), then the codec's
// own state, all copied in and out because the block may have any alignment.
constexpr std::array<uint8_t, 4> kReadyTag = {'V', 'O', 'X', '1'};
constexpr size_t kModeOffset = 4;
constexpr size_t kCodecStateOffset = 8;
static_assert(kCodecStateOffset <= kVoiceStateBytesG711);
static_assert(kCodecStateOffset + sizeof(ImaState) <= kVoiceStateBytesAdpcm);
static_assert(kCodecStateOffset + sizeof(G726Handles) <= kVoiceStateBytesG726);

// The mode of a ready block, else 0 (no mode).
int ReadyMode(const uint8_t* block)
{
    if (!std::equal(kReadyTag.begin(), kReadyTag.end(), block)) return 0;
    int32_t mode = 0;
    std::memcpy(&mode, block + kModeOffset, sizeof mode);
    return mode;
}

template <typename State> State LoadState(const uint8_t* block)
{
    State state;
    std::memcpy(&state, block + kCodecStateOffset, sizeof state);
    return state;
}

template <typename State> void StoreState(uint8_t* block, const State& state)
{
    std::memcpy(block + kCodecStateOffset, &state, sizeof state);
}

// The payload of a voice frame; nothing when its head claims more than there is.
std::optional<std::span<const uint8_t>> Payload(const uint8_t* frame, size_t length)
{
    // Input without the 00 01 head is taken whole as one payload, even when it is empty. Example:
    // 00 01 A0 00 claims 0xA0 = 160 words, so it needs 320 bytes after the 4-byte head.
    if (length < 2 || frame[0] != 0x00 || frame[1] != 0x01) return std::span(frame, length);
    if (length < 4) return std::nullopt;
    const size_t bytes = (frame[2] | size_t{frame[3]} << 8) * 2;
    if (bytes > length - 4) return std::nullopt;
    return std::span(frame + 4, bytes);
}

// The samples stored, or -1 for a payload the mode cannot take.
int DecodePayload(uint8_t* block, const Mode& mode, std::span<const uint8_t> payload, uint8_t* out,
                  size_t room)
{
    switch (mode.codec) {
    case Codec::ALaw:
    case Codec::MuLaw: {
        const int count = static_cast<int>(std::min(payload.size(), room));
        (mode.codec == Codec::ALaw ? G711ExpandALaw : G711ExpandMuLaw)(payload.data(), count, out);
        return count;
    }
    case Codec::ImaBlocks: {
        constexpr size_t kHeadBytes = 4;
        // The head is checked before the room, so a bad block fails even when nothing could be
        // written. Example: 10 payload bytes give the head's sample plus 2 × 6 codes, 13 samples.
        if (payload.size() < kHeadBytes || payload[2] > voice::kImaMaxStepIndex) return -1;
        ImaState state{static_cast<int16_t>(payload[0] | payload[1] << 8), payload[2]};
        if (room == 0) return 0;
        voice::StoreSample(out, 0, state.predictor);
        return 1 +
               static_cast<int>(DecodeImaCodes(state, payload.data() + kHeadBytes,
                                               payload.size() - kHeadBytes, out + sizeof(int16_t), room - 1));
    }
    case Codec::ImaStream: {
        auto state = LoadState<ImaState>(block);
        const size_t stored = DecodeImaCodes(state, payload.data(), payload.size(), out, room);
        StoreState(block, state);
        return static_cast<int>(stored);
    }
    case Codec::G726:
        // The handles are copied out by value, but the decoder state they point to changes in
        // place, so nothing needs storing back.
        return DecodeG726(LoadState<G726Handles>(block), payload.data(), payload.size(), out, room);
    case Codec::None:
        break;
    }
    return -1;
}

} // namespace

int HI_VOICE_DecReset(void* state, int mode)
{
    if (state == nullptr) return -1;
    // Releasing first frees the G.726 handles of an earlier reset and leaves the block not ready,
    // so every failure below returns with no tag in the block.
    HI_VOICE_DecFree(state);
    auto* block = static_cast<uint8_t*>(state);
    const Mode described = DescribeMode(mode);
    switch (described.codec) {
    case Codec::None:
        return -1;
    case Codec::ImaStream:
        StoreState(block, ImaState{});
        break;
    case Codec::G726: {
        G726Handles handles;
        if (!OpenG726(handles, described.g726Bits, described.lowBitsFirst)) return -1;
        StoreState(block, handles);
        break;
    }
    default:
        break;
    }
    const int32_t stored = mode;
    std::memcpy(block + kModeOffset, &stored, sizeof stored);
    // The tag is written last, after the state and the mode that it marks as ready.
    std::copy(kReadyTag.begin(), kReadyTag.end(), block);
    return 0;
}

int HI_VOICE_DecodeFrame(void* state, const uint8_t* frame, int length, uint8_t* out, uint16_t* samples)
{
    if (samples == nullptr) return -1;
    // A null out means no room, yet the frame is still parsed and checked; the count is zeroed
    // before any check so that a failure reports no samples.
    const size_t room = out == nullptr ? 0 : *samples;
    *samples = 0;
    if (state == nullptr || length < 0 || (frame == nullptr && length > 0)) return -1;
    auto* block = static_cast<uint8_t*>(state);
    const Mode mode = DescribeMode(ReadyMode(block));
    if (mode.codec == Codec::None) return -1;
    const auto payload = Payload(frame, static_cast<size_t>(length));
    if (!payload) return -1;
    const int stored = DecodePayload(block, mode, *payload, out, room);
    if (stored < 0) return -1;
    *samples = static_cast<uint16_t>(stored);
    return 0;
}

void HI_VOICE_DecFree(void* state)
{
    if (state == nullptr) return;
    auto* block = static_cast<uint8_t*>(state);
    const int mode = ReadyMode(block);
    if (mode == 0) return;
    // Only G.726 holds resources; FreeG726 nulls the pointers, and these are written back so that
    // the block keeps no stale handles.
    if (DescribeMode(mode).codec == Codec::G726) {
        auto handles = LoadState<G726Handles>(block);
        FreeG726(handles);
        StoreState(block, handles);
    }
    // Clearing the tag and the mode makes later DecodeFrame calls fail and a second DecFree return
    // early.
    std::fill_n(block, kCodecStateOffset, uint8_t{0});
}
