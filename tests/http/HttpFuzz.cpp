// Received bytes of any kind taken apart as a request and a response: no
// routine may read outside the data given, and what they hand back must lie
// within it.

#include "HttpMessage.h"
#include "HttpText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > 1 << 20) return 0;
    // An exact-size copy without a terminating zero, so that any read past
    // the length is caught by the address sanitizer.
    const auto data = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(data.get(), bytes, size);
    const int length = static_cast<int>(size);

    int method = 0, first = 0, second = 0, restLength = 0;
    std::string target, callback, query, body, cookie;
    const char* rest = nullptr;
    if (ParseHttpRequest(data.get(), length, &method, &first, &second, &target, &callback, &query, &body,
                         &cookie, &rest, &restLength) != 0 &&
        rest != nullptr && (rest < data.get() || restLength < 0 || rest + restLength > data.get() + length)) {
        std::abort();
    }
    int status = 0;
    if (ParseHttpResponse(data.get(), length, &status, &body) != 0 && body.size() > size) std::abort();
    int total = 0, headerLength = 0, contentLength = 0;
    if (GetHttpRequestSizes(data.get(), length, &total, &headerLength, &contentLength) != 0 &&
        total > length) {
        std::abort();
    }
    (void)IsHttpRequestComplete(data.get(), length);
    (void)IsChunkedEnd(data.get(), length);
    std::string host;
    int port = 0, hasRange = 0;
    int64_t start = 0, end = 0;
    (void)ParseHttpHost(data.get(), length, &host, &port);
    (void)ParseHttpRange(data.get(), length, &hasRange, &start, &end);
    std::string value;
    (void)GetHttpHeaderValue(data.get(), length, "Content-Type:", &value);

    // The routines that read up to a terminating zero, on a terminated copy.
    const std::string text(data.get(), size);
    (void)GetHttpBodyMode(text.c_str(), &contentLength);
    (void)ParseHttpResponseHead(text.c_str(), &headerLength, &port, &status);
    (void)CheckContentLength("GET", text.c_str(), length);
    (void)ParseHttpPathIds(text, &first, &second);
    if (UrlDecode(UrlEncode(text)) != text) std::abort();
    return 0;
}
