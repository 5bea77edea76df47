/*
 * Tests of the HTTP message routines. Head writers run through Written, which fills a buffer with
 * 'x', checks that the returned length matches the written string, and replaces the one Date line
 * with a fixed marker so that whole expected texts can be compared. The parsing tests give each
 * routine exact byte counts and preset every output to a value the routine would not produce ("?",
 * -1 or null), so each expectation also shows whether that output was written. Table-driven cases
 * then cover completeness and size reports, Content-Length and body-mode reading, header lookups,
 * host, range and path ids.
 */
#include "HttpMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>

namespace {

// The lines every response head in these tests ends with: a Version line, two Access-Control lines
// and the blank line that closes the head. Request heads carry a Version line but not this tail,
// and the POST request expects a different Version text from the GET one.
const std::string kTail = "Version: Pradun Web 7.25.0.1 20210115\r\n"
                          "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: *\r\n\r\n";

using Writer = std::function<int(char* buffer, int size)>;

// The written text with its Date line checked and replaced by "<date>".
std::string Written(const Writer& write)
{
    // With every byte preset to 'x', the terminating zero can only come from the writer, and
    // strlen must then agree with the length it returned.
    char buffer[4096];
    std::memset(buffer, 'x', sizeof buffer);
    const int length = write(buffer, sizeof buffer);
    EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
    std::string text(buffer);
    // The pattern checks the form, not the calendar: each digit is only held to a character range.
    static const std::regex date("Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                 "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                                 "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT\r\n");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(text, found, date)) << text;
    // When no Date line matched, the text comes back unchanged so the case's failure shows the
    // whole output. Otherwise the line, CRLF included, becomes "<date>", which is why expected
    // texts put <date> directly before the following header.
    return found.empty() ? text : found.prefix().str() + "<date>" + found.suffix().str();
}

// One writer call and the exact text it must produce once Written has replaced the date.
struct HeadCase
{
    const char* name;
    Writer write;
    std::string expected;
};

