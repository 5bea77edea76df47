#pragma once

// Damage done to a copy of a recording, the ways a card pulled while
// recording, a bad sector or a bad copy leave one: the bytes cut off, bytes
// inserted, zeroed or made random, one bit flipped. The whole recording is
// only read; each damaged copy is a file of its own.

#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// The bytes up to `size`.
inline std::string CutTo(std::string bytes, size_t size)
{
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// `count` random bytes (from `seed`) inserted at `at`.
inline std::string Inserted(std::string bytes, size_t at, size_t count, uint32_t seed = 1)
{
    std::mt19937 random(seed);
    std::string added(count, '\0');
    for (char& c : added)
        c = static_cast<char>(random() & 0xFF);
    bytes.insert(std::min(at, bytes.size()), added);
    return bytes;
}

// The `count` bytes at `at` zeroed (as far as the bytes reach).
inline std::string Zeroed(std::string bytes, size_t at, size_t count)
{
    for (size_t i = at; i < std::min(at + count, bytes.size()); ++i)
        bytes[i] = '\0';
    return bytes;
}

// The `count` bytes at `at` made random (from `seed`).
inline std::string Randomized(std::string bytes, size_t at, size_t count, uint32_t seed = 2)
{
    std::mt19937 random(seed);
    for (size_t i = at; i < std::min(at + count, bytes.size()); ++i)
        bytes[i] = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Bit `bit` (0 the lowest) of the byte at `at` flipped.
inline std::string BitFlipped(std::string bytes, size_t at, int bit)
{
    if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    return bytes;
}

// One way of damaging a recording.
struct Damage
{
    enum class Kind
    {
        Cut,    // the file ends early
        Inside, // bytes inside its frames are wrong
        Header, // a time its header holds is wrong
    };
    std::string name;
    Kind kind;
    std::function<std::string(std::string)> apply; // the damaged bytes from the whole ones
};

// The damage every recorder family is judged by, for a file of `size`
// bytes whose frames begin at `framesAt`: cut at a quarter and at a half of
// its frames and inside their last 64 KiB; 1 KiB inserted, 16 KiB zeroed
// and 1 KiB made random in the middle of its frames.
inline std::vector<Damage> StandardDamage(size_t size, size_t framesAt)
{
    const size_t frames = size - framesAt;
    const size_t middle = framesAt + frames / 2;
    const size_t nearEnd = size - std::min<size_t>(frames / 10, 40000);
    using Kind = Damage::Kind;
    return {
        {"cut at a quarter", Kind::Cut,
         [=](std::string b) { return CutTo(std::move(b), framesAt + frames / 4); }},
        {"cut at a half", Kind::Cut, [=](std::string b) { return CutTo(std::move(b), middle); }},
        {"cut inside the last 64 KiB", Kind::Cut,
         [=](std::string b) { return CutTo(std::move(b), nearEnd); }},
        {"1 KiB inserted", Kind::Inside, [=](std::string b) { return Inserted(std::move(b), middle, 1024); }},
        {"16 KiB zeroed", Kind::Inside, [=](std::string b) { return Zeroed(std::move(b), middle, 16384); }},
        {"1 KiB random", Kind::Inside, [=](std::string b) { return Randomized(std::move(b), middle, 1024); }},
    };
}

// A flipped bit in a time its header holds, at byte `at`.
inline Damage HeaderTimeDamage(size_t at, int bit)
{
    return {"a bit of a header time flipped", Damage::Kind::Header,
            [=](std::string b) { return BitFlipped(std::move(b), at, bit); }};
}

// Copies the folder `from` (with its sub-folders) to `to` and damages the
// copy of `file` (a path inside `from`); the path of the damaged copy.
inline std::filesystem::path DamagedCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                                         const std::filesystem::path& file, const Damage& damage)
{
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    const std::filesystem::path copy = to / std::filesystem::relative(file, from);
    WriteFile(copy, damage.apply(ReadFile(file)));
    return copy;
}

} // namespace testsupport
