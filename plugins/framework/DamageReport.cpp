#include "DamageReport.h"

#include "DebugTrace.h"
#include "LogMgr.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// The text with its control characters written as \xNN, so a name cannot
// forge a line of the log.
std::string Escaped(const char* text)
{
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

void ReportSkippedBytes(const char* path, int64_t offset, int64_t bytes)
{
    const std::string name = Escaped(path != nullptr ? path : "");
    CLogMgr::GetInstance()->Write(2, "damaged recording %s: skipped %" PRId64 " bytes at offset %" PRId64,
                                  name.c_str(), bytes, offset);
    DebugTrace("damaged recording %s: skipped %" PRId64 " bytes at offset %" PRId64, name.c_str(), bytes, offset);
}
