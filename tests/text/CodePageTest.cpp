/*
 * Checks the code-page helpers from CodePage.h in their three call shapes: value forms that return
 * std::string or std::wstring, buffer forms that write into the caller's array, and allocated
 * forms that hand back a new[] array. A table of texts holds each text as UTF-8, GBK and Big5
 * bytes, so one loop can check every direction against the same bytes. The other tests fix the
 * edge rules: what happens to unmappable or malformed input, too-small buffers, counted lengths,
 * cut copies, BOM detection in files and hex digit parsing.
 */
#include "CodePage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Texts as a recorder writes them: plates, places, captions.
struct ChineseText
{
    const char* utf8;
    const char* gbk;
    const char* big5; // null: the text holds characters Big5 lacks
};

// The thread test reads kTexts[0] to kTexts[3], so this table must keep at least four entries.
const ChineseText kTexts[] = {
    {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4", "\xA4\xA4\xA4\xE5"}, // 中文
    {"\xE5\x9C\x8B\xE8\xAA\x9E \xE8\x87\xBA\xE7\x81\xA3", "\x87\xF8\xD5\x5A \xC5\x5F\x9E\xB3",
     "\xB0\xEA\xBB\x79 \xBB\x4F\xC6\x57"}, // 國語 臺灣
    {"\xE7\xB2\xA4"
     "B12345",
     "\xD4\xC1"
     "B12345",
     nullptr},                                               // 粤B12345
    {"\xE5\x9B\xBD \xE2\x82\xAC", "\xB9\xFA \x80", nullptr}, // 国 €
    {"plain ASCII", "plain ASCII", "plain ASCII"},
};

} // namespace

// A length of -1 in the pointer forms means reading up to the terminator, so those calls must
// match the std::string forms.
TEST(CodePage, ChineseTextsRoundTripThroughWideAndTheCodePages)
{
    for (const ChineseText& t : kTexts) {
        const std::wstring wide = Utf8ToUnicode(t.utf8, -1);
        EXPECT_EQ(UnicodeToUtf8(wide), t.utf8);

        EXPECT_EQ(UnicodeToGbk(wide), t.gbk) << t.utf8;
        EXPECT_EQ(Utf8ToGbk(std::string(t.utf8)), t.gbk);
        EXPECT_EQ(GbkToUnicode(std::string(t.gbk)), wide);
        EXPECT_EQ(UnicodeToUtf8(GbkToUnicode(t.gbk, -1)), t.utf8);

        char big5[64];
        // The result counts the terminator, so the last written byte is zero. Texts with no Big5
        // bytes still get a positive count, because characters Big5 lacks become '?'.
        const int written = UnicodeToBig5(wide.c_str(), big5, sizeof big5);
        ASSERT_GT(written, 0);
        EXPECT_EQ(big5[written - 1], '\0');
        if (t.big5 != nullptr) {
            EXPECT_STREQ(big5, t.big5) << t.utf8;
            EXPECT_EQ(Big5ToUnicode(big5, -1), wide);
        }
    }
}

// Unmappable characters become '?' and undecodable bytes become '?' on the wide side.
TEST(CodePage, WhatTheCodePageLacksBecomesAQuestionMark)
{
    // The character outside the BMP becomes one '?', not one per UTF-16 unit.
    EXPECT_EQ(UnicodeToGbk(L"a\U0001F600b"), "a?b");
    char big5[16];
    // Worked count: '?' is 1 byte, the Big5 pair is 2 bytes and the terminator is 1, so 1 + 2 + 1
    // = 4.
    ASSERT_EQ(UnicodeToBig5(L"\u56FD\u4E2D", big5, sizeof big5), 4); // 国中: 国 is only simplified
    EXPECT_STREQ(big5, "?\xA4\xA4");
    // Bytes that are no character: a lone lead byte, 0xFF.
    EXPECT_EQ(GbkToUnicode(std::string("a\x81")), L"a?");
    EXPECT_EQ(GbkToUnicode(std::string("\xFF"
                                       "b")),
              L"?b");
    EXPECT_EQ(Big5ToUnicode(std::string("\xA4")), L"?");
    // Malformed UTF-8 becomes U+FFFD.
    EXPECT_EQ(Utf8ToUnicode(std::string("\xC3\x28")), L"\uFFFD(");
    // The result is UTF-8 again, with the bad byte replaced by the three-byte encoding of U+FFFD.
    EXPECT_EQ(Utf8ToAnsi(std::string("x\xFF")), "x\xEF\xBF\xBD");
}