TEST(HttpHeads, AreWrittenInTheStandardForm)
{
    // HttpHtmlHeader writes 404 as 400 Bad Request. A zero body length drops Content-Length,
    // Content-Type and any encoding. In HttpFileHeader a second argument of 1 gives the 206 form,
    // with Content-Range built from the next three numbers, including a total above 32 bits. File
    // heads put Content-Range, Accept-Ranges and Content-Disposition before the Date line. The
    // file name is URL-encoded with '+' for space, so its CR LF cannot start a new line. The typed
    // file head takes Content-Type from the path's extension, upper case included.
    const HeadCase cases[] = {
        {"html head, unknown code is 400", [](char* b, int s) { return HttpHtmlHeader(404, 12, b, s); },
         "HTTP/1.1 400 Bad Request\r\n<date>Content-Length: 12\r\nContent-Type: text/html;charset=utf-8\r\n" +
             kTail},
        {"html head without body", [](char* b, int s) { return HttpHtmlHeader(405, 0, b, s); },
         "HTTP/1.1 405 Method Not Allowed\r\n<date>" + kTail},
        {"text response with empty body",
         [](char* b, int s) { return BuildHttpTextResponse(b, s, "200 OK", ""); },
         "HTTP/1.1 200 OK\r\n<date>" + kTail},
        {"text response, body as UTF-8",
         [](char* b, int s) { return HttpTextResponse(b, s, 200, "h\xC3\xA9!"); },
         "HTTP/1.1 200 OK\r\n<date>Content-Length: 4\r\nContent-Type: text/html;charset=utf-8\r\n" + kTail +
             "h\xC3\xA9!"},
        {"jpeg head", [](char* b, int s) { return HttpJpegHeader(5, b, s); },
         "HTTP/1.1 200 OK\r\n<date>Content-Length: 5\r\nContent-Type: image/jpeg;charset=utf-8\r\n" + kTail},
        {"typed head with encoding, default type",
         [](char* b, int s) { return HttpTypedHeader(200, 3, b, s, "gzip", nullptr); },
         "HTTP/1.1 200 OK\r\n<date>Content-Length: 3\r\nContent-Type: text/html;charset=utf-8\r\n"
         "Version: Pradun Web 7.25.0.1 20210115\r\nContent-Encoding: gzip\r\n"
         "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: *\r\n\r\n"},
        {"typed head without body drops the encoding",
         [](char* b, int s) { return HttpTypedHeader(400, 0, b, s, "gzip", "a/b"); },
         "HTTP/1.1 400 Bad Request\r\n<date>" + kTail},
        {"typed head with a type",
         [](char* b, int s) { return HttpTypedHeader(200, 7, b, s, nullptr, "text/plain"); },
         "HTTP/1.1 200 OK\r\n<date>Content-Length: 7\r\nContent-Type: text/plain\r\n" + kTail},
        {"partial file",
         [](char* b, int s) { return HttpFileHeader(b, s, 100, 1, 100, 199, 5000000000, "x"); },
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 100-199/5000000000\r\n<date>Content-Length: "
         "100\r\n"
         "Content-Type: application/octet-stream;charset=utf-8\r\n" +
             kTail},
        {"whole file, name URL-encoded",
         [](char* b, int s) { return HttpFileHeader(b, s, 0, 0, 0, 0, 0, "a b/c\r\n.mp4"); },
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Disposition: "
         "attachment;filename=a+b%2Fc%0D%0A.mp4\r\n"
         "<date>Content-Length: 0\r\nContent-Type: application/octet-stream;charset=utf-8\r\n" +
             kTail},
        {"typed partial file",
         [](char* b, int s) { return HttpFileHeaderTyped(b, s, 10, 1, 0, 9, 10, "v.mp4", "/none/v.mp4"); },
         "HTTP/1.1 206 Partial Content\r\nAccept-Ranges: bytes\r\nContent-Range: bytes 0-9/10\r\n<date>"
         "Content-Length: 10\r\nContent-Type: video/mp4\r\n" +
             kTail},
        {"typed whole file without a name",
         [](char* b, int s) { return HttpFileHeaderTyped(b, s, 10, 0, 0, 0, 0, "", "/none/p.JPG"); },
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n<date>Content-Length: 10\r\nContent-Type: "
         "image/jpeg\r\n" +
             kTail},
        {"typed whole file with a name",
         [](char* b, int s) { return HttpFileHeaderTyped(b, s, 10, 0, 0, 0, 0, "p 1.ts", "/none/p 1.ts"); },
         "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Disposition: "
         "attachment;filename=p+1.ts\r\n<date>"
         "Content-Length: 10\r\nContent-Type: video/MP2T\r\n" +
             kTail},
        {"GET request", [](char* b, int s) { return BuildHttpRequest(b, s, 3, 4, "a=1", nullptr); },
         "GET /3/4?a=1 HTTP/1.1\r\n<date>Connection: Keep-Alive\r\nVersion: Pradun Web 7.25.0.1 "
         "20210115\r\n\r\n"},
        {"POST request", [](char* b, int s) { return BuildHttpRequest(b, s, 3, -4, "", "body"); },
         "POST /3/-4? HTTP/1.1\r\n<date>Content-Length: 4\r\nContent-Type: text/html;charset=utf-8\r\n"
         "Connection: Keep-Alive\r\nVersion: PradunWeb6.14.0.1 20130731\r\n\r\nbody"},
    };
    // Written gives each case a fresh 4096-byte buffer, and the case name labels any mismatch.
    for (const HeadCase& c : cases)
        EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

// 1300 copies of a two-byte sequence make 2600 bytes. The writer keeps 2446 of them, an even
// count, so the body ends after a whole pair.
TEST(HttpHeads, TextResponseBodyIsCutAtAWholeCharacter)
{
    // 1300 two-byte characters: 2447 bytes would split the last one.
    std::string body;
    for (int i = 0; i < 1300; ++i)
        body += "\xC3\xA9";
    const std::string text =
        Written([&](char* b, int s) { return HttpTextResponse(b, s, 200, body.c_str()); });
    // Content-Length must report the cut length rather than the full 2600, and the bytes after the
    // blank line must be exactly the first 2446 of the body.
    EXPECT_NE(text.find("Content-Length: 2446\r\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), body.substr(0, 2446));
}

// A refused head must return 0 and leave an empty string (buffer[0] zero) instead of any partial
// text. CR or LF in a type, encoding, status or query would start a new header line. A null
// status, a negative length or range start, or too small a buffer are refused the same way.
TEST(HttpHeads, AreRefusedWholeRatherThanBrokenOrCut)
{
    const struct
    {
        const char* name;
        Writer write;
    } cases[] = {
        {"CR LF in the type",
         [](char* b, int s) { return HttpTypedHeader(200, 1, b, s, nullptr, "a\r\nSet-Cookie: x"); }},
        {"LF in the encoding",
         [](char* b, int s) { return HttpTypedHeader(200, 1, b, s, "gzip\nX: y", "a/b"); }},
        {"CR in the status", [](char* b, int s) { return BuildHttpHtmlHeader(b, s, "200 OK\rX: y", 1); }},
        {"null status", [](char* b, int s) { return BuildHttpJpegHeader(b, s, nullptr, 1); }},
        {"LF in the query",
         [](char* b, int s) { return BuildHttpRequest(b, s, 1, 2, "a\nHost: evil", nullptr); }},
        {"negative length", [](char* b, int s) { return HttpHtmlHeader(200, -1, b, s); }},
        {"negative range", [](char* b, int s) { return HttpFileHeader(b, s, 1, 1, -5, 0, 1, "x"); }},
        {"too small a buffer", [](char* b, int) { return HttpHtmlHeader(200, 1, b, 100); }},
    };
    // The "too small" case ignores the 512 it is given and claims only 100 bytes, less than the
    // tail lines alone need.
    for (const auto& c : cases) {
        char buffer[512];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.write(buffer, sizeof buffer), 0) << c.name;
        EXPECT_EQ(buffer[0], 0) << c.name;
    }
}

// A buffer of exactly the head's length leaves no room for the terminating zero and is refused.
// One more byte fits, so the returned length never counts the zero.
TEST(HttpHeads, FitExactlyWithTheTerminatingZero)
{
    char buffer[512];
    const int length = HttpJpegHeader(9, buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    EXPECT_EQ(HttpJpegHeader(9, buffer, length), 0);
    EXPECT_EQ(HttpJpegHeader(9, buffer, length + 1), length);
}

// The expected outputs of one ParseHttpRequest call. A field expected as "?" keeps the test's
// preset, showing that the parser did not write it.
struct RequestCase
{
    const char* name;
    std::string data;
    int result;
    int method;
    int first;
    int second;
    std::string target;
    std::string query;
    std::string callback;
    std::string body;
    std::string cookie;
    std::string rest; // "-" when rest stays unset
};

TEST(HttpParse, Requests)
{
    // Method is 1 in the GET cases and 2 in the POST cases and in the response-like text. The
    // cookie keeps its leading space. With Content-Length 12, the body stops at the first blank
    // line as "ab", and rest holds the "cdefgh" left of those 12 bytes, not the trailing GET.
    // Otherwise rest spans the announced length from the body's start, so a GET, whose body is
    // dropped, still has "zz" as rest. Ids that are not numbers or exceed int become -1. A length
    // beyond int leaves body and rest unset, yet the call still returns 1.
    const RequestCase cases[] = {
        {"GET with ids, query and cookie",
         "GET /12/34?a=1&b=2 HTTP/1.1\r\nHost: h\r\ncookie: sid=7; x=8\r\n\r\n", 1, 1, 12, 34,
         "/12/34?a=1&b=2", "a=1&b=2", "", "", " sid=7; x=8", "-"},
        {"POST body and the bytes after it",
         "POST /1/2?q HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /next", 1, 2, 1, 2, "/1/2?q", "q", "",
         "hello", "?", "hello"},
        {"a blank line inside the announced body ends it",
         "POST /1/2 HTTP/1.1\r\nContent-Length: 12\r\n\r\nab\r\n\r\ncdefghGET", 1, 2, 1, 2, "/1/2", "?", "",
         "ab", "?", "cdefgh"},
        {"a blank line after the announced body is not part of it",
         "POST /1/2 HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc\r\n\r\nxyz", 1, 2, 1, 2, "/1/2", "?", "", "abc",
         "?", "abc"},
        {"GET drops its body", "GET /5/6 HTTP/1.1\r\nContent-Length: 2\r\n\r\nzz", 1, 1, 5, 6, "/5/6", "?",
         "", "", "?", "zz"},
        {"callback in the path, ids not numbers", "GET /a/b/callback=cb?x=1 HTTP/1.1\r\n\r\n", 1, 1, -1, -1,
         "/a/b/callback=cb?x=1", "x=1", "cb", "", "?", "-"},
        {"ids beyond the int range", "GET /99999999999/1 HTTP/1.1\r\n\r\n", 1, 1, -1, -1, "/99999999999/1",
         "?", "", "", "?", "-"},
        {"no target", "GET HTTP/1.1\r\n\r\n", 1, 1, -1, -1, "", "?", "", "", "?", "-"},
        {"HTTP/ before the target's end", "HTTP/1.1 200 OK\r\n\r\n", 1, 2, -1, -1, "", "?", "", "?", "?",
         "-"},
        {"an unreadable length takes no body", "POST /1/2 HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\nab",
         1, 2, 1, 2, "/1/2", "?", "", "?", "?", "-"},
    };
    // The presets 0, "?", null and -1 are values these cases never expect to be written, so a
    // field left untouched is visible.
    for (const RequestCase& c : cases) {
        int method = 0;
        int first = 0;
        int second = 0;
        std::string target = "?", callback = "?", query = "?", body = "?", cookie = "?";
        const char* rest = nullptr;
        int restLength = -1;
        // An exact-size copy, so that reading past the data is caught.
        const auto data = std::make_unique<char[]>(c.data.size() + 1);
        std::memcpy(data.get(), c.data.data(), c.data.size());
        const int result =
            ParseHttpRequest(data.get(), static_cast<int>(c.data.size()), &method, &first, &second, &target,
                             &callback, &query, &body, &cookie, &rest, &restLength);
        // ASSERT returns from the whole test, so a wrong result stops the remaining cases too.
        ASSERT_EQ(result, c.result) << c.name;
        EXPECT_EQ(method, c.method) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
        EXPECT_EQ(query, c.query) << c.name;
        EXPECT_EQ(callback, c.callback) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
        EXPECT_EQ(cookie, c.cookie) << c.name;
        // rest is read as restLength bytes from the pointer, so both its start and its span must
        // match.
        if (c.rest == "-") {
            EXPECT_EQ(rest, nullptr) << c.name;
        } else {
            ASSERT_NE(rest, nullptr) << c.name;
            EXPECT_EQ(std::string(rest, static_cast<size_t>(restLength)), c.rest) << c.name;
        }
    }
}

TEST(HttpParse, RequestsNotYetComplete)
{
    // The announced body has not all arrived; no HTTP/ mark; nothing.
    for (const std::string data :
         {"POST /1/2 HTTP/1.1\r\nContent-Length: 50\r\n\r\nab", "GET /1/2\r\n\r\n", ""}) {
        // body and rest must keep their presets, so nothing is written before the request is
        // whole. The three nulls passed for the other outputs must be accepted.
        std::string body = "?";
        const char* rest = nullptr;
        int restLength = -1;
        EXPECT_EQ(ParseHttpRequestText(data.data(), static_cast<int>(data.size()), nullptr, &body, nullptr,
                                       &rest, &restLength),
                  0)
            << data;
        EXPECT_EQ(body, "?");
        EXPECT_EQ(rest, nullptr);
    }
}

TEST(HttpParse, Responses)
{
    // ParseHttpResponse returns 1 once the status line reads, reporting 404 as 400 and matching
    // "HTTP" and "content-length" in any case. It takes only the announced bytes, so 1 of "yz"
    // gives "y". The body stays "?" when no length is given or the head has not ended. A body
    // shorter than its length, or a text that is not HTTP, gives 0.
    const struct
    {
        const char* name;
        std::string data;
        int result;
        int status;
        std::string body;
    } cases[] = {
        {"ok with body", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", 1, 200, "hi"},
        {"other status", "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx", 1, 400, "x"},
        {"keys in any case", "http/1.1 200 ok\r\ncontent-length: 1\r\n\r\nyz", 1, 200, "y"},
        {"no length, no body", "HTTP/1.1 200 OK\r\n\r\nbody", 1, 200, "?"},
        {"head not ended", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", 1, 200, "?"},
        {"body not all there", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhi", 0, 0, ""},
        {"not HTTP", "SSH-2.0\r\n\r\n", 0, 0, ""},
    };
    for (const auto& c : cases) {
        int status = 0;
        std::string body = "?";
        const auto data = std::make_unique<char[]>(c.data.size() + 1);
        std::memcpy(data.get(), c.data.data(), c.data.size());
        EXPECT_EQ(ParseHttpResponse(data.get(), static_cast<int>(c.data.size()), &status, &body), c.result)
            << c.name;
        // For a 0 result, status and body in the case are placeholders and are not compared.
        if (c.result == 0) continue;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(body, c.body) << c.name;
    }
}

TEST(HttpParse, CompletenessAndSizes)
{
    // Sizes traced for the POST case: a 17-byte request line, a 19-byte Content-Length line and
    // the 2-byte CRLF give head 38, plus 3 body bytes give total 41. A negative length counts as
    // 0, so head and total are both 39. Cutting the GET to 17 bytes drops its final LF, so it is
    // neither complete nor sized.
    const struct
    {
        std::string data;
        int length; // -1: all of it
        int complete;
        int sizes;
        int total;
        int head;
        int content;
    } cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", -1, 1, 1, -1, -1, -1},
        {"GET / HTTP/1.1\r\n\r\n", 17, 0, 0, -1, -1, -1},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", -1, 1, 1, 41, 38, 3},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", -1, 0, 0, -1, 38, 3},
        {"POST / HTTP/1.1\r\nContent-Length: 2147483647\r\n\r\n", -1, 0, 0, -1, 47, 2147483647},
        {"POST / HTTP/1.1\r\nContent-Length: -3\r\n\r\n", -1, 1, 1, 39, 39, 0},
    };
    // The -1 presets show what GetHttpRequestSizes left unwritten. For the GET without a length it
    // returns 1 yet writes nothing. For the short or huge body it writes head and content but
    // never total, even though 47 + 2147483647 would not fit in an int.
    for (const auto& c : cases) {
        const int length = c.length < 0 ? static_cast<int>(c.data.size()) : c.length;
        int total = -1, head = -1, content = -1;
        EXPECT_EQ(IsHttpRequestComplete(c.data.c_str(), length), c.complete) << c.data;
        EXPECT_EQ(GetHttpRequestSizes(c.data.c_str(), length, &total, &head, &content), c.sizes) << c.data;
        EXPECT_EQ(total, c.total) << c.data;
        EXPECT_EQ(head, c.head) << c.data;
        EXPECT_EQ(content, c.content) << c.data;
    }
}

TEST(HttpParse, ContentLengthAndBodyMode)
{
    // GetContentLength gives 0 for a value with trailing junk, a negative value, one beyond int,
    // or one with no line end, and it allows spaces around the digits. GetHttpBodyMode returns 3
    // for a Content-Length line and writes that same parsed value. It returns 2 for chunked
    // encoding even beside a length, 1 for Connection: close and 0 otherwise; for those three
    // modes the length stays untouched.
    const struct
    {
        const char* text;
        int contentLength;
        int mode;
        int modeLength; // -1: untouched
    } cases[] = {
        {"Content-Length:  12 \r\n", 12, 3, 12},
        {"content-length: 7\r\nConnection: close\r\n", 7, 3, 7},
        {"Content-Length: 1x\r\n", 0, 3, 0},
        {"Content-Length: -5\r\n", 0, 3, 0},
        {"Content-Length: 99999999999\r\n", 0, 3, 0},
        {"Content-Length: 12", 0, 3, 0},
        {"Transfer-Encoding: chunked\r\nContent-Length: 3\r\n", 3, 2, -1},
        {"Connection: close\r\n", 0, 1, -1},
        {"Host: a\r\n", 0, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetContentLength(c.text), c.contentLength) << c.text;
        int length = -1;
        EXPECT_EQ(GetHttpBodyMode(c.text, &length), c.mode) << c.text;
        EXPECT_EQ(length, c.modeLength) << c.text;
    }
}

TEST(HttpParse, HeadTests)
{
    // IsHttpGet is case-sensitive, IsHttpRequest accepts POST but not PUT, and a null text is
    // refused rather than read.
    EXPECT_TRUE(IsHttpGet("GET /"));
    EXPECT_FALSE(IsHttpGet("get /"));
    EXPECT_TRUE(IsHttpRequest("POST /"));
    EXPECT_FALSE(IsHttpRequest("PUT /"));
    EXPECT_FALSE(IsHttpRequest(nullptr));
    // A chunked end needs the final "0" chunk and its blank line inside the given length. At 14
    // bytes the last LF lies outside, and a bare blank line is not enough.
    EXPECT_FALSE(IsChunkedEnd("\r\n\r\n", 4));
    EXPECT_TRUE(IsChunkedEnd("5\r\nhello\r\n0\r\n\r\n", 15));
    EXPECT_FALSE(IsChunkedEnd("5\r\nhello\r\n0\r\n\r\n", 14));

    // headLength counts through the blank line but not the body "xy": 17 bytes of status line, 19
    // of the Connection line and 2 for CRLF give 38. close follows Connection: close, and ok is 1
    // only for the 200 status.
    int headLength = 0, close = -1, ok = -1;
    EXPECT_EQ(ParseHttpResponseHead("HTTP/1.1 200 OK\r\nConnection: close\r\n", &headLength, &close, &ok), 0);
    EXPECT_EQ(
        ParseHttpResponseHead("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nxy", &headLength, &close, &ok), 1);
    EXPECT_EQ(headLength, 38);
    EXPECT_EQ(close, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(ParseHttpResponseHead("HTTP/1.1 500 Oops\r\n\r\n", &headLength, &close, &ok), 1);
    EXPECT_EQ(close, 0);
    EXPECT_EQ(ok, 0);
}

TEST(HttpParse, CheckContentLength)
{
    // The Content-Length key is matched case-sensitively, so the lower-case line counts as absent
    // and passes. A value followed by junk or beyond int gives 0, as does a method other than GET
    // or POST. A POST announcing 9 bytes against 5 received still passes, while a GET with an
    // unterminated 5 against 4 does not.
    const struct
    {
        const char* method;
        const char* header;
        int bodyLength;
        int result;
    } cases[] = {
        {"GET", "Host: a\r\n", 5, 1},
        {"GET", "content-length: 9\r\n", 5, 1}, // looked for case-sensitively
        {"GET", "Content-Length: 5\r\n", 5, 1},
        {"GET", "Content-Length: 5", 4, 0},
        {"GET", "Content-Length: 5x\r\n", 5, 0},
        {"POST", "Content-Length: 5x\r\n", 5, 0},
        {"POST", "Content-Length: 9\r\n", 5, 1},
        {"POSTX", "Content-Length: 9\r\n", 5, 0},
        {"GET", "Content-Length: 99999999999\r\n", 5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckContentLength(c.method, c.header, c.bodyLength), c.result)
            << c.method << " " << c.header;
    }
}

TEST(HttpParse, HostRangeAndHeaderValues)
{
    // The Host value is trimmed of outer spaces and split at the colon into name and port. Without
    // a port, 80 is reported.
    const std::string head =
        "GET / HTTP/1.1\r\nHost:  example:8080 \r\nRange: bytes=100-199\r\nX-A:  v w  \r\n\r\n";
    std::string host;
    int port = 0;
    EXPECT_EQ(ParseHttpHost(head.c_str(), static_cast<int>(head.size()), &host, &port), 1);
    EXPECT_EQ(host, "example");
    EXPECT_EQ(port, 8080);
    const std::string plain = "Host: example\r\n";
    EXPECT_EQ(ParseHttpHost(plain.c_str(), static_cast<int>(plain.size()), &host, &port), 1);
    EXPECT_EQ(host, "example");
    EXPECT_EQ(port, 80);
    // The CRLF lies beyond the length given: the line is not complete.
    EXPECT_EQ(ParseHttpHost(plain.c_str(), static_cast<int>(plain.size()) - 1, &host, &port), 0);

    // An open range such as "100-" gives end 0, and a Range line without "bytes=" returns 0.
    int hasRange = 0;
    int64_t start = -1, end = -1;
    EXPECT_EQ(ParseHttpRange(head.c_str(), static_cast<int>(head.size()), &hasRange, &start, &end), 1);
    EXPECT_EQ(hasRange, 1);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 199);
    const std::string open = "Range: bytes=100-\r\n";
    EXPECT_EQ(ParseHttpRange(open.c_str(), static_cast<int>(open.size()), &hasRange, &start, &end), 1);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 0);
    const std::string bad = "Range: bytes\r\n";
    EXPECT_EQ(ParseHttpRange(bad.c_str(), static_cast<int>(bad.size()), &hasRange, &start, &end), 0);

    // The header name is matched in any case, and the value loses its outer spaces but keeps the
    // inner one. An empty name never matches.
    std::string value;
    EXPECT_EQ(GetHttpHeaderValue(head.c_str(), static_cast<int>(head.size()), "x-a:", &value), 1);
    EXPECT_EQ(value, "v w");
    EXPECT_EQ(GetHttpHeaderValue(head.c_str(), static_cast<int>(head.size()), "X-B:", &value), 0);
    EXPECT_EQ(GetHttpHeaderValue(head.c_str(), static_cast<int>(head.size()), "", &value), 0);

    // TrimSpaces strips only spaces, so the tabs at both ends of the second string stay.
    std::string spaces = "   ";
    TrimSpaces(spaces);
    EXPECT_EQ(spaces, "");
    std::string tabbed = " \ta \t ";
    TrimSpaces(tabbed);
    EXPECT_EQ(tabbed, "\ta \t");
}

TEST(HttpParse, PathIds)
{
    // A path must start with '/' and give two non-negative numbers; anything after the second one
    // is ignored. An empty path returns 1 with both ids -1. A missing second id, a letter or a
    // minus sign returns 0, and both ids are still -1.
    const struct
    {
        const char* path;
        int result;
        int first;
        int second;
    } cases[] = {
        {"/12/34", 1, 12, 34}, {"/12/34/x", 1, 12, 34}, {"", 1, -1, -1},    {"12/34", 0, -1, -1},
        {"/a/34", 0, -1, -1},  {"/12/", 0, -1, -1},     {"/12", 0, -1, -1}, {"/-1/2", 0, -1, -1},
    };
    for (const auto& c : cases) {
        int first = 0, second = 0;
        EXPECT_EQ(ParseHttpPathIds(c.path, &first, &second), c.result) << c.path;
        EXPECT_EQ(first, c.first) << c.path;
        EXPECT_EQ(second, c.second) << c.path;
    }
}

} // namespace
