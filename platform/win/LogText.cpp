/*
 * Escapes text for one log line in a single pass over its bytes, rewriting only backslashes and
 * control bytes.
 */
#include "LogText.h"

#include <cstdio>

std::string EscapeLogText(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            // This holds four characters and the terminator: byte 0x1B becomes "\x1B".
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}