// The allocated forms return the element count including the terminator, for example 3 bytes + 'a'
// + zero = 5. The caller owns the array and frees it with delete[].
TEST(CodePage, AllocatedFormCountsTheTerminator)
{
    char* raw = nullptr;
    EXPECT_EQ(UnicodeToUtf8(L"\u4E2Da", &raw), 5);
    std::unique_ptr<char[]> bytes(raw);
    EXPECT_EQ(std::memcmp(raw,
                          "\xE4\xB8\xAD"
                          "a",
                          5),
              0);

    wchar_t* wide = nullptr;
    EXPECT_EQ(AnsiToUnicode("", &wide), 1);
    std::unique_ptr<wchar_t[]> wideOwner(wide);
    EXPECT_EQ(wide[0], L'\0');

    char* copy = nullptr;
    EXPECT_EQ(Utf8ToAnsi("ab", &copy), 3);
    std::unique_ptr<char[]> copyOwner(copy);
    EXPECT_STREQ(copy, "ab");

    char* untouched = nullptr;
    // A null source returns 0 and leaves the output pointer unset. A null output pointer also
    // returns 0.
    EXPECT_EQ(UnicodeToAnsi(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, nullptr);
    EXPECT_EQ(Utf8ToUnicode("a", static_cast<wchar_t**>(nullptr)), 0);
}

// The 'z' guard bytes on both sides show that a refused call writes nothing anywhere.
TEST(CodePage, BufferFormRefusesABufferTooSmall)
{
    char guarded[8];
    std::memset(guarded, 'z', sizeof guarded);
    // 中文 needs 4 bytes and the zero: one byte short.
    EXPECT_EQ(UnicodeToGbk(L"\u4E2D\u6587", guarded + 1, 4), 0);
    EXPECT_EQ(std::string(guarded, sizeof guarded), std::string(8, 'z'));
    EXPECT_EQ(UnicodeToGbk(L"\u4E2D\u6587", guarded + 1, 5), 5);
    EXPECT_EQ(guarded[0], 'z');
    EXPECT_STREQ(guarded + 1, "\xD6\xD0\xCE\xC4");

    wchar_t wide[3];
    // Three wide characters plus the terminator need 4 slots, but only 3 are given, so the call
    // returns 0.
    EXPECT_EQ(Utf8ToUnicode("\xE4\xB8\xAD"
                            "ab",
                            wide, 3),
              0);
    EXPECT_EQ(Utf8ToUnicode("\xE4\xB8\xAD"
                            "a",
                            wide, 3),
              3);
    EXPECT_STREQ(wide, L"\u4E2Da");
    char narrow[4];
    // The three UTF-8 bytes and the zero fill all 4 bytes exactly. A capacity of 0 always gives 0.
    EXPECT_EQ(UnicodeToUtf8(L"\u4E2D", narrow, 4), 4);
    EXPECT_EQ(UnicodeToAnsi(L"\u4E2D", narrow, 0), 0);
    EXPECT_EQ(AnsiToUnicode(nullptr, wide, 3), 0);
}

// -1 reads to the terminator. 0, other negative lengths and a null source give an empty result. A
// zero byte inside the counted length ends the text.
TEST(CodePage, CountedFormTakesTheGivenLength)
{
    struct Case
    {
        const char* source;
        int length;
        std::wstring expected;
    };
    const Case cases[] = {
        {"", -1, L""},     {nullptr, -1, L""}, {"\xE4\xB8\xAD", -1, L"\u4E2D"},
        {"abc", 2, L"ab"}, {"abc", 0, L""},    {"abc", -5, L""},
        {"\0bc", 3, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUnicode(c.source, c.length), c.expected) << (c.source ? c.source : "null");
        EXPECT_EQ(AnsiToUnicode(c.source, c.length), c.expected);
    }
    // Wide counts are in wchar_t units: 2 takes the CJK character and 'x'.
    EXPECT_EQ(UnicodeToUtf8(L"\u4E2Dxyz", 2), "\xE4\xB8\xAD"
                                              "x");
    EXPECT_EQ(UnicodeToGbk(L"\u4E2Dxyz", 1), "\xD6\xD0");
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD"
                        "x",
                        3),
              "\xD6\xD0");
    EXPECT_EQ(AnsiToUtf8("abc", 1), "a");
    EXPECT_EQ(UnicodeToAnsi(std::wstring()), "");
}

