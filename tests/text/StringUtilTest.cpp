/*
 * Checks the string helpers from StringUtil.h. Most tests are tables that run through both the
 * narrow and the wide variant, with Widen turning each narrow expectation into its wide form. They
 * cover splitting into vectors, integer lists, maps, fixed slots and fixed-width fields, joining
 * counted pieces, replace-all in place and as a copy, digit checks, ASCII-only case change,
 * single-character replacement and hex decoding. Each test pins the rule for empty, null, counted
 * or oversized input.
 */
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstring>
#include <memory>

namespace {

// Copies each char as it is, with no decoding, so it only gives the matching wide text for ASCII.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::vector<std::wstring> Widen(const std::vector<std::string>& list)
{
    std::vector<std::wstring> wide;
    for (const std::string& item : list)
        wide.push_back(Widen(item));
    return wide;
}

} // namespace

// The narrow split appends to what the vector already holds and keeps a trailing empty piece. The
// wide split drops a final empty piece: "" gives {""} narrow but nothing wide, and ";" gives two
// empty pieces narrow but one wide.
TEST(SplitString, NarrowKeepsTheEmptyRestAndWideDropsIt)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> narrow;
        std::vector<std::string> wide;
    };
    const Case cases[] = {
        {".grec-x.dll;.mp4-y.dll;", {".grec-x.dll", ".mp4-y.dll", ""}, {".grec-x.dll", ".mp4-y.dll"}},
        {"", {""}, {}},
        {"a;;b", {"a", "", "b"}, {"a", "", "b"}},
        {";", {"", ""}, {""}},
        {"abc", {"abc"}, {"abc"}},
    };
    for (const Case& c : cases) {
        // Starting with "kept" shows that SplitString appends rather than clearing the vector.
        std::vector<std::string> narrow = {"kept"};
        SplitString(c.text, ';', narrow);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.narrow.begin(), c.narrow.end());
        EXPECT_EQ(narrow, expected) << c.text;

        std::vector<std::wstring> wide;
        SplitStringW(Widen(c.text), L';', wide);
        EXPECT_EQ(wide, Widen(c.wide)) << c.text;
    }
}

// Empty pieces are skipped. A piece that is not a number gives 0. Leading spaces and a sign are
// accepted, and parsing stops at the first non-digit. Out-of-range values clamp to INT_MAX or
// INT_MIN. For example, "1,,22,x," gives {1, 22, 0}.
TEST(SplitString, NumbersSkipEmptyPiecesAndClampOverflow)
{
    struct Case
    {
        const char* text;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"1,,22,x,", {1, 22, 0}},
        {" -5,+7,3z", {-5, 7, 3}},
        {"99999999999,-99999999999", {INT_MAX, INT_MIN}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> narrow;
        SplitToIntVector(c.text, ',', narrow);
        EXPECT_EQ(narrow, c.numbers) << c.text;
        std::vector<int> wide;
        SplitToIntVectorW(Widen(c.text), L',', wide);
        EXPECT_EQ(wide, c.numbers) << c.text;
    }

    // Each number becomes a key with value 0, so it overwrites an existing value (3 goes from 9 to
    // 0). Duplicates collapse, and keys not in the text (8) are kept.
    std::map<int, int> set = {{3, 9}, {8, 8}};
    SplitToIntMap("3,1,3", ',', set);
    EXPECT_EQ(set, (std::map<int, int>{{1, 0}, {3, 0}, {8, 8}}));
    std::map<int, int> wideSet;
    SplitToIntMapW(L"4;4;2", L';', wideSet);
    EXPECT_EQ(wideSet, (std::map<int, int>{{2, 0}, {4, 0}}));
}

