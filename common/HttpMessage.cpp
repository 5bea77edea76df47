/*
 * Writes HTTP heads into caller buffers and reads sizes, fields, targets and bodies out of
 * received request or response text. HeadWriter gathers lines, and its Write adds the blank line
 * and body and copies all or nothing, returning the length or 0. The readers wrap possibly-null
 * pointers in views, mostly search keys without regard to ASCII case, read Content-Length through
 * ContentLengthOf, return 1 or 0, and write out-parameters through Store, which skips null ones.
 */
#include "HttpMessage.h"

#include "AsciiCase.h"
#include "CodePage.h"
#include "HttpText.h"
#include "StringUtil.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kContentLengthKey = "Content-Length:";
constexpr const char* kHtmlType = "text/html;charset=utf-8";
constexpr const char* kFileType = "application/octet-stream;charset=utf-8";

// A head line by line. A text that would break a line, or a negative
// length, refuses the whole head.
class HeadWriter
{
public:
    void Line(std::string_view text)
    {
        // The line is still appended; the refusal only takes effect in Write.
        if (text.find_first_of("\r\n") != std::string_view::npos) m_refused = true;
        m_text.append(text).append(kLineEnd);
    }
    void StatusLine(const char* status)
    {
        // A null status still writes the line's prefix, but the head is refused.
        if (status == nullptr) m_refused = true;
        Line(std::string("HTTP/1.1 ") + (status != nullptr ? status : ""));
    }
    void Field(std::string_view name, std::string_view value)
    {
        Line(std::string(name).append(": ").append(value));
    }
    void Field(std::string_view name, int64_t number)
    {
        if (number < 0) m_refused = true;
        Field(name, std::to_string(number));
    }
    // HttpDateHeader's line already ends in CRLF, so it goes in raw, not through Line.
    void Date() { m_text += HttpDateHeader(); }
    void Version(const char* token = kHttpVersionToken) { Field("Version", token); }
    void AnyOrigin()
    {
        Field("Access-Control-Allow-Origin", "*");
        Field("Access-Control-Allow-Methods", "*");
    }
    void Refuse() { m_refused = true; }

    // The blank line and the body after the head, into the buffer whole or
    // not at all.
    int Write(char* buffer, int size, std::string_view body = {})
    {
        if (buffer == nullptr || size < 1) return 0;
        m_text.append(kLineEnd).append(body);
        // Using >= leaves room for the terminator. Example: size 100 with 100 characters of text
        // writes nothing and returns 0.
        if (m_refused || m_text.size() >= static_cast<size_t>(size)) {
            // A refused or oversized head leaves the buffer an empty string.
            buffer[0] = 0;
            return 0;
        }
        std::memcpy(buffer, m_text.c_str(), m_text.size() + 1);
        return static_cast<int>(m_text.size());
    }

private:
    std::string m_text;
    bool m_refused = false;
};

std::string_view View(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

std::string_view View(const char* data, int length)
{
    // A length of 0 or below gives an empty view, as does a null pointer.
    return data != nullptr && length > 0 ? std::string_view(data, static_cast<size_t>(length))
                                         : std::string_view();
}

template <typename T> void Store(T* out, const T& value)
{
    // Every out-parameter goes through here, so callers may pass null for any they don't need.
    if (out != nullptr) *out = value;
}

bool Contains(std::string_view text, std::string_view key)
{
    // A match anywhere counts, even inside another field's value.
    return FindIgnoringAsciiCase(text, key) != std::string_view::npos;
}

std::string_view Trimmed(std::string_view text)
{
    // Only spaces are trimmed, not tabs; a value of nothing but spaces becomes empty.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The value after the first occurrence of the key at or after `from`, up to
// the next CRLF; none when the key or the CRLF is missing.
std::optional<std::string_view> HeaderValue(std::string_view text, std::string_view key, size_t from = 0)
{
    // The key is matched anywhere in the text, not only at a line start.
    const size_t at = FindIgnoringAsciiCase(text, key, from);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + key.size();
    const size_t end = text.find(kLineEnd, start);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(start, end - start);
}

bool IsDigitsOnly(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return IsAsciiDigit(c); });
}

