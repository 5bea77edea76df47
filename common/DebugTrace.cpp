/*
 * Formats printf-style trace text into a fixed buffer of 512 units and sends the line either to
 * the debugger channel or, with a local-time stamp and escaped control characters, to standard
 * output. Each public function first checks the format for null, then formats, ends its va_list
 * and makes one write of the finished line. Wide texts bound for standard output become UTF-8
 * before they are escaped. The hex dumps fill a stack buffer through HexDump and prefix it with
 * the same stamp.
 */
#include "DebugTrace.h"

#include "DebugOutput.h"
#include "HexText.h"
#include "LogText.h"
#include "UnicodeText.h"
#include "WinTime.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kTraceBuffer = 512;

std::string TimeStamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return stamp;
}

// One write per line, so lines of different threads do not mix.
void WriteStdout(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string FormatNarrow(int maxChars, const char* format, va_list args)
{
    char buffer[kTraceBuffer] = {};
    // The size maxChars + 1 lets vsnprintf write at most maxChars characters and the zero, cutting
    // longer text; the buffer starts zeroed, so it holds "" if nothing is written.
    std::vsnprintf(buffer, static_cast<size_t>(maxChars) + 1, format, args);
    return buffer;
}

std::wstring FormatWide(int maxChars, const wchar_t* format, va_list args)
{
    wchar_t buffer[kTraceBuffer] = {};
    // A text that does not fit makes vswprintf fail; what it wrote is kept.
    std::vswprintf(buffer, static_cast<size_t>(maxChars) + 1, format, args);
    // A zero at maxChars ends the text even when vswprintf failed without writing its own.
    buffer[maxChars] = L'\0';
    return buffer;
}

} // namespace

void DebugTrace(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    // 510 characters leave room in 512 units for the added line feed and the terminating zero.
    const std::string line = FormatNarrow(kTraceBuffer - 2, format, args) + "\n";
    va_end(args);
    OutputDebugStringA(line.c_str());
}

void DebugTraceW(const wchar_t* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::wstring line = FormatWide(kTraceBuffer - 2, format, args) + L"\n";
    va_end(args);
    OutputDebugStringW(line.c_str());
}

void DebugTraceTime(const char* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::string message = FormatNarrow(kTraceBuffer - 1, format, args);
    va_end(args);
    // Escaping after formatting also covers control characters that came in through the arguments.
    WriteStdout(TimeStamp() + EscapeLogText(message) + "\r\n");
}

void DebugTraceTimeW(const wchar_t* format, ...)
{
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    const std::wstring message = FormatWide(kTraceBuffer - 1, format, args);
    va_end(args);
    WriteStdout(TimeStamp() + EscapeLogText(WideToUtf8(message)) + "\r\n");
}

void DebugHexDump(const BYTE* data, int length)
{
    constexpr int kLine = 2080;
    const std::string stamp = TimeStamp();
    char hex[kLine] = {};
    // HexDump gets the room left after the stamp and the zero; with a four-digit year the stamp is
    // 26 characters, so the hex text may take 2053.
    HexDump(hex, kLine - static_cast<int>(stamp.size()) - 1, data, length);
    OutputDebugStringA((stamp + hex + "\n").c_str());
}

void ConsoleHexDump(const BYTE* data, int length)
{
    constexpr int kBuffer = 2048;
    char hex[kBuffer] = {};
    HexDump(hex, kBuffer, data, length);
    WriteStdout(TimeStamp() + hex + "\r\n");
}
