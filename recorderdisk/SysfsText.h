#pragma once

// The small text files of sysfs and /proc that the drive catalog and the
// in-use checks read.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

// The first line of a file; empty when it cannot be read.
std::string ReadFirstLine(const std::filesystem::path& path);

// "major:minor" as its two numbers.
std::optional<std::pair<unsigned, unsigned>> ParseMajorMinor(const std::string& text);
