// Information frames from recordings through the parser and both writers.

#include "GpsFrameQor.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 8 bytes are the frame's time in seconds, the rest its payload.
    int64_t seconds = 0;
    if (size >= sizeof seconds) {
        std::memcpy(&seconds, data, sizeof seconds);
        data += sizeof seconds;
        size -= sizeof seconds;
    }
    CGpsFrameQor parser;
    if (parser.ParseData2(data, static_cast<int>(size)) == 0) return 0;
    char text[CGpsFrameQor::kTextCapacity];
    int length = sizeof text;
    parser.FillData3(text, &length);
    char sentence[CGpsFrameQor::kSentenceCapacity];
    length = sizeof sentence;
    parser.FillGprmc(seconds, sentence, &length);
    return 0;
}
