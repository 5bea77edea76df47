/*
 * Reads the first line of a text file and splits a "major:minor" text into its two numbers.
 */
#include "SysfsText.h"

#include <charconv>
#include <fstream>

std::string ReadFirstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::optional<std::pair<unsigned, unsigned>> ParseMajorMinor(const std::string& text)
{
    unsigned major = 0;
    unsigned minor = 0;
    const char* end = text.data() + text.size();
    auto [afterMajor, majorError] = std::from_chars(text.data(), end, major);
    // Text with no colon after the major number, such as "8", fails here.
    if (majorError != std::errc() || afterMajor == end || *afterMajor != ':') return std::nullopt;
    auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, minor);
    // Anything after the minor number rejects the text: "8:1" gives {8, 1}, "8:" and "8:1 " give
    // nothing.
    if (minorError != std::errc() || afterMinor != end) return std::nullopt;
    return std::pair{major, minor};
}
