/*
 * Both debug-output calls funnel text into Emit, which hands it to the installed sink or, when
 * none is installed and tracing is enabled, writes it to standard error. Wide text is converted to
 * UTF-8 first. Emit and SetDebugOutputSink take the same mutex, so a sink is never replaced while
 * it runs and outputs never interleave.
 */
#include "DebugOutput.h"

#include "LogText.h"
#include "UnicodeText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_sinkLock;
DebugOutputSink g_sink; // guarded by g_sinkLock

bool TraceToStderr()
{
    // The variable is read once, on first use; later changes to the environment are not seen.
    // Unset, empty or "0" turns tracing off.
    static const bool enabled = [] {
        const char* value = std::getenv("ZORVANE_TRACE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

void Emit(std::string_view text)
{
    std::lock_guard lock(g_sinkLock);
    if (g_sink) {
        g_sink(text);
    } else if (TraceToStderr()) {
        const std::string line = EscapeLogText(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

} // namespace

void OutputDebugStringA(const char* text)
{
    if (text != nullptr) Emit(text);
}

void OutputDebugStringW(const wchar_t* text)
{
    if (text != nullptr) Emit(WideToUtf8(text));
}

void SetDebugOutputSink(DebugOutputSink sink)
{
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}
