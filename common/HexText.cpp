/*
 * Turns bytes into upper-case hex text and back, makes random 32-digit identifiers, and formats
 * ints as decimal or hex. Narrow and wide forms share one template or widen the narrow text
 * character by character, and every digit comes from the one upper-case table.
 */
#include "HexText.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sys/random.h>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

template <typename CharT>
void HexDumpInto(CharT* out, int size, const BYTE* data, int length)
{
    // A size below 1 leaves the buffer untouched, not even terminated.
    if (out == nullptr || size < 1) return;
    long long shown = (data == nullptr || length < 0) ? 0 : length;
    // Each byte takes three characters; when they don't all fit, three characters are held back
    // for the terminator. Example: size 10, length 5 gives 15 > 7, so 7 / 3 = 2 bytes, i.e. six
    // characters and the zero. A size of 3 or less writes only the zero. The long long keeps
    // length * 3 from overflowing.
    if (shown * 3 > size - 3) shown = size > 3 ? (size - 3) / 3 : 0;
    CharT* p = out;
    for (long long i = 0; i < shown; ++i) {
        *p++ = static_cast<CharT>(kDigits[data[i] >> 4]);
        *p++ = static_cast<CharT>(kDigits[data[i] & 0x0F]);
        *p++ = static_cast<CharT>(' ');
    }
    *p = 0;
}

template <typename String>
String& BytesToHexInto(String& result, const BYTE* data, int length, const typename String::value_type* prefix,
                       const typename String::value_type* separator)
{
    using CharT = typename String::value_type;
    // The result is emptied first, so a null data still yields just the prefix.
    result.clear();
    if (prefix != nullptr) result += prefix;
    if (data == nullptr) return result;
    for (int i = 0; i < length; ++i) {
        result += static_cast<CharT>(kDigits[data[i] >> 4]);
        result += static_cast<CharT>(kDigits[data[i] & 0x0F]);
        if (separator != nullptr) result += separator;
    }
    return result;
}

template <typename String>
String Widen(const std::string& narrow)
{
    // Each char becomes one wide char, which keeps the value for the ASCII digits these callers
    // pass.
    return String(narrow.begin(), narrow.end());
}

std::string GuidText()
{
    unsigned char b[16] = {};
    // A short read goes on from where it stopped; a call that returns nothing or fails is made
    // again.
    for (size_t got = 0; got < sizeof b;) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // The first four bytes are packed high byte first so that %08X prints them in byte order; 8 +
    // 4 + 4 + 16 digits make 32, and text[33] adds the terminator.
    const unsigned data1 = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | b[3];
    const unsigned data2 = (unsigned(b[4]) << 8) | b[5];
    const unsigned data3 = (unsigned(b[6]) << 8) | b[7];
    char text[33];
    std::snprintf(text, sizeof text, "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", data1, data2, data3, b[8],
                  b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace

void HexDump(char* out, int size, const BYTE* data, int length)
{
    HexDumpInto(out, size, data, length);
}

int HexDumpW(wchar_t* out, int size, const BYTE* data, int length)
{
    HexDumpInto(out, size, data, length);
    // Always 0, whatever was written.
    return 0;
}

int NewGuidText(char* out)
{
    const std::string text = GuidText();
    // Copies 33 characters, the terminator included.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

void NewGuidTextW(wchar_t* out)
{
    const std::wstring text = Widen<std::wstring>(GuidText());
    std::wmemcpy(out, text.c_str(), text.size() + 1);
}

int HexDigitValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

int HexByteValue(const char* twoDigits)
{
    // Example: "7f" gives 7 * 16 + 15 = 127; "G1" gives 0 * 16 + 1 = 1.
    return HexDigitValue(twoDigits[0]) * 16 + HexDigitValue(twoDigits[1]);
}

char* BytesToHexAlloc(const BYTE* data, int length, char** out)
{
    const int count = (data == nullptr || length < 0) ? 0 : length;
    // The trailing () zeroes the array, so the text stays terminated and a count of 0 gives an
    // empty string; a failed allocation returns null and stores null in *out.
    char* text = new (std::nothrow) char[2 * static_cast<size_t>(count) + 1]();
    if (text != nullptr) {
        for (int i = 0; i < count; ++i) {
            text[2 * i] = kDigits[data[i] >> 4];
            text[2 * i + 1] = kDigits[data[i] & 0x0F];
        }
    }
    if (out != nullptr) *out = text;
    return text;
}

std::string& BytesToHexString(std::string& result, const BYTE* data, int length, const char* prefix,
                              const char* separator)
{
    return BytesToHexInto(result, data, length, prefix, separator);
}

std::wstring& BytesToHexStringW(std::wstring& result, const BYTE* data, int length, const wchar_t* prefix,
                                const wchar_t* separator)
{
    return BytesToHexInto(result, data, length, prefix, separator);
}

std::string& HexStringToBytes(std::string& result, const char* hex, int length)
{
    result.clear();
    if (hex == nullptr || length < 0) return result;
    const size_t size = length == 0 ? std::strlen(hex) : static_cast<size_t>(length);
    result.reserve(size / 2);
    // Example: "A1B" with length 0 gives size 3; i = 0 reads "A1", and i = 2 stops because 3 < 3
    // fails, so one byte 0xA1 results.
    for (size_t i = 0; i + 1 < size; i += 2) result += static_cast<char>(HexByteValue(hex + i));
    return result;
}

std::string& IntToString(std::string& result, int value)
{
    result = std::to_string(value);
    return result;
}

std::wstring& IntToStringW(std::wstring& result, int value)
{
    result = std::to_wstring(value);
    return result;
}

std::string& IntToHexString(std::string& result, int value)
{
    char text[16];
    // The unsigned cast prints -1 as FFFFFFFF; at most eight digits, so sixteen characters
    // suffice.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    result = text;
    return result;
}

std::wstring& IntToHexStringW(std::wstring& result, int value)
{
    std::string narrow;
    result = Widen<std::wstring>(IntToHexString(narrow, value));
    return result;
}
