/*
 * Converts between UTF-8, UTF-16 and wide (wchar_t) text by decoding each input sequence to a code
 * point and encoding it again. DecodeUtf8 and EncodeUtf8 are the shared core. Every conversion
 * walks its input once and never stops early. Anything malformed, overlong, out of range or a lone
 * surrogate is replaced with U+FFFD.
 */
#include "UnicodeText.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c)
{
    // Accepts Unicode scalar values only: values below 0x110000 that lie outside the surrogate
    // range D800 to DFFF.
    return c < 0x110000 && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one code point at text[pos] and advances pos by at least one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra;
    char32_t c;
    char32_t minimum;
    // The lead byte's high bits give the number of continuation bytes. For example, C3 A9 starts
    // with c = 0x03 and then becomes (0x03 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte (80 to BF) or a byte F8 to FF is replaced after consuming only
        // that one byte.
        return kReplacement;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) return kReplacement;
        const auto next = static_cast<unsigned char>(text[pos]);
        // A byte that is not a continuation is left unconsumed, so the next call starts a new
        // sequence at it.
        if ((next & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, and gives
    // U+FFFD. F4 90 80 80 decodes to 0x110000, which IsScalar refuses.
    return (c < minimum || !IsScalar(c)) ? kReplacement : c;
}

void EncodeUtf8(char32_t c, std::string& out)
{
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    // A wchar_t holds the decoded code point directly, one unit per code point.
    for (size_t pos = 0; pos < text.size();) out += static_cast<wchar_t>(DecodeUtf8(text, pos));
    return out;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each unit is taken as a whole code point, so surrogate units become U+FFFD.
    for (wchar_t c : text) EncodeUtf8(static_cast<char32_t>(c), out);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t c = DecodeUtf8(text, pos);
        // A code point above the BMP splits into a surrogate pair. For U+1F600, subtracting
        // 0x10000 gives 0xF600, which yields D83D and DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. A lone surrogate reaches EncodeUtf8 and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        EncodeUtf8(c, out);
    }
    return out;
}
