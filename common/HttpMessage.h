#pragma once

// Text routines for a small HTTP/1.1 service and its client: they write
// response and request heads into a caller's buffer and take apart request
// and response texts the caller has received. They hold no sockets; the
// caller does all sending and receiving. Texts are 8-bit.
//
// Writing: a head is written whole with its terminating zero, or not at
// all: when it does not fit the buffer (size bytes with the zero), when a
// text that goes into a head line (status, content type, encoding, query)
// holds CR or LF (which would start a header line of its own), or when a
// length is negative, the buffer gets the empty text (size permitting) and
// the result is 0. Otherwise the result is the length of the text written.
// Every head carries a Date line in the HTTP date form, "Version: " with the
// service's version token and the headers that let any origin call the
// service (Access-Control-Allow-Origin and -Methods "*").
//
// Reading: routines that take a length read only that many bytes; the
// others read a zero-terminated text. Header keys are found anywhere in the
// text ignoring the case of ASCII letters, except where a routine says
// otherwise; a header's value runs from the end of its key to the next CRLF.
// Null texts count as empty; null out pointers are skipped. A body is taken
// only when all of its announced Content-Length bytes are present.
//
// Thread: HttpDateHeader's buffer is per thread, so every routine may run on
// several threads at once.

#include <cstdint>
#include <string>

// The version token the heads carry.
inline constexpr const char* kHttpVersionToken = "Pradun Web 7.25.0.1 20210115";

// "Date: Sun, 06 Nov 1994 08:49:37 GMT\r\n" for now, in a buffer of the
// calling thread that the next call on that thread overwrites.
const char* HttpDateHeader();

// Response heads. A status is the text after "HTTP/1.1 ", such as "200 OK".
// A body length of 0 leaves out Content-Length and Content-Type.
// The head with the body after it, typed "text/html;charset=utf-8"; a null
// or empty body gives the head alone.
int BuildHttpTextResponse(char* buffer, int size, const char* status, const char* body);
int BuildHttpHtmlHeader(char* buffer, int size, const char* status, int64_t length);
int BuildHttpJpegHeader(char* buffer, int size, const char* status, int64_t length);
// Type "text/html;charset=utf-8" when null or empty; a Content-Encoding line
// when the encoding is not null.
int BuildHttpTypedHeader(char* buffer, int size, const char* status, int64_t length, const char* encoding,
                         const char* type);
// A file download, typed "application/octet-stream;charset=utf-8": when
// partial, "206 Partial Content" with "Content-Range: bytes start-end/total";
// otherwise "200 OK" with Accept-Ranges and an attachment Content-Disposition
// naming the URL-encoded file name.
int BuildHttpFileHeader(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                        int64_t total, const char* fileName);
// The same, typed by GetFileMimeType of the path, always with Accept-Ranges;
// a whole file with an empty or null file name has no Content-Disposition.
int BuildHttpFileHeaderTyped(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                             int64_t total, const char* fileName, const char* path);

// Wrappers that take a code for the status: 200 "200 OK", 405 "405 Method
// Not Allowed", any other "400 Bad Request".
// The code's status and the narrow body (at most 2447 bytes of it, never a
// part of a character) as UTF-8.
int HttpTextResponse(char* buffer, int size, int code, const char* body);
int HttpHtmlHeader(int code, int64_t length, char* buffer, int size);
// Always "200 OK".
int HttpJpegHeader(int64_t length, char* buffer, int size);
int HttpTypedHeader(int code, int64_t length, char* buffer, int size, const char* encoding, const char* type);
inline int HttpFileHeader(char* buffer, int size, int64_t length, int partial, int64_t start, int64_t end,
                          int64_t total, const char* fileName)
{
    return BuildHttpFileHeader(buffer, size, length, partial, start, end, total, fileName);
}
inline int HttpFileHeaderTyped(char* buffer, int size, int64_t length, int partial, int64_t start,
                               int64_t end, int64_t total, const char* fileName, const char* path)
{
    return BuildHttpFileHeaderTyped(buffer, size, length, partial, start, end, total, fileName, path);
}

// "POST /first/second?query HTTP/1.1" with Date, Content-Length,
// Content-Type "text/html;charset=utf-8", "Connection: Keep-Alive", the
// older version token "PradunWeb6.14.0.1 20130731" and the body, when the
// body is neither null nor empty; otherwise "GET /first/second?query
// HTTP/1.1" with Date, "Connection: Keep-Alive" and the version token.
int BuildHttpRequest(char* buffer, int size, int first, int second, const char* query, const char* body);

