#pragma once

// Telling of the bytes a reader passed over inside a recording because they
// did not hold a valid frame: one line per skipped range in the plug-in's
// log (and the trace), with the file, the offset and the byte count.

#include <cstdint>

void ReportSkippedBytes(const char* path, int64_t offset, int64_t bytes);
