/*
 * Pins CAnsiString's behaviour at its edges through its public calls. It covers formatting to the
 * exact length and number text, trimming by character, string and NUL, and the writable buffer. It
 * also covers replacing without rescanning, byte comparisons, clamped substrings, searches,
 * editing with range errors, UTF-8-aware reverse with ASCII-only case mapping, and loading a byte
 * range from a file by a narrow or wide path.
 */
#include "AnsiString.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using testsupport::TempDir;
using testsupport::WriteFile;

TEST(AnsiString, FormatSizesTheTextExactly)
{
    CAnsiString text = "old";
    // Format returns the length it wrote; a null format returns -1 and leaves the earlier text as
    // it was.
    EXPECT_EQ(text.Format("%s-%d", "ab", 7), 4);
    EXPECT_EQ(text, "ab-7");

    const char* noFormat = nullptr;
    EXPECT_EQ(text.Format(noFormat), -1);
    EXPECT_EQ(text, "ab-7");

    // Far beyond any fixed buffer, and the arguments are read twice.
    const std::string big(10000, 'q');
    // 1 + 10000 + 1 + 2 + 1 + 10000 + 1 = 20006 bytes.
    EXPECT_EQ(text.Format("<%s|%d|%s>", big.c_str(), 42, big.c_str()), 20006);
    EXPECT_EQ(text.GetStdString(), "<" + big + "|42|" + big + ">");

    EXPECT_EQ(text.Format("%s", ""), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(AnsiString, NumbersAsText)
{
    EXPECT_EQ(CAnsiString::FromInt(-5), "-5");
    EXPECT_EQ(CAnsiString::FromInt(7, "%03d"), "007");
    EXPECT_EQ(CAnsiString::FromUInt(4000000000u), "4000000000");

    struct Case
    {
        double value;
        const char* format;
        const char* expected;
    };
    // Without a format, FromDouble keeps at least one decimal and drops trailing zeros. A format
    // still has its trailing zeros dropped ("%.3f" of 2.5 gives "2.5"), but "%.0f" keeps no
    // decimal point.
    const Case cases[] = {
        {3.0, nullptr, "3.0"},     {0.125, nullptr, "0.125"}, {1.5, nullptr, "1.5"},
        {100.0, nullptr, "100.0"}, {0.0, nullptr, "0.0"},     {-2.5, nullptr, "-2.5"},
        {100.0, "%.0f", "100"},    {0.0, "%.0f", "0"},        {2.50, "%.3f", "2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CAnsiString::FromDouble(c.value, c.format), c.expected) << c.value;
    }
}

TEST(AnsiString, TrimmingRemovesRunsAndCanEmptyTheText)
{
    struct Case
    {
        std::string text;
        void (*trim)(CAnsiString&);
        std::string expected;
    };
    // The string overloads remove whole repeats of the given string, not single characters from a
    // set. "\r\n\r" does not end in "\r\n", so it stays; "ababc" loses "abab". TrimNul drops only
    // trailing NULs and keeps inner ones.
    const Case cases[] = {
        {"abc   ", [](CAnsiString& s) { s.TrimRight(); }, "abc"},
        {"   ", [](CAnsiString& s) { s.TrimRight(); }, ""},
        {"   ", [](CAnsiString& s) { s.TrimLeft(); }, ""},
        {"  a b ", [](CAnsiString& s) { s.TrimLeft(); }, "a b "},
        {"", [](CAnsiString& s) { s.TrimRight(); }, ""},
        {"xxaxx", [](CAnsiString& s) { s.TrimRight('x'); }, "xxa"},
        {"xxaxx", [](CAnsiString& s) { s.TrimLeft('x'); }, "axx"},
        {"line\r\n\r\n", [](CAnsiString& s) { s.TrimRight("\r\n"); }, "line"},
        {"\r\n\r", [](CAnsiString& s) { s.TrimRight("\r\n"); }, "\r\n\r"},
        {"ababc", [](CAnsiString& s) { s.TrimLeft("ab"); }, "c"},
        {"abab", [](CAnsiString& s) { s.TrimLeft("ab"); }, ""},
        {"abc", [](CAnsiString& s) { s.TrimLeft(static_cast<const char*>(nullptr)); }, "abc"},
        {std::string(3, '\0'), [](CAnsiString& s) { s.TrimNul(); }, ""},
        {std::string("a\0b\0\0", 5), [](CAnsiString& s) { s.TrimNul(); }, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        CAnsiString text(c.text);
        c.trim(text);
        EXPECT_EQ(text.GetStdString(), c.expected) << '"' << c.text << '"';
    }
}

TEST(AnsiString, BufferGrowsWithNulsForCWriters)
{
    CAnsiString text = "ab";
    // GetBuffer grows the length to the requested size and fills the new bytes with NULs. TrimNul
    // afterwards cuts the text back to what a C writer stored; a smaller request leaves the length
    // alone.
    char* buffer = text.GetBuffer(10);
    EXPECT_EQ(text.GetLength(), 10);
    EXPECT_EQ(text.GetStdString(), std::string("ab\0\0\0\0\0\0\0\0", 10));
    std::strcpy(buffer, "xyz");
    text.TrimNul();
    EXPECT_EQ(text, "xyz");
    text.GetBuffer(2); // never shrinks
    EXPECT_EQ(text, "xyz");

    CAnsiString fresh;
    fresh.GetBuffer(260)[0] = '\0'; // a C call that wrote the empty text
    fresh.TrimNul();
    EXPECT_TRUE(fresh.IsEmpty());
}

TEST(AnsiString, ReplaceDoesNotRescanInsertedText)
{
    CAnsiString text = "aXa";
    // Each "a" is replaced once and the inserted "aa" is not searched again, so the text grows to
    // exactly "aaXaa". An empty or null search string changes nothing.
    EXPECT_EQ(text.Replace("a", "aa"), -1);
    EXPECT_EQ(text, "aaXaa");
    EXPECT_EQ(text.Replace("a", "a"), 0);
    EXPECT_EQ(text.Replace("", "z"), 0);
    EXPECT_EQ(text.Replace(nullptr, "z"), 0);
    EXPECT_EQ(text, "aaXaa");
    CAnsiString empty;
    EXPECT_EQ(empty.Replace("a", "b"), 1);

    text.Replace('a', 'b');
    EXPECT_EQ(text, "bbXbb");
    // Remove returns how many bytes it dropped: the four b's.
    EXPECT_EQ(text.Remove('b'), 4);
    EXPECT_EQ(text, "X");
}

TEST(AnsiString, Comparisons)
{
    struct Case
    {
        const char* text;
        const char* other;
        int compare;       // sign
        int compareNoCase; // sign
    };
    const Case cases[] = {
        {"ABC", "abc", -1, 0},
        {"abc", "ab", 1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "abd", -1, -1},
        {"\xE4", "a", 1, 1},              // bytes compare as unsigned
        {"\xC3\x84", "\xC3\xA4", -1, -1}, // no case folding beyond ASCII
        {"", "", 0, 0},
    };
    // Only the sign of a comparison is checked, so any implementation that returns a byte
    // difference still passes.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases) {
        const CAnsiString text(c.text);
        EXPECT_EQ(sign(text.Compare(c.other)), c.compare) << c.text << " " << c.other;
        EXPECT_EQ(sign(text.Compare(std::string(c.other))), c.compare);
        EXPECT_EQ(sign(text.Compare(CAnsiString(c.other))), c.compare);
        EXPECT_EQ(sign(text.CompareNoCase(c.other)), c.compareNoCase) << c.text << " " << c.other;
        EXPECT_EQ(sign(text.CompareNoCase(std::string(c.other))), c.compareNoCase);
    }

    EXPECT_EQ(CAnsiString().Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(CAnsiString("a").Compare(static_cast<const char*>(nullptr)), 'a');
    EXPECT_LT(CAnsiString("\xE4").Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(CAnsiString().CompareNoCase(static_cast<const char*>(nullptr)), 0);

    const CAnsiString b = "b";
    EXPECT_TRUE(b == "b" && "b" == b && b == std::string("b") && b == CAnsiString("b"));
    EXPECT_TRUE(b != "a" && "a" != b);
    EXPECT_TRUE(b > "a" && "a" < b && b < std::string("c") && std::string("c") > b);
    EXPECT_TRUE(b <= "b" && b >= "b" && CAnsiString("a") < b);
}

TEST(AnsiString, SubStringsClampTheirBounds)
{
    const CAnsiString text = "abcd";
    // Bounds are clamped instead of raising errors. Mid(-3, 2) moves the start to 0 and keeps the
    // count of 2, and Mid at the length returns empty.
    EXPECT_EQ(text.Left(-1), "");
    EXPECT_EQ(text.Left(2), "ab");
    EXPECT_EQ(text.Left(9), "abcd");
    EXPECT_EQ(text.Right(0), "");
    EXPECT_EQ(text.Right(3), "bcd");
    EXPECT_EQ(text.Right(9), "abcd");
    EXPECT_EQ(text.Mid(2, 100), "cd");
    EXPECT_EQ(text.Mid(-3, 2), "ab");
    EXPECT_EQ(text.Mid(1, 0), "");
    EXPECT_EQ(text.Mid(4), "");
    EXPECT_EQ(text.Mid(-1), "abcd");

    EXPECT_EQ(text + "e", "abcde");
    EXPECT_EQ("z" + text, "zabcd");
    // A null right-hand side appends nothing.
    EXPECT_EQ(text + static_cast<const char*>(nullptr), "abcd");
    EXPECT_EQ('z' + text + 'y', "zabcdy");
    EXPECT_EQ(std::string("0") + text + text, "0abcdabcd");
}

TEST(AnsiString, SearchingByByte)
{
    const CAnsiString text = "abcabc";
    EXPECT_EQ(text.Find('b'), 1);
    EXPECT_EQ(text.Find('b', 2), 4);
    // A negative start position finds nothing instead of searching from 0.
    EXPECT_EQ(text.Find('b', -1), -1);
    EXPECT_EQ(text.Find('z'), -1);
    EXPECT_EQ(text.Find("ca"), 2);
    EXPECT_EQ(text.Find("bc", 3), 4);
    EXPECT_EQ(text.Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(text.FindLast('a'), 3);
    EXPECT_EQ(text.FindAnyOf("xc"), 2);
    EXPECT_EQ(text.FindAnyOf(nullptr), -1);
}

TEST(AnsiString, EditingAndRangeErrors)
{
    CAnsiString text = "abcd";
    // Insert returns the new length and accepts a position equal to the length (6 here). Delete
    // clamps the count, and a start past the end (5 on "a") leaves the text unchanged without
    // throwing.
    EXPECT_EQ(text.Insert(2, "XY"), 6);
    EXPECT_EQ(text.Insert(6, 'z'), 7);
    EXPECT_EQ(text.Insert(0, static_cast<const char*>(nullptr)), 7);
    EXPECT_EQ(text, "abXYcdz");
    EXPECT_EQ(text.Delete(1, 100), 1);
    EXPECT_EQ(text.Delete(5, 1), 1);
    EXPECT_EQ(text, "a");

    const auto expectRangeError = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid string position");
        }
    };
    // On "a", Insert at 2, index 1 for GetAt, [] and SetAt, and any negative position each throw
    // out_of_range with this exact message.
    expectRangeError([&] { text.Insert(2, 'q'); });
    expectRangeError([&] { text.Insert(-1, "q"); });
    expectRangeError([&] { text.Delete(-1, 1); });
    expectRangeError([&] { (void)text.GetAt(1); });
    expectRangeError([&] { (void)text[-1]; });
    expectRangeError([&] { text.SetAt(1, 'q'); });
    text.SetAt(0, 'q');
    EXPECT_EQ(text[0], 'q');

    CAnsiString list;
    // Empty and null items are skipped, so no doubled or leading separators appear.
    for (const char* item : {"a", "", "b", static_cast<const char*>(nullptr), "c"})
        list.AppendWithSeparator(item, ",");
    EXPECT_EQ(list, "a,b,c");
    CAnsiString empty;
    // An empty text gets no separator, so the first later append stands alone.
    empty.AppendIfNotEmpty(",");
    EXPECT_TRUE(empty.IsEmpty());
    empty += 'x';
    empty += CAnsiString("y");
    empty += static_cast<const char*>(nullptr);
    EXPECT_EQ(empty, "xy");
    empty.Clear();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(AnsiString, CaseAndReverseKeepUtf8Characters)
{
    // MakeReverse moves whole UTF-8 sequences, so 国 and ä stay readable. MakeUpper and MakeLower
    // change only the ASCII letters a and b.
    CAnsiString text = "a\xE5\x9B\xBD"
                       "b\xC3\xA4"; // a国bä
    text.MakeReverse();
    EXPECT_EQ(text, "\xC3\xA4"
                    "b\xE5\x9B\xBD"
                    "a");
    text.MakeUpper();
    EXPECT_EQ(text, "\xC3\xA4"
                    "B\xE5\x9B\xBD"
                    "A");
    text.MakeLower();
    EXPECT_EQ(text, "\xC3\xA4"
                    "b\xE5\x9B\xBD"
                    "a");
    CAnsiString empty;
    empty.MakeReverse();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(AnsiString, LoadsAPartOfAFile)
{
    TempDir dir;
    const std::string path = dir.Folder() + "ten.bin";
    WriteFile(path, "0123456789");
    CAnsiString text = "old";
    // The arguments are offset and count: 4, 2 gives "45". A count of 0 reads to the end of the
    // file (7, 0 gives "789"). An offset at the file size, a missing file or a null stream gives
    // 0.
    EXPECT_EQ(text.LoadFromFile(path.c_str(), 4, 2), 2);
    EXPECT_EQ(text, "45");
    EXPECT_EQ(text.LoadFromFile(path.c_str(), 0), 10);
    EXPECT_EQ(text, "0123456789");
    EXPECT_EQ(text.LoadFromFile(path.c_str(), 7, 0), 3);
    EXPECT_EQ(text, "789");
    EXPECT_EQ(text.LoadFromFile(path.c_str(), 10, 1), 0);
    EXPECT_EQ(text.LoadFromFile((dir.Folder() + "missing").c_str(), 0), 0);
    EXPECT_EQ(text.LoadFromStream(nullptr, 5), 0);

    const std::string chinese = dir.Folder() + "\xE6\x96\x87.txt"; // 文.txt
    WriteFile(chinese, "wide");
    const std::string folder = dir.Folder();
    const std::wstring widePath = std::wstring(folder.begin(), folder.end()) + L"\u6587.txt";
    EXPECT_EQ(text.LoadFromFile(widePath.c_str(), 1, 2), 2);
    EXPECT_EQ(text, "id");
}
