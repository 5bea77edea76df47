#include "DamageReport.h"

#include "DebugTrace.h"
#include "LogMgr.h"

#include <cinttypes>

// The log and the trace escape the path's control characters themselves.
void ReportSkippedBytes(const char* path, int64_t offset, int64_t bytes)
{
    const char* name = path != nullptr ? path : "";
    CLogMgr::GetInstance()->Write(2, "damaged recording %s: skipped %" PRId64 " bytes at offset %" PRId64, name,
                                  bytes, offset);
    DebugTrace("damaged recording %s: skipped %" PRId64 " bytes at offset %" PRId64, name, bytes, offset);
}