// The text begins with "GET" / "POST" (case-sensitive).
bool IsHttpGet(const char* text);
bool IsHttpPost(const char* text);
bool IsHttpRequest(const char* text);
// The text holds the blank line "\r\n\r\n" that ends a head.
bool HasHttpHeaderEnd(const char* text);
// 1 with the length of the head up to and including its blank line; 0
// without one.
int GetHttpHeaderLength(const char* text, int* length);
// 0 without a head end; else 1 with the head's length, close: "Connection:
// close" occurs, ok: "200 OK" occurs.
int ParseHttpResponseHead(const char* text, int* headerLength, int* close, int* ok);
// 2 when "Transfer-Encoding: chunked" occurs; else 3 when "Content-Length:"
// does, with its value as GetContentLength reads it; else 1 when
// "Connection: close" occurs; else 0.
int GetHttpBodyMode(const char* text, int* length);
bool HasContentLength(const char* text);
// The data ends with the last chunk "0\r\n\r\n".
bool IsChunkedEnd(const char* data, int length);
// The Content-Length value when, blanks around it removed, it is digits only
// and fits an int (an empty value is 0); otherwise 0, also when the header
// or the CRLF after it is missing.
int GetContentLength(const char* text);
// 0 without a head end; 1 without Content-Length; else whether the data
// holds the head and the announced body.
int IsHttpRequestComplete(const char* data, int length);
// 0 without a head end; 1 without Content-Length (outputs untouched); else
// the head and body lengths are stored, and 1 with their sum as the total
// when the data holds them all, 0 when it does not.
int GetHttpRequestSizes(const char* data, int length, int* total, int* headerLength, int* contentLength);
// "Content-Length:" looked for case-sensitively in the head (its value runs
// to the CRLF or the end): 1 when it is missing; 0 when its trimmed value is
// not digits only; 1 when the method is exactly "POST"; otherwise whether the
// body length equals the value.
int CheckContentLength(const char* method, const char* header, int bodyLength);
// 0 when the key (not empty) or the CRLF after it is missing; else 1 with
// the value trimmed of spaces.
int GetHttpHeaderValue(const char* text, int length, const char* key, std::string* value);
// Removes leading and trailing ' ' characters.
void TrimSpaces(std::string& text);
// 0 without a "Host:" line; else 1 with the trimmed value split at ':':
// exactly two pieces give the host (trimmed) and the port's number; else the
// whole value is the host and the port is 80.
int ParseHttpHost(const char* text, int length, std::string* host, int* port);
// 0 without a "Range:" line or without '=' in its value; else 1, has range
// 1, with the numbers before and after the '-' of the text after '=' ("100-"
// gives end 0).
int ParseHttpRange(const char* text, int length, int* hasRange, int64_t* start, int64_t* end);
// 0 without "HTTP/" or when an announced body has not all arrived; else 1
// with status 200 when "200 OK" occurs, otherwise 400, and, with a non-zero
// Content-Length and a head end after "HTTP/", the body after the head.
int ParseHttpResponse(const char* text, int length, int* status, std::string* body);

// A request: 0 without "HTTP/" or when an announced body has not all
// arrived. The target lies between the method and its space ("POST " or,
// for anything else, 4 bytes) and the byte before "HTTP/". The cookie is the
// untrimmed value of a "Cookie:" line after "HTTP/". With a non-zero
// Content-Length, the body is the announced bytes after the head; when they
// hold a blank line, the body ends there and rest points after the blank
// line at the remaining announced bytes (rest length). Without it, rest is
// the body's start and rest length the Content-Length. Rest points into the
// data. Body and rest are left alone without Content-Length.
int ParseHttpRequestText(const char* text, int length, std::string* target, std::string* body,
                         std::string* cookie, const char** rest, int* restLength);
// Query: the text after the target's first '?' (left alone when there is
// none); callback: the text after "callback=" in the path before the '?';
// the path's ids through ParseHttpPathIds. Always 1.
int ParseHttpTarget(const std::string& target, std::string* query, int* first, int* second,
                    std::string* callback);
// "/12/34" and "/12/34/x" give 12 and 34 and 1; an empty path gives -1 and
// -1 and 1; a path without two '/', with an empty piece, a piece that is not
// digits only or a number beyond the int range gives -1 and -1 and 0.
int ParseHttpPathIds(const std::string& path, int* first, int* second);
// ParseHttpRequestText, then ParseHttpTarget with the callback emptied
// first; method 1 for a request beginning with "GET" (whose body becomes
// empty), else 2.
int ParseHttpRequest(const char* data, int length, int* method, int* first, int* second, std::string* target,
                     std::string* callback, std::string* query, std::string* body, std::string* cookie,
                     const char** rest, int* restLength);

namespace CommonUtil {
using ::BuildHttpFileHeader;
using ::BuildHttpFileHeaderTyped;
using ::BuildHttpHtmlHeader;
using ::BuildHttpJpegHeader;
using ::BuildHttpRequest;
using ::BuildHttpTextResponse;
using ::BuildHttpTypedHeader;
using ::CheckContentLength;
using ::GetContentLength;
using ::GetHttpBodyMode;
using ::GetHttpHeaderLength;
using ::GetHttpHeaderValue;
using ::GetHttpRequestSizes;
using ::HasContentLength;
using ::HasHttpHeaderEnd;
using ::HttpDateHeader;
using ::HttpFileHeader;
using ::HttpFileHeaderTyped;
using ::HttpHtmlHeader;
using ::HttpJpegHeader;
using ::HttpTextResponse;
using ::HttpTypedHeader;
using ::IsChunkedEnd;
using ::IsHttpGet;
using ::IsHttpPost;
using ::IsHttpRequest;
using ::IsHttpRequestComplete;
using ::ParseHttpHost;
using ::ParseHttpPathIds;
using ::ParseHttpRange;
using ::ParseHttpRequest;
using ::ParseHttpRequestText;
using ::ParseHttpResponse;
using ::ParseHttpResponseHead;
using ::ParseHttpTarget;
using ::TrimSpaces;
} // namespace CommonUtil
