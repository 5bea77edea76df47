/*
 * Tests of the URL text helpers and the MIME type lookup. Each plain string must encode to its '+'
 * and '%20' forms, and both must decode back. Malformed escapes pass through as literal text, and
 * the conversions between text forms are checked. GetFileMimeType is tried on names alone and on
 * small files written to a temporary folder.
 */
#include "HttpText.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlText, EncodesAndDecodes)
{
    const struct
    {
        std::string plain;
        std::string encoded;
        std::string encoded20;
    } cases[] = {
        {" /\n", "+%2F%0A", "%20%2F%0A"},
        {"aZ09*-._", "aZ09*-._", "aZ09*-._"},
        {"a+b%c", "a%2Bb%25c", "a%2Bb%25c"},
        {"\xE5\x90\x8D", "%E5%90%8D", "%E5%90%8D"},
        {std::string("\0\xFF", 2), "%00%FF", "%00%FF"},
        {"", "", ""},
    };
    // Both encoded forms decode to the same text, so '+' and %20 each read as a space. Letters,
    // digits and *-._ stay unescaped, and even bytes 00 and FF become escapes.
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.plain), c.encoded);
        EXPECT_EQ(UrlEncodeSpace20(c.plain), c.encoded20);
        EXPECT_EQ(UrlDecode(c.encoded), c.plain);
        EXPECT_EQ(UrlDecode(c.encoded20), c.plain);
    }
    const struct
    {
        const char* encoded;
        const char* decoded;
    } decodes[] = {
        {"%41%zz+", "A%zz "}, {"%2f%2F", "//"}, {"%4", "%4"}, {"%", "%"}, {"a%", "a%"}, {"%%41", "%A"},
    };
    for (const auto& c : decodes)
        EXPECT_EQ(UrlDecode(c.encoded), c.decoded) << c.encoded;
}

TEST(UrlText, ConvertsTextForms)
{
    EXPECT_EQ(AnsiToUtf8UrlEncode("n\xC3\xA4 me"), "n%C3%A4+me");
    EXPECT_EQ(AnsiToUtf8UrlEncodeSpace20("n\xC3\xA4 me"), "n%C3%A4%20me");
    EXPECT_EQ(AnsiToUtf8UrlEncode(nullptr), "");
    EXPECT_EQ(UrlDecodeToAnsi("n%C3%A4+me"), "n\xC3\xA4 me");
    // Decoded bytes that are no UTF-8 become U+FFFD.
    EXPECT_EQ(UrlDecodeUtf8ToAnsi("a%FFb"), "a\xEF\xBF\xBD"
                                            "b");
    EXPECT_EQ(UnicodeUrlEncode(L"\u540D a"), L"%E5%90%8D+a");
    EXPECT_EQ(UnicodeUrlEncodeSpace20(L"\u540D a"), L"%E5%90%8D%20a");
    EXPECT_EQ(UnicodeUrlDecode(L"%E5%90%8D+a"), L"\u540D a");
    // Code page 936 bytes stay as they are unless they hold '+' or '%'.
    EXPECT_EQ(UnicodeToGbkUrlEncoded(L"\u56FD a"), "\xB9\xFA a");
    // A '+' among the characters puts the whole result into percent form, escaping the two-byte
    // character as well.
    EXPECT_EQ(UnicodeToGbkUrlEncoded(L"\u56FD+a"), "%B9%FA%2Ba");
    EXPECT_EQ(AnsiToGbkUrlEncoded("\xE5\x9B\xBD%"), "%B9%FA%25");
}

TEST(MimeType, FollowsTheExtensionAndSniffsRawVideoNames)
{
    // Only the .264 names are sniffed: a file with an ftyp box at byte 4 and enough length reads
    // as video/mp4. Other leading bytes, an 11-byte file or a missing file fall back to
    // octet-stream.
    testsupport::TempDir dir;
    const std::string mp4 = dir.Folder() + "clip.264";
    const std::string raw = dir.Folder() + "raw.H264";
    const std::string shortFile = dir.Folder() + "short.264";
    testsupport::WriteFile(mp4, std::string("\0\0\0\x20"
                                            "ftypISOM",
                                            12) +
                                    std::string(20, '\0'));
    testsupport::WriteFile(raw, std::string("\0\0\0\x01\x67", 5) + std::string(40, 'x'));
    testsupport::WriteFile(shortFile, std::string("\0\0\0\x20"
                                                  "ftypmp4",
                                                  11));
    const struct
    {
        std::string path;
        const char* type;
    } cases[] = {
        {"/a/b.jpg", "image/jpeg"},
        {"/a/b.PicFile", "image/jpeg"},
        {"/a/b.m3u8", "application/vnd.apple.mpegurl"},
        {"/a/b.ts", "video/MP2T"},
        {"/a/b.Mp4", "video/mp4"},
        {mp4, "video/mp4"},
        {raw, "application/octet-stream"},
        {shortFile, "application/octet-stream"},
        {dir.Folder() + "missing.264", "application/octet-stream"},
        {"/a/b.avi", "application/octet-stream"},
        {"/a/noextension", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        std::string type;
        GetFileMimeType(&type, c.path.c_str());
        EXPECT_EQ(type, c.type) << c.path;
    }
    // A null path and an unrecognised extension string both give application/octet-stream.
    std::string type;
    GetFileMimeType(&type, nullptr);
    EXPECT_EQ(type, "application/octet-stream");
    GetMimeType(&type, "mp42", nullptr);
    EXPECT_EQ(type, "application/octet-stream");
}

} // namespace
