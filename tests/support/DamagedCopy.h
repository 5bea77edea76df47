#pragma once

// Damage done to a copy of a recording, the ways a card pulled while
// recording, a bad sector or a bad copy leave one: the bytes cut off, bytes
// inserted, zeroed or made random, one bit flipped, the recording's own
// bytes out of their place. The whole recording is only read; each damaged
// copy is a file of its own.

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

// A copy of the `count` bytes at `from` inserted at `at`, or written over the
// bytes there.
inline std::string CopiedFrom(std::string bytes, size_t from, size_t count, size_t at, bool writtenOver)
{
    const std::string copy = bytes.substr(from, count);
    return bytes.replace(std::min(at, bytes.size()), writtenOver ? copy.size() : 0, copy);
}

// The `count` bytes at `a` swapped with those at `b` (blocks apart).
inline std::string Swapped(std::string bytes, size_t a, size_t b, size_t count)
{
    const std::string first = bytes.substr(a, count);
    const std::string second = bytes.substr(b, count);
    bytes.replace(a, first.size(), second.substr(0, first.size()));
    return bytes.replace(b, second.size(), first.substr(0, second.size()));
}

// One way of damaging a recording.
struct Damage
{
    enum class Kind
    {
        Cut,    // the file ends early
        Inside, // bytes inside its frames are wrong
        Header, // a time its header holds is wrong
        // Frames of another time stand among its frames: a copy of its own
        // later frames, or blocks of its frames swapped.
        OutOfPlace,
    };
    std::string name;
    Kind kind;
    std::function<std::string(std::string)> apply; // the damaged bytes from the whole ones
    // OutOfPlace: the byte ranges [first, second) of the whole recording the
    // damage changes or moves (an empty one where bytes are inserted).
    std::vector<std::pair<size_t, size_t>> touched = {};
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

// Data out of its place, for a file of `size` bytes whose frames begin at
// `framesAt`: 4 KiB of the frames three quarters in inserted a third in, or
// written over the bytes there, and the 4 KiB a third in swapped with those
// two thirds in.
inline std::vector<Damage> OutOfPlaceDamage(size_t size, size_t framesAt)
{
    constexpr size_t kBlock = 4096;
    const size_t frames = size - framesAt;
    const size_t third = framesAt + frames / 3;
    const size_t later = framesAt + frames * 3 / 4;
    const size_t twoThirds = framesAt + frames * 2 / 3;
    using Kind = Damage::Kind;
    return {
        {"4 KiB of later frames inserted",
         Kind::OutOfPlace,
         [=](std::string b) { return CopiedFrom(std::move(b), later, kBlock, third, false); },
         {{third, third}}},
        {"4 KiB of later frames written over earlier ones",
         Kind::OutOfPlace,
         [=](std::string b) { return CopiedFrom(std::move(b), later, kBlock, third, true); },
         {{third, third + kBlock}}},
        {"two 4 KiB blocks swapped",
         Kind::OutOfPlace,
         [=](std::string b) { return Swapped(std::move(b), third, twoThirds, kBlock); },
         {{third, third + kBlock}, {twoThirds, twoThirds + kBlock}}},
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
