/*
 * Decodes IMA ADPCM one 4-bit code at a time. Each code scales the current step from the 89-entry
 * table into a difference that is added to or taken from the predictor, then moves the step index
 * by the second table. The caller's ImaState carries the predictor and the index across calls.
 */
#include "ImaAdpcm.h"

#include "SampleStore.h"

#include <algorithm>
#include <array>

namespace voice {

namespace {

constexpr std::array<int, kImaMaxStepIndex + 1> kSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr std::array<int, 8> kIndexSteps = {-1, -1, -1, -1, 2, 4, 6, 8};

// Example: predictor 0 and index 0 (step 7) with code 5 give difference 0 + 7 + 1 = 8, predictor
// 8, and index 0 + 4 = 4.
int16_t Expand(ImaState& state, unsigned code)
{
    const int step = kSteps[state.stepIndex];
    int difference = step >> 3;
    if ((code & 4) != 0) difference += step;
    if ((code & 2) != 0) difference += step >> 1;
    if ((code & 1) != 0) difference += step >> 2;
    const int value = state.predictor + ((code & 8) != 0 ? -difference : difference);
    state.predictor = static_cast<int16_t>(std::clamp(value, -32768, 32767));
    state.stepIndex =
        static_cast<uint8_t>(std::clamp(state.stepIndex + kIndexSteps[code & 7], 0, kImaMaxStepIndex));
    return state.predictor;
}

} // namespace

size_t DecodeImaCodes(ImaState& state, const uint8_t* codes, size_t length, uint8_t* out, size_t room)
{
    size_t stored = 0;
    // Codes past the room are still expanded, so the state advances over the whole input even when
    // their samples are dropped.
    auto take = [&](int16_t sample) {
        if (stored < room) StoreSample(out, stored++, sample);
    };
    for (size_t i = 0; i < length; ++i) {
        take(Expand(state, codes[i] & 0x0Fu));
        take(Expand(state, codes[i] >> 4));
    }
    return stored;
}

} // namespace voice
