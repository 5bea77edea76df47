// A GPS text sample from any bytes: the parser reads only the sample and
// writes at most a whole payload.

#include "InfoPayload.h"
#include "TextSample.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Exactly the sample, so that a read past it is seen.
    const std::vector<uint8_t> sample(data, data + size);
    std::vector<uint8_t> out(CInfoPayload::kMaxSize);
    const uint32_t length = ParseTextSample(sample.data(), sample.size(), out.data());
    if (length > out.size()) __builtin_trap();
    return 0;
}