// Cut copies return the whole source length, not the bytes written. At most capacity - 1 bytes are
// copied, and never part of a character.
TEST(CodePage, CutCopyStopsBeforeAWholeCharacter)
{
    char buffer[6];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(Utf8ToAnsi("0123456789", buffer, 4), 10);
    EXPECT_EQ(std::string(buffer, 6), std::string("012\0zz", 6));

    // "a中" is 4 bytes; 2 fit, but only "a" is a whole character.
    std::memset(buffer, 'z', sizeof buffer);
    // Capacity 3 allows two bytes, but the second one would start a three-byte character. Only "a"
    // is copied, and the rest of the capacity is zeroed.
    EXPECT_EQ(AnsiToUtf8("a\xE4\xB8\xAD", buffer, 3), 4);
    EXPECT_EQ(std::string(buffer, 6), std::string("a\0\0zzz", 6));

    std::memset(buffer, 'z', sizeof buffer);
    // Unused capacity is zero-filled here as well: all six bytes end up written.
    EXPECT_EQ(Utf8ToAnsi("ab", buffer, 6), 2);
    EXPECT_EQ(std::string(buffer, 6), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(Utf8ToAnsi("ab", buffer, 0), 0);
}

// The return value counts the content bytes without the terminator. The zero is written only if
// one more byte fits, so capacity 4 leaves buffer[4] as 'z'. Capacity 3 returns 0.
TEST(CodePage, SimplifiedGbkWritesTheBytesAndAZeroWhenThereIsRoom)
{
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(Utf8ToSimplifiedGbk("\xE4\xB8\xAD\xE6\x96\x87", buffer, 5), 4);
    EXPECT_STREQ(buffer, "\xD6\xD0\xCE\xC4");
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(Utf8ToSimplifiedGbk("\xE4\xB8\xAD\xE6\x96\x87", buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 5), "\xD6\xD0\xCE\xC4z");
    EXPECT_EQ(Utf8ToSimplifiedGbk("\xE4\xB8\xAD\xE6\x96\x87", buffer, 3), 0);
    EXPECT_EQ(buffer[0], '\xD6');
    EXPECT_EQ(Utf8ToSimplifiedGbk(nullptr, buffer, 8), 0);
}

// Four threads run the same conversions at once, and each one stops at its first mismatch. Any
// state shared between calls would show up as a false flag.
TEST(CodePage, ConversionsOnSeveralThreadsStayApart)
{
    const auto work = [](const ChineseText& text, bool* ok) {
        const std::wstring wide = Utf8ToUnicode(std::string(text.utf8));
        for (int i = 0; i < 2000 && *ok; ++i) {
            *ok = UnicodeToGbk(wide) == text.gbk && GbkToUnicode(std::string(text.gbk)) == wide;
        }
    };
    bool ok[4] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work, kTexts[i], &ok[i]);
    for (std::thread& thread : threads)
        thread.join();
    for (bool each : ok)
        EXPECT_TRUE(each);
}

// Only a file that starts with all three BOM bytes counts as UTF-8, even if the BOM is the whole
// file. The non-ASCII file name checks that both the narrow and the wide path are converted
// correctly.
TEST(CodePage, Utf8FileStartsWithTheByteOrderMark)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"bom.ini", "\xEF\xBB\xBF[A]", true},
        {"bomonly.ini", "\xEF\xBB\xBF", true},
        {"short.ini", "\xEF\xBB", false},
        {"plain.ini", "[A]", false},
        {"\xE4\xB8\xAD.ini", "\xEF\xBB\xBFx", true},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Folder() + c.name;
        WriteFile(path, c.bytes);
        EXPECT_EQ(IsUtf8File(path.c_str()), c.utf8) << c.name;
        EXPECT_EQ(IsUtf8FileW(Utf8ToUnicode(path).c_str()), c.utf8) << c.name;
    }
    // A missing file, a directory and a null path all give false.
    EXPECT_FALSE(IsUtf8File((dir.Folder() + "missing.ini").c_str()));
    EXPECT_FALSE(IsUtf8File(dir.Folder().c_str()));
    EXPECT_FALSE(IsUtf8File(nullptr));
}

// HexCharValue gives 0 to 15, or 0xFF for a non-hex character. The pair values match (first << 4)
// | second cut to a byte: "G1" gives 0xF0 | 0x1 = 0xF1, and "9z" gives 0x90 | 0xFF = 0xFF.
TEST(CodePage, HexDigitValues)
{
    struct Case
    {
        const char* pair;
        BYTE first;
        BYTE value;
    };
    const Case cases[] = {
        {"4f", 4, 0x4F}, {"A0", 10, 0xA0}, {"G1", 0xFF, 0xF1}, {"9z", 9, 0xFF}, {"  ", 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexCharValue(c.pair[0]), c.first) << c.pair;
        EXPECT_EQ(HexPairValue(c.pair), c.value) << c.pair;
    }
}
