// Recorded audio frames through every way the core decodes them: the
// decoders the factories make (FAAD2, the G.711 table, the voice engine) and
// the conversion's front with its voice framing.

#include "ADEC.h"
#include "AudioDecoder.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

struct Choice
{
    int audioCodec;
    int codecParam;
    int headerless;
};

constexpr Choice kChoices[] = {
    {0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {2, 1, 0}, {3, 5, 0}, {4, 1, 0},
    {4, 2, 1}, {5, 1, 0}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}, {9, 1, 0},
};

// The sound output's decode buffer.
constexpr size_t kRoom = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the decoder; then audio records, each a 16-bit
    // little-endian length and its bytes (the last one cut at the end). Each
    // record is copied to a buffer of its own size, so an over-read shows.
    if (size == 0) return 0;
    const Choice& choice = kChoices[data[0] % std::size(kChoices)];
    std::vector<std::vector<uint8_t>> records;
    for (size_t at = 1; size - at >= 2;) {
        const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        records.emplace_back(data + at + 2, data + at + 2 + length);
        at += 2 + length;
    }
    if (records.empty()) return 0;

    const std::vector<uint8_t>& first = records.front();
    const std::unique_ptr<CADEC> decoders[] = {
        CreateAudioDecoderFromFrame(choice.audioCodec, first.data(), static_cast<int>(first.size()),
                                    choice.headerless),
        CreateAudioDecoderByCodec(choice.audioCodec, choice.codecParam, choice.headerless),
    };
    CAudioDecoder front;
    front.Open(choice.audioCodec, choice.codecParam);
    std::vector<uint8_t> out(kRoom);
    for (const std::vector<uint8_t>& record : records) {
        const int length = static_cast<int>(record.size());
        for (const std::unique_ptr<CADEC>& decoder : decoders) {
            if (!decoder) continue;
            auto count = static_cast<uint16_t>(kRoom);
            decoder->Decode(record.data(), length, out.data(), &count);
            if (count * size_t{2} > kRoom) __builtin_trap();
        }
        int bytes = 0;
        front.Decode(record.data(), length, out.data(), static_cast<int>(kRoom), &bytes);
        if (bytes < 0 || static_cast<size_t>(bytes) > kRoom) __builtin_trap();
    }
    return 0;
}
