/*
 * Converts text between UTF-8, wide strings and the GBK and Big5 code pages with iconv, keeping
 * one descriptor per thread and direction. Narrow "Ansi" text is taken to be UTF-8, so each Ansi
 * function forwards to its UTF-8 counterpart. A UTF-8 to UTF-8 pass goes through wide text and
 * replaces malformed bytes. Each direction is offered through shared templates around one
 * converter: a newly allocated array, a caller's fixed buffer, a pointer with a count, and a
 * std::string. A check for the UTF-8 byte order mark and hex digit parsing complete the file.
 */
#include "CodePage.h"

#include "RegularFile.h"
#include "UnicodeText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string_view>

namespace {

// iconv_open reports failure as (iconv_t)-1; this constant is what the descriptor and Recode test
// against.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// One iconv conversion, opened once per thread and direction: opening is
// costly and a descriptor must not be shared between threads.
class IconvDescriptor
{
public:
    IconvDescriptor(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvDescriptor()
    {
        if (m_cd != kNoDescriptor) iconv_close(m_cd);
    }
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

enum class ChinesePage
{
    Gbk,
    Big5
};

iconv_t Descriptor(ChinesePage page, bool toWide)
{
    // Block-scope thread_local objects are built the first time each thread passes them, so all
    // four descriptors open on a thread's first call and close at that thread's exit. A failed
    // open makes Recode return the empty text.
    thread_local const IconvDescriptor toGbk("CP936", "WCHAR_T");
    thread_local const IconvDescriptor fromGbk("WCHAR_T", "CP936");
    thread_local const IconvDescriptor toBig5("CP950", "WCHAR_T");
    thread_local const IconvDescriptor fromBig5("WCHAR_T", "CP950");
    // toWide picks the descriptor that reads the code page; otherwise the one that writes it.
    if (page == ChinesePage::Gbk) return toWide ? fromGbk.Get() : toGbk.Get();
    return toWide ? fromBig5.Get() : toBig5.Get();
}

// Runs the whole input through the descriptor. What the target cannot hold,
// and input that is no character, comes out as '?', one per input unit, as
// the Windows conversions do without flags.
template <typename Out>
std::basic_string<Out> Recode(iconv_t cd, const void* input, size_t bytes, size_t unit)
{
    std::basic_string<Out> out;
    if (cd == kNoDescriptor) return out;
    // A call with null input resets the shift state, so nothing left over from an earlier
    // conversion on this thread carries into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const char**, but it only advances the pointer and does not write the
    // input.
    char* in = static_cast<char*>(const_cast<void*>(input));
    Out chunk[256];
    for (;;) {
        char* to = reinterpret_cast<char*>(chunk);
        size_t room = sizeof chunk;
        // Output goes into a 256-unit chunk. Whatever was written is appended even when the call
        // fails, so no converted units are lost.
        const size_t result = iconv(cd, &in, &bytes, &to, &room);
        out.append(chunk, (sizeof chunk - room) / sizeof(Out));
        if (result != static_cast<size_t>(-1) || bytes == 0) break;
        // E2BIG only means the chunk is full; the loop goes round again with an empty chunk.
        if (errno == E2BIG) continue;
        out += static_cast<Out>('?');
        // Any other error skips one input unit, clamped to the bytes left, so an incomplete
        // sequence at the end still ends the loop.
        const size_t skip = std::min(unit, bytes);
        in += skip;
        bytes -= skip;
    }
    return out;
}

std::string ToPage(ChinesePage page, std::wstring_view text)
{
    // The byte count is characters times sizeof(wchar_t), and one wide character is the unit
    // skipped after a failure.
    return Recode<char>(Descriptor(page, false), text.data(), text.size() * sizeof(wchar_t), sizeof(wchar_t));
}

std::wstring FromPage(ChinesePage page, std::string_view bytes)
{
    return Recode<wchar_t>(Descriptor(page, true), bytes.data(), bytes.size(), 1);
}

std::string ToGbk(std::wstring_view text)
{
    return ToPage(ChinesePage::Gbk, text);
}

std::string ToBig5(std::wstring_view text)
{
    return ToPage(ChinesePage::Big5, text);
}

std::wstring FromGbk(std::string_view bytes)
{
    return FromPage(ChinesePage::Gbk, bytes);
}

std::wstring FromBig5(std::string_view bytes)
{
    return FromPage(ChinesePage::Big5, bytes);
}

// Narrow text is UTF-8; a pass through wide text replaces malformed bytes.
std::string Utf8ToUtf8(std::string_view text)
{
    return WideToUtf8(Utf8ToWide(text));
}

std::string Utf8ToGbkText(std::string_view text)
{
    return ToGbk(Utf8ToWide(text));
}

// The forms of one direction around its converter, a callable from a
// string view to a std::string or std::wstring.

template <typename Out, typename In, typename Convert>
int ToAllocated(const In* source, Out** out, Convert convert)
{
    // *out receives a new[] array that the caller must release with delete[]. The result counts
    // the terminator: "ab" gives 3, and an empty source gives 1.
    if (source == nullptr || out == nullptr) return 0;
    const std::basic_string<Out> text = convert(std::basic_string_view<In>(source));
    // Refusing sizes at INT_MAX keeps size + 1 within the int return.
    if (text.size() >= INT_MAX) return 0;
    *out = new Out[text.size() + 1];
    std::copy(text.begin(), text.end(), *out);
    (*out)[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

template <typename Out, typename In, typename Convert>
int ToBuffer(const In* source, Out* buffer, int size, Convert convert)
{
    if (source == nullptr || buffer == nullptr || size < 1) return 0;
    const std::basic_string<Out> text = convert(std::basic_string_view<In>(source));
    // The buffer must hold the terminator too: size 3 takes at most 2 units. A longer result
    // returns 0 and leaves the buffer untouched.
    if (text.size() >= static_cast<size_t>(size)) return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<int>(text.size()) + 1;
}

template <typename In, typename Convert> auto ToCounted(const In* source, int length, Convert convert)
{
    std::basic_string_view<In> view;
    // A null or empty source, or a length below -1, converts an empty view and so gives the empty
    // text. A length of -1 reads up to the terminator; any other length takes exactly that many
    // units, embedded NULs included.
    if (source != nullptr && source[0] != 0 && length >= -1) {
        view = length == -1 ? std::basic_string_view<In>(source)
                            : std::basic_string_view<In>(source, static_cast<size_t>(length));
    }
    return convert(view);
}

// Copies what fits of the converted text, cut before a whole UTF-8
// character, and zeroes the buffer after it.
template <typename Convert> int ToCutBuffer(const char* source, char* buffer, int size, Convert convert)
{
    if (source == nullptr || buffer == nullptr || size < 1) return 0;
    const std::string text = convert(std::string_view(source));
    size_t copied = std::min(text.size(), static_cast<size_t>(size) - 1);
    // Moves the cut back while it falls on a continuation byte, so it ends up before a lead byte.
    // For "ab" plus a three-byte character with size 4, copied starts at 3, drops to 2, and "ab"
    // is copied followed by two zero bytes.
    while (copied > 0 && copied < text.size() && (static_cast<unsigned char>(text[copied]) & 0xC0) == 0x80) {
        --copied;
    }
    std::memcpy(buffer, text.data(), copied);
    std::memset(buffer + copied, 0, static_cast<size_t>(size) - copied);
    // The result is the full converted length, not the copied count, so a caller can detect a cut
    // by comparing it with size.
    return static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
}

} // namespace

int Utf8ToUnicode(const char* source, wchar_t** out)
{
    return ToAllocated(source, out, Utf8ToWide);
}

int Utf8ToUnicode(const char* source, wchar_t* buffer, int size)
{
    return ToBuffer(source, buffer, size, Utf8ToWide);
}

std::wstring Utf8ToUnicode(const char* source, int length)
{
    return ToCounted(source, length, Utf8ToWide);
}

std::wstring Utf8ToUnicode(const std::string& source)
{
    return Utf8ToWide(source);
}

int AnsiToUnicode(const char* source, wchar_t** out)
{
    // Narrow text is UTF-8 throughout, so the Ansi forms are the UTF-8 ones.
    return Utf8ToUnicode(source, out);
}

int AnsiToUnicode(const char* source, wchar_t* buffer, int size)
{
    return Utf8ToUnicode(source, buffer, size);
}

std::wstring AnsiToUnicode(const char* source, int length)
{
    return Utf8ToUnicode(source, length);
}

std::wstring AnsiToUnicode(const std::string& source)
{
    return Utf8ToUnicode(source);
}

int UnicodeToUtf8(const wchar_t* source, char** out)
{
    return ToAllocated(source, out, WideToUtf8);
}

int UnicodeToUtf8(const wchar_t* source, char* buffer, int size)
{
    return ToBuffer(source, buffer, size, WideToUtf8);
}

std::string UnicodeToUtf8(const wchar_t* source, int length)
{
    return ToCounted(source, length, WideToUtf8);
}

std::string UnicodeToUtf8(const std::wstring& source)
{
    return WideToUtf8(source);
}

int UnicodeToAnsi(const wchar_t* source, char** out)
{
    return UnicodeToUtf8(source, out);
}

int UnicodeToAnsi(const wchar_t* source, char* buffer, int size)
{
    return UnicodeToUtf8(source, buffer, size);
}

std::string UnicodeToAnsi(const wchar_t* source, int length)
{
    return UnicodeToUtf8(source, length);
}

std::string UnicodeToAnsi(const std::wstring& source)
{
    return UnicodeToUtf8(source);
}

int Utf8ToAnsi(const char* source, char** out)
{
    // Converting UTF-8 to itself still runs the round trip through wide text, replacing malformed
    // bytes.
    return ToAllocated(source, out, Utf8ToUtf8);
}

int Utf8ToAnsi(const char* source, char* buffer, int size)
{
    return ToCutBuffer(source, buffer, size, Utf8ToUtf8);
}

std::string Utf8ToAnsi(const char* source, int length)
{
    return ToCounted(source, length, Utf8ToUtf8);
}

std::string Utf8ToAnsi(const std::string& source)
{
    return Utf8ToUtf8(source);
}

int AnsiToUtf8(const char* source, char** out)
{
    return Utf8ToAnsi(source, out);
}

int AnsiToUtf8(const char* source, char* buffer, int size)
{
    return Utf8ToAnsi(source, buffer, size);
}

std::string AnsiToUtf8(const char* source, int length)
{
    return Utf8ToAnsi(source, length);
}

std::string AnsiToUtf8(const std::string& source)
{
    return Utf8ToAnsi(source);
}

int UnicodeToGbk(const wchar_t* source, char* buffer, int size)
{
    return ToBuffer(source, buffer, size, ToGbk);
}

std::string UnicodeToGbk(const wchar_t* source, int length)
{
    return ToCounted(source, length, ToGbk);
}

std::string UnicodeToGbk(const std::wstring& source)
{
    return ToGbk(source);
}

int UnicodeToBig5(const wchar_t* source, char* buffer, int size)
{
    return ToBuffer(source, buffer, size, ToBig5);
}

std::string Utf8ToGbk(const char* source, int length)
{
    return ToCounted(source, length, Utf8ToGbkText);
}

std::string Utf8ToGbk(const std::string& source)
{
    return Utf8ToGbkText(source);
}

std::wstring GbkToUnicode(const char* source, int length)
{
    return ToCounted(source, length, FromGbk);
}

std::wstring GbkToUnicode(const std::string& source)
{
    return FromGbk(source);
}

std::wstring Big5ToUnicode(const char* source, int length)
{
    return ToCounted(source, length, FromBig5);
}

std::wstring Big5ToUnicode(const std::string& source)
{
    return FromBig5(source);
}

int Utf8ToSimplifiedGbk(const char* source, char* buffer, int size)
{
    if (source == nullptr || buffer == nullptr) return 0;
    const std::string text = Utf8ToGbk(source, -1);
    // Unlike ToBuffer, an exact fit is accepted and the result excludes the terminator. A 4-byte
    // result in a size-4 buffer fills it with no NUL written.
    if (size < 0 || text.size() > static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, text.data(), text.size());
    if (text.size() < static_cast<size_t>(size)) buffer[text.size()] = 0;
    return static_cast<int>(text.size());
}

bool IsUtf8File(const char* path)
{
    if (path == nullptr) return false;
    FILE* file = OpenRegularFileStream(path);
    if (file == nullptr) return false;
    unsigned char head[3] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Only a file whose first three bytes are the UTF-8 byte order mark counts; a file shorter
    // than three bytes gives false.
    return got == sizeof head && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
}

bool IsUtf8FileW(const wchar_t* path)
{
    return path != nullptr && IsUtf8File(WideToUtf8(path).c_str());
}

BYTE HexCharValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<BYTE>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 'A' + 10);
    // 0xFF marks a character that is not a hex digit.
    return 0xFF;
}

BYTE HexPairValue(const char* twoDigits)
{
    // twoDigits must point to at least two readable characters: "4f" gives 4 << 4 | 15 = 79.
    return static_cast<BYTE>((HexCharValue(twoDigits[0]) << 4) | HexCharValue(twoDigits[1]));
}