// A non-empty run of digits that fits an int.
std::optional<int> DigitsValue(std::string_view text)
{
    int value = 0;
    // The digit check rejects signs and spaces that from_chars would otherwise treat specially.
    if (text.empty() || !IsDigitsOnly(text)) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars fails when the digits overflow an int, for example "99999999999", so that gives
    // none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A Content-Length value: digits only between spaces, the empty value 0.
std::optional<int> LengthValue(std::string_view value)
{
    value = Trimmed(value);
    return value.empty() ? std::optional<int>(0) : DigitsValue(value);
}

int ContentLengthOf(std::string_view text)
{
    const auto value = HeaderValue(text, kContentLengthKey);
    // A missing field, one with no CRLF after it, or a malformed value such as "12a" all read as
    // 0.
    return value ? LengthValue(*value).value_or(0) : 0;
}

// The head's length up to and including its blank line.
std::optional<size_t> HeadLength(std::string_view text)
{
    const size_t at = text.find(kHeadEnd);
    if (at == std::string_view::npos) return std::nullopt;
    return at + kHeadEnd.size();
}

// The announced body: the Content-Length bytes after the first head end at
// or after `from`, a view into the text. None when there is no length or no
// head end; false when not all of the bytes have arrived.
bool FindAnnouncedBody(std::string_view text, size_t from, std::optional<std::string_view>& body)
{
    // With no length or a length of 0, the head end isn't searched, and true returns with body
    // left unset.
    const auto length = static_cast<size_t>(ContentLengthOf(text));
    const size_t headEnd = length != 0 ? text.find(kHeadEnd, from) : std::string_view::npos;
    if (headEnd == std::string_view::npos) return true;
    const size_t start = headEnd + kHeadEnd.size();
    // The head end was found inside the text, so start is at most its size and the subtraction
    // cannot wrap.
    if (text.size() - start < length) return false;
    body = text.substr(start, length);
    return true;
}

// atoi's reading, held to the int range.
int DecimalInt(const std::string& text)
{
    // Non-digit text gives 0, and long values outside the int range are clamped to INT_MIN or
    // INT_MAX.
    return static_cast<int>(std::clamp<long>(std::strtol(text.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

const char* StatusText(int code)
{
    switch (code) {
    case 200:
        return "200 OK";
    case 405:
        return "405 Method Not Allowed";
    default:
        // Any code other than 200 or 405 becomes 400.
        return "400 Bad Request";
    }
}

int WriteContentHead(char* buffer, int size, const char* status, int64_t length, const char* type,
                     const char* encoding, std::string_view body = {})
{
    HeadWriter head;
    head.StatusLine(status);
    head.Date();
    // A zero length leaves out Content-Length, Content-Type and any encoding.
    if (length != 0) {
        head.Field("Content-Length", length);
        head.Field("Content-Type", type);
    }
    head.Version();
    if (length != 0 && encoding != nullptr) head.Field("Content-Encoding", encoding);
    head.AnyOrigin();
    return head.Write(buffer, size, body);
}

// A typed head always offers ranges and names the file only when it has a
// name.
int WriteFileHead(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                  int64_t total, const char* fileName, const std::string& type, bool typed)
{
    HeadWriter head;
    head.StatusLine(partial != 0 ? "206 Partial Content" : "200 OK");
    // An untyped head offers ranges only when it is not partial.
    if (typed || partial == 0) head.Field("Accept-Ranges", "bytes");
    if (partial != 0) {
        // The range line is still written, but any negative bound refuses the whole head.
        if (start < 0 || end < 0 || total < 0) head.Refuse();
        head.Field("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                        std::to_string(total));
    } else if (!typed || !View(fileName).empty()) {
        // The file name is URL-encoded; an untyped head names the file even when the name is empty
        // or null.
        head.Field("Content-Disposition", "attachment;filename=" + UrlEncode(std::string(View(fileName))));
    }
    head.Date();
    head.Field("Content-Length", length);
    head.Field("Content-Type", type);
    head.Version();
    head.AnyOrigin();
    return head.Write(buffer, size);
}

} // namespace

const char* HttpDateHeader()
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The line lives per thread, so the returned pointer stays valid until the same thread calls
    // again.
    thread_local char line[200];
    const time_t now = std::time(nullptr);
    tm utc{};
    // Broken-down UTC time; the % 7 and % 12 below keep the table lookups in range.
    gmtime_r(&now, &utc);
    // Names from fixed tables: strftime's would follow the process locale.
    std::snprintf(line, sizeof line, "Date: %s, %02d %s %04d %02d:%02d:%02d GMT\r\n", kDays[utc.tm_wday % 7],
                  utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return line;
}

int BuildHttpTextResponse(char* buffer, int size, const char* status, const char* body)
{
    const std::string_view text = View(body);
    // The body is written right after the head, and its size is the Content-Length.
    return WriteContentHead(buffer, size, status, static_cast<int64_t>(text.size()), kHtmlType, nullptr,
                            text);
}

int BuildHttpHtmlHeader(char* buffer, int size, const char* status, int64_t length)
{
    return WriteContentHead(buffer, size, status, length, kHtmlType, nullptr);
}

int BuildHttpJpegHeader(char* buffer, int size, const char* status, int64_t length)
{
    return WriteContentHead(buffer, size, status, length, "image/jpeg;charset=utf-8", nullptr);
}

int BuildHttpTypedHeader(char* buffer, int size, const char* status, int64_t length, const char* encoding,
                         const char* type)
{
    // An empty or null type falls back to HTML.
    return WriteContentHead(buffer, size, status, length, View(type).empty() ? kHtmlType : type, encoding);
}

int BuildHttpFileHeader(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                        int64_t total, const char* fileName)
{
    return WriteFileHead(buffer, size, length, partial, start, end, total, fileName, kFileType, false);
}

int BuildHttpFileHeaderTyped(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                             int64_t total, const char* fileName, const char* path)
{
    std::string type;
    // The MIME type is looked up from the path, not the file name.
    GetFileMimeType(&type, path);
    return WriteFileHead(buffer, size, length, partial, start, end, total, fileName, type, true);
}

int HttpTextResponse(char* buffer, int size, int code, const char* body)
{
    char utf8[2448] = {};
    // The body is converted into a zeroed fixed buffer; a null body leaves it empty, so the
    // response has no body fields.
    if (body != nullptr) AnsiToUtf8(body, utf8, sizeof utf8);
    return BuildHttpTextResponse(buffer, size, StatusText(code), utf8);
}

int HttpHtmlHeader(int code, int64_t length, char* buffer, int size)
{
    return BuildHttpHtmlHeader(buffer, size, StatusText(code), length);
}

int HttpJpegHeader(int64_t length, char* buffer, int size)
{
    return BuildHttpJpegHeader(buffer, size, StatusText(200), length);
}

int HttpTypedHeader(int code, int64_t length, char* buffer, int size, const char* encoding, const char* type)
{
    return BuildHttpTypedHeader(buffer, size, StatusText(code), length, encoding, type);
}

int BuildHttpRequest(char* buffer, int size, int first, int second, const char* query, const char* body)
{
    const std::string_view content = View(body);
    // Example: first 3, second 7 and query "a=1" give "/3/7?a=1"; the '?' is there even with no
    // query.
    const std::string target =
        "/" + std::to_string(first) + "/" + std::to_string(second) + "?" + std::string(View(query));
    HeadWriter head;
    // A body makes the request a POST, and no body makes it a GET.
    head.Line((content.empty() ? "GET " : "POST ") + target + " HTTP/1.1");
    head.Date();
    if (!content.empty()) {
        head.Field("Content-Length", static_cast<int64_t>(content.size()));
        head.Field("Content-Type", kHtmlType);
    }
    head.Field("Connection", "Keep-Alive");
    // A POST carries a fixed version token of its own.
    head.Version(content.empty() ? kHttpVersionToken : "PradunWeb6.14.0.1 20130731");
    return head.Write(buffer, size, content);
}

bool IsHttpGet(const char* text)
{
    // The prefix test is case-sensitive, unlike the field searches.
    return View(text).starts_with("GET");
}

bool IsHttpPost(const char* text)
{
    return View(text).starts_with("POST");
}

bool IsHttpRequest(const char* text)
{
    return IsHttpGet(text) || IsHttpPost(text);
}

bool HasHttpHeaderEnd(const char* text)
{
    return HeadLength(View(text)).has_value();
}

int GetHttpHeaderLength(const char* text, int* length)
{
    const auto head = HeadLength(View(text));
    if (!head) return 0;
    // Reports success with 1 only once the blank line ending the head is present.
    Store(length, static_cast<int>(*head));
    return 1;
}

int ParseHttpResponseHead(const char* text, int* headerLength, int* close, int* ok)
{
    const std::string_view view = View(text);
    if (GetHttpHeaderLength(text, headerLength) == 0) return 0;
    // Both flags test for the text anywhere in the message, not in a particular line.
    Store(close, Contains(view, "Connection: close") ? 1 : 0);
    Store(ok, Contains(view, "200 OK") ? 1 : 0);
    return 1;
}

int GetHttpBodyMode(const char* text, int* length)
{
    const std::string_view view = View(text);
    // The modes are checked in order: chunked 2, length 3, closing 1, otherwise 0, so a chunked
    // message that also has a length reports 2.
    if (Contains(view, "Transfer-Encoding: chunked")) return 2;
    if (Contains(view, kContentLengthKey)) {
        // Read as GetContentLength does: "%d" would pass a negative length.
        Store(length, ContentLengthOf(view));
        return 3;
    }
    return Contains(view, "Connection: close") ? 1 : 0;
}

bool HasContentLength(const char* text)
{
    return Contains(View(text), kContentLengthKey);
}

bool IsChunkedEnd(const char* data, int length)
{
    // Matches only the zero-size last chunk with an empty trailer at the very end of the data.
    return length >= 5 && View(data, length).ends_with("0\r\n\r\n");
}

int GetContentLength(const char* text)
{
    return ContentLengthOf(View(text));
}

int IsHttpRequestComplete(const char* data, int length)
{
    const std::string_view view = View(data, length);
    const auto head = HeadLength(view);
    if (!head) return 0;
    if (!Contains(view, kContentLengthKey)) return 1;
    // Complete when the bytes after the head reach the announced length; a malformed length counts
    // as 0.
    return view.size() >= *head + static_cast<size_t>(ContentLengthOf(view)) ? 1 : 0;
}

int GetHttpRequestSizes(const char* data, int length, int* total, int* headerLength, int* contentLength)
{
    const std::string_view view = View(data, length);
    const auto head = HeadLength(view);
    if (!head) return 0;
    // Without a Content-Length this reports 1 and stores none of the sizes.
    if (!Contains(view, kContentLengthKey)) return 1;
    const int content = ContentLengthOf(view);
    Store(contentLength, content);
    // Head and content lengths are stored even when the body is still short and 0 is returned.
    Store(headerLength, static_cast<int>(*head));
    const size_t sum = *head + static_cast<size_t>(content);
    if (view.size() < sum) return 0;
    // The total is stored only once all of it has arrived.
    Store(total, static_cast<int>(sum));
    return 1;
}

int CheckContentLength(const char* method, const char* header, int bodyLength)
{
    const std::string_view view = View(header);
    // This search is case-sensitive, unlike the rest of this file.
    const size_t at = view.find(kContentLengthKey);
    if (at == std::string_view::npos) return 1;
    const size_t start = at + kContentLengthKey.size();
    const size_t end = view.find(kLineEnd, start);
    const std::string_view value =
        Trimmed(view.substr(start, end == std::string_view::npos ? end : end - start));
    // An empty value passes this check, because all_of is true on nothing.
    if (!IsDigitsOnly(value)) return 0;
    // A POST is accepted whatever its body length.
    if (View(method) == "POST") return 1;
    // An empty value means 0; an int overflow gives none, which never equals the body length.
    return LengthValue(value) == bodyLength ? 1 : 0;
}

int GetHttpHeaderValue(const char* text, int length, const char* key, std::string* value)
{
    // An empty or null key would match at the start, so it is refused first.
    if (View(key).empty()) return 0;
    const auto found = HeaderValue(View(text, length), key);
    if (!found) return 0;
    Store(value, std::string(Trimmed(*found)));
    return 1;
}

void TrimSpaces(std::string& text)
{
    text = std::string(Trimmed(text));
}

int ParseHttpHost(const char* text, int length, std::string* host, int* port)
{
    const auto found = HeaderValue(View(text, length), "Host:");
    if (!found) return 0;
    const std::string value(Trimmed(*found));
    std::vector<std::string> pieces;
    // Example: "example:8080" splits into two pieces, giving host "example" and port 8080; any
    // other piece count keeps the whole value with port 80.
    SplitString(value, ':', pieces);
    if (pieces.size() == 2) {
        Store(host, std::string(Trimmed(pieces[0])));
        Store(port, DecimalInt(pieces[1]));
    } else {
        Store(host, value);
        Store(port, 80);
    }
    return 1;
}

int ParseHttpRange(const char* text, int length, int* hasRange, int64_t* start, int64_t* end)
{
    const auto found = HeaderValue(View(text, length), "Range:");
    if (!found) return 0;
    std::vector<std::string> pieces;
    SplitString(std::string(*found), '=', pieces);
    if (pieces.size() < 2) return 0;
    std::vector<std::string> bounds;
    SplitString(pieces[1], '-', bounds);
    // Example: "Range: bytes=0-499" gives start 0 and end 499; with only one bound piece, the end
    // is 0.
    Store<int64_t>(start, std::strtoll(bounds[0].c_str(), nullptr, 10));
    Store<int64_t>(end, bounds.size() > 1 ? std::strtoll(bounds[1].c_str(), nullptr, 10) : 0);
    Store(hasRange, 1);
    return 1;
}

int ParseHttpResponse(const char* text, int length, int* status, std::string* body)
{
    const std::string_view view = View(text, length);
    const size_t http = FindIgnoringAsciiCase(view, "HTTP/");
    if (http == std::string_view::npos) return 0;
    std::optional<std::string_view> content;
    if (!FindAnnouncedBody(view, http, content)) return 0;
    if (content) Store(body, std::string(*content));
    // Anything without "200 OK" is reported as 400.
    Store(status, Contains(view, "200 OK") ? 200 : 400);
    return 1;
}

int ParseHttpRequestText(const char* text, int length, std::string* target, std::string* body,
                         std::string* cookie, const char** rest, int* restLength)
{
    const std::string_view view = View(text, length);
    const size_t http = FindIgnoringAsciiCase(view, "HTTP/");
    if (http == std::string_view::npos) return 0;
    std::optional<std::string_view> content;
    if (!FindAnnouncedBody(view, http, content)) return 0;
    if (content) {
        // A blank line within the announced bytes ends the body; what follows
        // it, up to the announced end, is the rest.
        const size_t mark = content->find(kHeadEnd);
        // With no blank line, body is the whole announced content and rest points at its start
        // with the same length.
        const size_t restStart = mark == std::string_view::npos ? 0 : mark + kHeadEnd.size();
        Store(body, std::string(content->substr(0, mark)));
        Store(rest, content->data() + restStart);
        Store(restLength, static_cast<int>(content->size() - restStart));
    }
    // Skips "POST " or four characters for any other method; the target ends one before "HTTP/".
    // Example: "GET /a HTTP/1.1" has http = 7, giving substr(4, 2) = "/a".
    const size_t targetStart = view.starts_with("POST") ? 5 : 4;
    Store(target,
          http > targetStart ? std::string(view.substr(targetStart, http - 1 - targetStart)) : std::string());
    // The cookie is looked for only after the request line's "HTTP/" and the four characters after
    // it.
    if (const auto value = HeaderValue(view, "Cookie:", http + 5)) Store(cookie, std::string(*value));
    return 1;
}

int ParseHttpTarget(const std::string& target, std::string* query, int* first, int* second,
                    std::string* callback)
{
    const size_t mark = target.find('?');
    // The path stops at '?', so a callback is looked for only before the query; the callback runs
    // to the path's end.
    const std::string path = target.substr(0, mark);
    if (mark != std::string::npos) Store(query, target.substr(mark + 1));
    constexpr std::string_view kCallback = "callback=";
    if (const size_t at = path.find(kCallback); at != std::string::npos)
        Store(callback, path.substr(at + kCallback.size()));
    // A malformed path is not an error here: the ids stay -1 and 1 is still returned.
    ParseHttpPathIds(path, first, second);
    return 1;
}

int ParseHttpPathIds(const std::string& path, int* first, int* second)
{
    // Both ids start at -1, so every failure below leaves them at -1.
    Store(first, -1);
    Store(second, -1);
    if (path.empty()) return 1;
    const size_t slash1 = path.find('/');
    const size_t slash2 = slash1 == std::string::npos ? slash1 : path.find('/', slash1 + 1);
    // The path needs at least two slashes. Example: "/12/34/x" has slashes at 0, 3 and 6, giving
    // ids 12 and 34; "/12" fails.
    if (slash2 == std::string::npos) return 0;
    const size_t slash3 = path.find('/', slash2 + 1);
    const std::string_view all(path);
    const auto id1 = DigitsValue(all.substr(slash1 + 1, slash2 - slash1 - 1));
    const auto id2 =
        DigitsValue(all.substr(slash2 + 1, slash3 == std::string::npos ? slash3 : slash3 - slash2 - 1));
    // Either id empty, not all digits, or over the int range fails the whole path.
    if (!id1 || !id2) return 0;
    Store(first, *id1);
    Store(second, *id2);
    return 1;
}

int ParseHttpRequest(const char* data, int length, int* method, int* first, int* second, std::string* target,
                     std::string* callback, std::string* query, std::string* body, std::string* cookie,
                     const char** rest, int* restLength)
{
    std::string requestTarget;
    if (ParseHttpRequestText(data, length, &requestTarget, body, cookie, rest, restLength) == 0) return 0;
    Store(target, requestTarget);
    // The callback is cleared first, so it is empty when the path names none.
    Store(callback, std::string());
    ParseHttpTarget(requestTarget, query, first, second, callback);
    // Only a GET prefix gives method 1 and drops any body; every other request is 2.
    if (View(data, length).starts_with("GET")) {
        Store(method, 1);
        Store(body, std::string());
    } else {
        Store(method, 2);
    }
    return 1;
}
