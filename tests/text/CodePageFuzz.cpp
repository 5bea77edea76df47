// Recorded text bytes of any kind decoded as code page 936, 950 and UTF-8,
// then encoded again: nothing may crash, and a UTF-8 pass must be stable.

#include "CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)UnicodeToGbk(GbkToUnicode(bytes));
    char big5[64];
    (void)UnicodeToBig5(Big5ToUnicode(bytes).c_str(), big5, sizeof big5);
    const std::string utf8 = Utf8ToAnsi(bytes);
    if (Utf8ToAnsi(utf8) != utf8) std::abort();
    (void)Utf8ToAnsi(bytes.c_str(), big5, sizeof big5);
    return 0;
}
