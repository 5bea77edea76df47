// A plug-in that exports nothing but its name check, so a host meets every
// other export missing: it accepts names ending in ".bare".

#include "AVFileContract.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) int __stdcall AVFILE_CheckFileName(const char* path)
{
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    return length > 5 && std::strcmp(path + length - 5, ".bare") == 0 ? 0 : 1;
}
