/*
 * URL-encodes and decodes byte texts, converts them between the narrow, wide and code page 936
 * forms, and picks a content type from a file's extension. The encoders and UrlDecode work on
 * bytes only, so the wrappers convert to UTF-8 before encoding and out of it after decoding.
 * GetFileMimeType takes the extension from the path and hands both to GetMimeType, which opens the
 * file only for h264 and 264.
 */
#include "HttpText.h"

#include "AsciiCase.h"
#include "CodePage.h"
#include "FileUtil.h"
#include "StringUtil.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

// The letter tests are plain ASCII ranges and do not depend on any locale.
bool IsUrlSafe(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsAsciiDigit(c) || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

std::string Encode(const std::string& text, std::string_view space)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += space;
        } else if (IsUrlSafe(c)) {
            out += ch;
        } else {
            out += '%';
            // High nibble first, then low nibble: byte 0xE4 gives "%E4" and '/' gives "%2F".
            out += kDigits[c >> 4];
            out += kDigits[c & 0x0F];
        }
    }
    return out;
}

bool IsOneOf(const std::string& text, std::initializer_list<std::string_view> choices)
{
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// An MP4 file whose name says raw H.264: its first box is "ftyp" with an
// ISO or MP4 v2 brand.
bool StartsWithMp4Box(const char* path)
{
    char head[32] = {};
    int length = sizeof head;
    // Length goes in as the buffer's size. Fewer than 12 bytes cannot hold the 4-byte box size and
    // the 8 bytes compared after it, "ftyp" and the brand.
    if (path == nullptr || ReadFileToBuffer(path, head, &length) == 0 || length < 12) return false;
    // Bytes 4 to 11 are lower-cased, so "FTYPISOM" also matches.
    return IsOneOf(ToAsciiLower(std::string_view(head + 4, 8)), {"ftypisom", "ftypmp42"});
}

} // namespace

std::string UrlEncode(const std::string& text)
{
    return Encode(text, "+");
}

std::string UrlEncodeSpace20(const std::string& text)
{
    return Encode(text, "%20");
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexCharValue(text[i + 1]) != 0xFF &&
                   HexCharValue(text[i + 2]) != 0xFF) {
            // Reached only when two bytes follow the '%' (i + 2 below the size) and both are hex
            // digits, so a "%4" at the end or "%zz" is copied byte by byte.
            out += static_cast<char>(HexPairValue(&text[i + 1]));
            // Together with the loop's own step, this moves past the '%' and both digits.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string AnsiToUtf8UrlEncode(const char* text)
{
    return UrlEncode(AnsiToUtf8(text, -1));
}

std::string AnsiToUtf8UrlEncodeSpace20(const char* text)
{
    return UrlEncodeSpace20(AnsiToUtf8(text, -1));
}

std::string UrlDecodeToAnsi(const char* text)
{
    const std::string decoded = UrlDecode(text != nullptr ? text : "");
    return Utf8ToAnsi(decoded.c_str(), static_cast<int>(decoded.size()));
}

std::string UrlDecodeUtf8ToAnsi(const std::string& text)
{
    return Utf8ToAnsi(UrlDecode(text));
}

std::wstring UnicodeUrlEncode(const wchar_t* text)
{
    return Utf8ToUnicode(UrlEncode(UnicodeToUtf8(text, -1)));
}

std::wstring UnicodeUrlEncodeSpace20(const wchar_t* text)
{
    return Utf8ToUnicode(UrlEncodeSpace20(UnicodeToUtf8(text, -1)));
}

std::wstring UnicodeUrlDecode(const wchar_t* text)
{
    return Utf8ToUnicode(UrlDecode(UnicodeToUtf8(text, -1)));
}

std::string UnicodeToGbkUrlEncoded(const wchar_t* text)
{
    std::string gbk = UnicodeToGbk(text, -1);
    // Without '+' or '%' the code page bytes come back unescaped; with either, the whole text is
    // escaped and spaces become '+'.
    return gbk.find_first_of("+%") != std::string::npos ? UrlEncode(gbk) : gbk;
}

std::string AnsiToGbkUrlEncoded(const char* text)
{
    return UnicodeToGbkUrlEncoded(AnsiToUnicode(text, -1).c_str());
}

void GetMimeType(std::string* type, const char* extension, const char* path)
{
    if (type == nullptr) return;
    // Lower-cased first, so "JPG" and "Mp4" match. A null extension counts as empty and ends as
    // "application/octet-stream".
    const std::string ext = ToAsciiLower(extension != nullptr ? extension : "");
    if (IsOneOf(ext, {"jpg", "picfile"})) {
        *type = "image/jpeg";
    } else if (ext == "m3u8") {
        *type = "application/vnd.apple.mpegurl";
    } else if (ext == "ts") {
        *type = "video/MP2T";
    } else if (ext == "mp4" || (IsOneOf(ext, {"h264", "264"}) && StartsWithMp4Box(path))) {
        *type = "video/mp4";
    } else {
        *type = "application/octet-stream";
    }
}

void GetFileMimeType(std::string* type, const char* path)
{
    char extension[32] = {};
    // The zeroed buffer stays the empty extension when the path is null or GetFileExt writes
    // nothing.
    if (path != nullptr) GetFileExt(path, extension, sizeof extension);
    GetMimeType(type, extension, path);
}
