#pragma once

// URL text and content types for the HTTP message helper. URL encoding
// works on bytes: narrow ("ANSI") text is UTF-8, wide text is turned into
// UTF-8 first; the GBK forms encode code page 936 bytes. Null texts count
// as empty. Nothing here keeps state; every routine may run on any thread.

#include <string>

// Keeps the letters A-Z and a-z, the digits and " *-._", the space becoming
// '+'; every other byte becomes '%' and two upper-case hex digits. The
// result never holds '/', so it also serves as a file name.
std::string UrlEncode(const std::string& text);
// The same, with the space written as "%20".
std::string UrlEncodeSpace20(const std::string& text);
// '+' becomes a space and '%' with two hex digits (either case) the byte
// they spell; any other '%' stays as it is.
std::string UrlDecode(const std::string& text);

std::string AnsiToUtf8UrlEncode(const char* text);
std::string AnsiToUtf8UrlEncodeSpace20(const char* text);
// The decoded bytes read as UTF-8; malformed sequences become U+FFFD.
std::string UrlDecodeToAnsi(const char* text);
std::string UrlDecodeUtf8ToAnsi(const std::string& text);
std::wstring UnicodeUrlEncode(const wchar_t* text);
std::wstring UnicodeUrlEncodeSpace20(const wchar_t* text);
std::wstring UnicodeUrlDecode(const wchar_t* text);
// The text in code page 936; URL-encoded only when it holds '+' or '%'.
std::string UnicodeToGbkUrlEncoded(const wchar_t* text);
std::string AnsiToGbkUrlEncoded(const char* text);

// The content type for a file extension (without the dot, any case):
// jpg and picfile "image/jpeg", m3u8 "application/vnd.apple.mpegurl", ts
// "video/MP2T", mp4 "video/mp4"; h264 and 264 "video/mp4" when the file at
// path begins with an MP4 "ftypisom" or "ftypmp42" box, else
// "application/octet-stream", as for every other extension. Path may be null.
void GetMimeType(std::string* type, const char* extension, const char* path);
// GetMimeType for the extension of the path (the text after its last dot,
// at most 31 characters; none for a null path).
void GetFileMimeType(std::string* type, const char* path);

namespace CommonUtil {
using ::AnsiToGbkUrlEncoded;
using ::AnsiToUtf8UrlEncode;
using ::AnsiToUtf8UrlEncodeSpace20;
using ::GetFileMimeType;
using ::GetMimeType;
using ::UnicodeToGbkUrlEncoded;
using ::UnicodeUrlDecode;
using ::UnicodeUrlEncode;
using ::UnicodeUrlEncodeSpace20;
using ::UrlDecode;
using ::UrlDecodeToAnsi;
using ::UrlDecodeUtf8ToAnsi;
using ::UrlEncode;
using ::UrlEncodeSpace20;
} // namespace CommonUtil
