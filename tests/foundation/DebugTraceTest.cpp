/*
 * Checks the trace helpers by catching their output, through a swapped-in debugger sink or by
 * pointing descriptor 1 at a temporary file. Untimed traces end with a bare newline and are cut to
 * 510 characters. Timed traces and hex dumps carry a bracketed millisecond stamp, go to standard
 * output and end with CRLF. Text meant for logs escapes control bytes and backslashes.
 */
#include "DebugOutput.h"
#include "DebugTrace.h"
#include "LogText.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <regex>

namespace {

// Collects what reaches the debugger channel while it lives.
class CapturedDebugOutput
{
public:
    CapturedDebugOutput()
    {
        // The lambda holds this, so the destructor must reset the sink before m_text goes; an
        // empty sink ends the capture.
        SetDebugOutputSink([this](std::string_view text) { m_text += text; });
    }
    ~CapturedDebugOutput() { SetDebugOutputSink({}); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Collects what is written to standard output while it lives.
class CapturedStdout
{
public:
    CapturedStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int fd = open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // fd 1 now refers to the file; the descriptor from open is closed because dup2 made its
        // own copy.
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~CapturedStdout() { Restore(); }
    std::string Text()
    {
        // Restoring first flushes what stdio still buffers into the file, so the read sees every
        // line; a later Restore then does nothing.
        Restore();
        return testsupport::ReadFile(m_file);
    }

private:
    void Restore()
    {
        if (m_saved < 0) return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    // m_dir is declared before m_file, so it already exists when m_file's initializer asks for its
    // folder.
    testsupport::TempDir m_dir;
    std::string m_file = m_dir.Folder() + "stdout.txt";
    int m_saved = -1;
};

const std::string kStamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] )";

} // namespace

TEST(DebugTrace, LinesAreCutAt510Characters)
{
    CapturedDebugOutput debug;
    DebugTrace("%s %d", "value", 42);
    DebugTrace("%s", std::string(600, 'a').c_str());
    DebugTraceW(L"%ls", std::wstring(600, L'\u00e9').c_str());
    const std::string& text = debug.Text();
    // "value 42\n" is 9 bytes and 510 'a' plus newline are 511, so the third line starts at 9 +
    // 511 = 520; its 510 kept é characters are 1020 UTF-8 bytes, so the cut counts characters, not
    // bytes.
    EXPECT_EQ(text.substr(0, 9), "value 42\n");
    EXPECT_EQ(text.substr(9, 511), std::string(510, 'a') + "\n");
    std::string accents;
    for (int i = 0; i < 510; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(text.substr(520), accents + "\n");
}

TEST(DebugTrace, StampedLinesGoToStandardOutput)
{
    CapturedStdout out;
    DebugTraceTime("hello %d", 7);
    DebugTraceTimeW(L"wide %ls", L"\u8f66");
    const BYTE bytes[] = {0x01, 0xAB};
    ConsoleHexDump(bytes, 2);
    const std::string text = out.Text();
    EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + "hello 7\r\n" + kStamp + "wide \xE8\xBD\xA6\r\n" + kStamp +
                                                  "01 AB \r\n")))
        << text;
}

TEST(DebugTrace, HexDumpLineGoesToTheDebugger)
{
    CapturedDebugOutput debug;
    const BYTE bytes[] = {0x10, 0x20, 0xFF};
    DebugHexDump(bytes, 3);
    EXPECT_TRUE(std::regex_match(debug.Text(), std::regex(kStamp + "10 20 FF \n"))) << debug.Text();

    // This capture replaces the first sink; 1000 bytes would be 3000 characters of hex, so the
    // size window shows the line is capped.
    CapturedDebugOutput longLine;
    std::vector<BYTE> many(1000, 0x5A);
    DebugHexDump(many.data(), static_cast<int>(many.size()));
    EXPECT_LE(longLine.Text().size(), 2080u);
    EXPECT_GT(longLine.Text().size(), 2070u);
}

// Names from recordings and folders reach logs and traces: escaped, they can
// neither forge a line nor drive a terminal, and an escape already in a name
// stays distinguishable from one made by the writer.
TEST(LogText, ControlCharactersAndBackslashesAreEscaped)
{
    struct Case
    {
        std::string_view text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain /rec/2024-03-01/", "plain /rec/2024-03-01/"},
        {"a\nb", "a\\x0Ab"},
        {"a\r\n2024-03-01 forged\n", "a\\x0D\\x0A2024-03-01 forged"}, // only the final breaks go
        {"\x1b[2Jcls\x7f", "\\x1B[2Jcls\\x7F"},
        {std::string_view("nul\0x", 5), "nul\\x00x"},
        {"tab\tend", "tab\\x09end"},
        {"C:\\rec\\x0A", "C:\\\\rec\\\\x0A"},
        {"\xe8\xbd\xa6 \xb3\xb5", "\xe8\xbd\xa6 \xb3\xb5"}, // UTF-8 and GBK bytes stay
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeLogText(c.text), c.escaped) << c.escaped;

    CapturedStdout out;
    // The line break inside the argument becomes \x0A, which leaves the forged stamp as plain text
    // on the same line.
    DebugTraceTime("folder %s", "/rec/x\n[2024-01-01 00:00:00.000] forged");
    const std::string text = out.Text();
    EXPECT_TRUE(std::regex_match(text, std::regex(kStamp + R"(folder /rec/x\\x0A\[2024-01-01 00:00:00\.000\] forged)"
                                                           "\r\n")))
        << text;
}
