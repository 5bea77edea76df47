// A shared library with its own copy of the utility library.

#include "PathProbeReport.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) void ProbeReport(char* out, int size)
{
    const std::string report = PathProbeReport("lib.");
    std::strncpy(out, report.c_str(), static_cast<size_t>(size) - 1);
    out[size - 1] = '\0';
}