// SplitToSlots fills at most the given number of slots and cuts each piece to 63 characters plus a
// zero. Slots past the last piece or past the count are not touched.
TEST(SplitString, SlotsTakeAtMost63CharactersAndIgnoreExtraPieces)
{
    char slots[4][kSlotLength];
    std::memset(slots, 'z', sizeof slots);
    SplitToSlots("a:b:c:d", ':', slots, 3);
    EXPECT_STREQ(slots[0], "a");
    EXPECT_STREQ(slots[1], "b");
    EXPECT_STREQ(slots[2], "c");
    EXPECT_EQ(slots[3][0], 'z');

    const std::string longPiece(100, 'x');
    std::memset(slots, 'z', sizeof slots);
    SplitToSlots((longPiece + ":y").c_str(), ':', slots, 4);
    EXPECT_EQ(std::string(slots[0]), std::string(63, 'x'));
    EXPECT_STREQ(slots[1], "y");
    EXPECT_EQ(slots[2][0], 'z');

    wchar_t wide[2][kSlotLength] = {};
    SplitToSlotsW(L"ab|cd|ef", L'|', wide, 2);
    EXPECT_STREQ(wide[0], L"ab");
    EXPECT_STREQ(wide[1], L"cd");
}

// Each field takes size - 1 characters plus a zero. The unread text is returned: "abcdefgh" gives
// "ab", then "cde", then the rest "fgh".
TEST(SplitString, FixedFieldsAreTerminatedAndLeaveTheRest)
{
    char a[3];
    char b[4];
    char c[8];
    std::memset(a, 'z', sizeof a);
    std::memset(b, 'z', sizeof b);
    std::string rest;
    EXPECT_EQ(SplitFixedFields(rest, "abcdefgh", a, sizeof a, b, sizeof b), "fgh");
    EXPECT_STREQ(a, "ab");
    EXPECT_STREQ(b, "cde");

    std::memset(c, 'z', sizeof c);
    // Once the text runs out, the later fields keep their old contents instead of being emptied.
    EXPECT_EQ(SplitFixedFields(rest, "xy", a, sizeof a, b, sizeof b, c, sizeof c), "");
    EXPECT_STREQ(a, "xy");
    EXPECT_STREQ(b, "cde"); // the text was used up: left alone
    EXPECT_EQ(c[0], 'z');

    // A field without a buffer takes nothing.
    const FixedField fields[] = {{nullptr, 5}, {a, sizeof a}};
    EXPECT_EQ(SplitFixedFields(rest, "1234", fields), "34");
    EXPECT_STREQ(a, "12");
    EXPECT_EQ(SplitFixedFields(rest, nullptr, a, sizeof a, b, sizeof b), "");
}

// -1 takes the whole text. 0 and other negative lengths take nothing. A positive count takes a
// prefix but stops at a zero byte, so "6" with 5 gives just "6". Null pieces are skipped, and the
// result replaces the old contents.
TEST(JoinPieces, LengthsTakeWholeTextsOrCountedPrefixes)
{
    std::string result = "old";
    EXPECT_EQ(JoinPieces(result, "ab", -1, "cdef", 2), "abcd");
    EXPECT_EQ(JoinPieces(result, "ab", 0, "x\0y", 3), "x");
    EXPECT_EQ(JoinPieces(result, nullptr, -1, "q", 1, "rs", -2), "q");
    const TextPiece pieces[] = {{"1", -1}, {"234", 2}, {"5", -1}, {"6", 5}};
    EXPECT_EQ(JoinPieces(result, pieces), "12356");
}

// Matches are replaced left to right without overlapping, and the scan resumes after the inserted
// text. So "a" to "aa" on "aXa" gives "aaXaa" instead of looping. An empty or null search, or a
// null replacement, leaves the text unchanged. An empty replacement deletes the matches.
TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanning)
{
    struct Case
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"aXbXc", "X", "YY", "aYYbYYc"}, {"aXbXc", "X", "X", "aXbXc"}, {"aXa", "a", "aa", "aaXaa"},
        {"aaaa", "aa", "b", "bb"},       {"abc", "", "z", "abc"},      {"abc", nullptr, "z", "abc"},
        {"abc", "b", nullptr, "abc"},    {"abc", "b", "", "ac"},       {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text << " / " << (c.search ? c.search : "null");

        std::string copy = "old";
        EXPECT_EQ(ReplaceAllCopy(copy, c.text, c.search, c.replacement), c.expected);

        // The wide variants take no nulls here, because Widen needs real text.
        if (c.search != nullptr && c.replacement != nullptr) {
            std::wstring wide = Widen(c.text);
            ReplaceAllW(wide, Widen(c.search).c_str(), Widen(c.replacement).c_str());
            EXPECT_EQ(wide, Widen(c.expected));
            std::wstring wideCopy;
            EXPECT_EQ(ReplaceAllCopyW(wideCopy, Widen(c.text), Widen(c.search).c_str(),
                                      Widen(c.replacement).c_str()),
                      Widen(c.expected));
        }
    }
}

