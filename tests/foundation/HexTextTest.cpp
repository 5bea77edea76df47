/*
 * Tests the helpers that turn bytes and numbers into text and back: hex dumps into fixed buffers,
 * hex strings both ways, number and GUID text, a growable byte buffer, and tick-count timeouts
 * across the 32-bit wrap.
 */
#include "ByteBuffer.h"
#include "HexText.h"
#include "TimeOut.h"
#include "WinTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST(HexText, HexDumpFitsTheBuffer)
{
    struct Case
    {
        std::vector<BYTE> bytes;
        int size;
        const char* expected;
    };
    const std::vector<BYTE> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // A dump writes only whole "XX " groups that fit. A size of 10 holds two bytes, 33 holds all
    // ten, and 3 or 1 hold none but still get the terminator.
    const Case cases[] = {
        {{0x01, 0x02, 0x0A, 0xFF, 0x10}, 100, "01 02 0A FF 10 "},
        {ten, 10, "01 02 "},
        {ten, 3, ""},
        {ten, 1, ""},
        {{}, 100, ""},
        {ten, 33, "01 02 03 04 05 06 07 08 09 0A "},
    };
    for (const Case& c : cases) {
        char out[128];
        // Prefilled with 'x' so that a missing terminator or a stray write fails the string
        // compare.
        std::fill(std::begin(out), std::end(out), 'x');
        HexDump(out, c.size, c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_STREQ(out, c.expected) << c.size;
        wchar_t wide[128];
        EXPECT_EQ(HexDumpW(wide, c.size, c.bytes.data(), static_cast<int>(c.bytes.size())), 0);
        EXPECT_EQ(std::wstring(wide), std::wstring(c.expected, c.expected + std::strlen(c.expected)));
    }
    char untouched = 'x';
    HexDump(&untouched, 0, ten.data(), 10);
    EXPECT_EQ(untouched, 'x');
}

TEST(HexText, BytesAndHexTextConvertBothWays)
{
    const BYTE bytes[] = {0x1A, 0x2B};
    std::string text;
    // The prefix appears once and the separator follows every byte, the last one too; null prefix
    // and separator add nothing.
    EXPECT_EQ(BytesToHexString(text, bytes, 2, "ID:", "-"), "ID:1A-2B-");
    EXPECT_EQ(BytesToHexString(text, bytes, 2, nullptr, nullptr), "1A2B");
    EXPECT_EQ(BytesToHexString(text, bytes, 0, "P", "-"), "P");
    std::wstring wide;
    EXPECT_EQ(BytesToHexStringW(wide, bytes, 2, L"ID:", L"-"), L"ID:1A-2B-");

    std::string raw;
    // A trailing odd digit is dropped, a limit of 2 stops after one byte, 0 reads the whole text
    // and a negative limit yields nothing.
    EXPECT_EQ(HexStringToBytes(raw, "1a2B3", 0), "\x1A\x2B");
    EXPECT_EQ(HexStringToBytes(raw, "1a2B3", 2), "\x1A");
    EXPECT_EQ(HexStringToBytes(raw, "1a2B", -1), "");

    char* owned = nullptr;
    // The returned pointer is the one stored through the out-parameter, and the caller frees it
    // with delete[].
    char* returned = BytesToHexAlloc(bytes, 2, &owned);
    EXPECT_EQ(returned, owned);
    EXPECT_STREQ(owned, "1A2B");
    delete[] owned;

    struct DigitCase
    {
        int c;
        int value;
    };
    // Digits are read in either case; any other character counts as 0.
    for (const DigitCase& d : {DigitCase{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', 0}, {' ', 0}}) {
        EXPECT_EQ(HexDigitValue(d.c), d.value) << char(d.c);
    }
    EXPECT_EQ(HexByteValue("fF"), 255);
}

TEST(HexText, NumbersAndIdentifiers)
{
    std::string s;
    std::wstring w;
    EXPECT_EQ(IntToString(s, -42), "-42");
    EXPECT_EQ(IntToStringW(w, 7), L"7");
    EXPECT_EQ(IntToHexString(s, 255), "FF");
    EXPECT_EQ(IntToHexString(s, -1), "FFFFFFFF");
    EXPECT_EQ(IntToHexStringW(w, 0x1A0), L"1A0");

    std::set<std::string> seen;
    // Each GUID is 32 upper-case hex digits with no dashes, and all 1000 must differ.
    for (int i = 0; i < 1000; ++i) {
        char guid[33];
        ASSERT_EQ(NewGuidText(guid), 32);
        const std::string text = guid;
        ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(text[12], '4'); // version 4
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
    wchar_t wguid[33];
    NewGuidTextW(wguid);
    EXPECT_EQ(std::wcslen(wguid), 32u);
}

TEST(ByteBuffer, GrowsByTheReserveRoundedDown)
{
    const char data[] = "hello";
    BYTE* buffer = nullptr;
    int capacity = 0;
    int used = 0;
    // The new capacity is used + length + reserve rounded down to a multiple of 4. Here 0 + 5 + 0
    // gives 4, which is too small, so 0 is returned yet capacity becomes 4. With a reserve of 1024
    // it is 1028.
    EXPECT_EQ(AppendToBuffer(data, 5, buffer, capacity, used, 0), 0);
    EXPECT_EQ(capacity, 4);
    EXPECT_EQ(used, 0);
    ResetBuffer(buffer, 0);
    capacity = 0;
    EXPECT_EQ(AppendToBuffer(data, 5, buffer, capacity, used, 1024), 1);
    EXPECT_EQ(capacity, 1028);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(AppendToBuffer(data, 5, buffer, capacity, used, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "hellohello");
    EXPECT_EQ(AppendToBuffer(data, -1, buffer, capacity, used, 0), 0);
    EXPECT_EQ(used, 10);

    // A capacity that is not a multiple of 4 never shrinks below what is used.
    capacity = 5, used = 5;
    // 5 + 1 rounds down to 4, below the 5 in use, so the append fails and capacity stays 5.
    BYTE* odd = new BYTE[5]{1, 2, 3, 4, 5};
    EXPECT_EQ(AppendToBuffer(data, 1, odd, capacity, used, 0), 0);
    EXPECT_EQ(capacity, 5);
    delete[] odd;

    EXPECT_EQ(ResetBuffer(buffer, 16), 16);
    EXPECT_EQ(std::count(buffer, buffer + 16, 0), 16);
    EXPECT_EQ(ResetBuffer(buffer, 0), 0);
    EXPECT_EQ(buffer, nullptr);
}

TEST(TimeOut, ElapsedTicksAcrossTheWrap)
{
    EXPECT_EQ(TickElapsed(4294967040u, 16), 271u);
    EXPECT_EQ(TickElapsed(100, 350), 250u);

    struct Case
    {
        DWORD start, now, ms;
        bool expected;
    };
    // The limit is inclusive: 250 ms from 100 to 350 times out, 249 does not, and a limit of 0
    // times out at once.
    const Case cases[] = {
        {100, 350, 250, true}, {100, 349, 250, false}, {4294967040u, 16, 1, true}, {5, 5, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsTimeOutAt(&c.start, c.now, c.ms), c.expected) << c.start << " " << c.now;

    const DWORD start = GetTickCount();
    EXPECT_TRUE(IsTimeOut(&start, 0));
    EXPECT_FALSE(IsTimeOut(&start, 3600 * 1000));
}