// The empty string counts as all digits. Signs, spaces and non-ASCII digits do not.
TEST(IsAllDigits, OnlyAsciiDigitsCount)
{
    struct Case
    {
        std::string text;
        bool digits;
    };
    const Case cases[] = {
        {"0123", true}, {"12a", false}, {"", true}, {"-1", false}, {" 1", false}, {"\xD9\xA1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAllDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(IsAllDigitsW(Widen(c.text)), c.digits) << c.text;
    }
    EXPECT_FALSE(IsAllDigitsW(L"\u0661")); // an Arabic-Indic digit
}

TEST(CaseChange, OnlyAsciiLettersChangeWhateverTheLocale)
{
    // A UTF-8 locale whose wide case mapping knows ä; the helpers must not use it.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // If setlocale fails, the locale is unchanged, so the early return by the ASSERT needs no
    // restore.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);

    struct Case
    {
        std::string text;
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"Abc-1", "ABC-1", "abc-1"},
        {"", "", ""},
        {"stra\xC3\x9F"
         "e \xC3\xA4",
         "STRA\xC3\x9F"
         "E \xC3\xA4",
         "stra\xC3\x9F"
         "e \xC3\xA4"},
    };
    // Only ASCII letters change. The bytes of multibyte UTF-8 characters are left as they are,
    // even though the locale knows their case.
    for (const Case& c : cases) {
        std::string upper = c.text;
        StrToUpper(upper.data());
        EXPECT_EQ(upper, c.upper);
        std::string lower = c.text;
        StrToLower(lower.data());
        EXPECT_EQ(lower, c.lower);
    }
    std::wstring wide = L"\u00e4bC.MP4";
    StrToUpperW(wide.data());
    EXPECT_EQ(wide, L"\u00e4BC.MP4");
    StrToLowerW(wide.data());
    EXPECT_EQ(wide, L"\u00e4bc.mp4");
    // A null pointer must be accepted and do nothing.
    StrToUpper(nullptr);

    std::setlocale(LC_ALL, saved.c_str());
}

// The scan ends at the first zero. So replacing '\0' changes nothing, and characters after the
// terminator are never reached.
TEST(ReplaceChar, ReplacesUpToTheTerminator)
{
    char path[] = "a/b/c";
    ReplaceChar(path, '/', '\\');
    EXPECT_STREQ(path, "a\\b\\c");
    ReplaceChar(path, '\\', '\\');
    EXPECT_STREQ(path, "a\\b\\c");

    char text[] = "ab\0cd";
    ReplaceChar(text, '\0', 'x');
    EXPECT_EQ(std::memcmp(text, "ab\0cd", sizeof text), 0);
    ReplaceChar(text, 'c', 'x'); // past the terminator: untouched
    EXPECT_EQ(text[3], 'c');

    wchar_t wide[] = L"x.y.z";
    ReplaceCharW(wide, L'.', L'_');
    EXPECT_STREQ(wide, L"x_y_z");
}

// Each pair of hex digits becomes one byte. An odd final digit is dropped, and a pair with a
// non-hex digit gives 0. A zero is appended that the length does not count, and the caller frees
// the array with delete[].
TEST(HexToBytesAlloc, PairsOfDigitsAndATrailingZero)
{
    struct Case
    {
        std::string hex;
        std::vector<BYTE> bytes; // with the trailing zero
    };
    const Case cases[] = {
        {"1a2B3", {0x1A, 0x2B, 0x00}},
        {"", {0x00}},
        {"zz0F", {0x00, 0x0F, 0x00}},
    };
    for (const Case& c : cases) {
        BYTE* raw = nullptr;
        int length = -1;
        HexToBytesAlloc(c.hex, &raw, &length);
        const std::unique_ptr<BYTE[]> bytes(raw);
        ASSERT_EQ(length + 1, static_cast<int>(c.bytes.size())) << c.hex;
        EXPECT_EQ(std::vector<BYTE>(raw, raw + length + 1), c.bytes) << c.hex;
    }
}
