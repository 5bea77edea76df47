#pragma once

// The test-only recording format that the fake plug-in reads and the tests
// write: a 64-byte head, optional terminal texts, IO names and a 40-byte
// password, then frames (type u8, pts i64, length u32, bytes), all
// little-endian. A recording with the locked flag never opens; one with a
// password opens when one of the passwords given matches it.
// File names: FAKE_<channel:2>_<yyyymmdd>_<hhmmss>[_A].fkr (_A marks an alarm).

#include "AVFileContract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fakeformat {

inline constexpr uint32_t kFlagLocked = 1;
inline constexpr uint32_t kFlagTerminal = 2;
inline constexpr uint32_t kFlagIONames = 4;
inline constexpr uint32_t kFlagPassword = 8;
inline constexpr size_t kPasswordBytes = 40;
inline constexpr size_t kHeadSize = 64;
inline constexpr uint32_t kMaxFrameBytes = 16u << 20;

struct FakeFrame
{
    int32_t type = REC_FRAME_KEY_VIDEO;
    int64_t pts = 0;
    std::vector<uint8_t> bytes;
};

struct FakeRecording
{
    uint32_t flags = 0;
    int32_t durationMs = 0;
    int32_t alarm = 0;
    int64_t beginPts = 0;
    int64_t endPts = 0;
    uint8_t frameRate = 25;
    uint8_t videoCodec = 0;
    int16_t audioCodec = 0;
    uint32_t samplesPerSec = 8000;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    SYSTEMTIME start{}; // year 0: the name's time counts
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    std::string password; // with kFlagPassword; at most 39 bytes
    std::vector<FakeFrame> frames;
};

// The file's bytes.
std::string EncodeFakeRecording(const FakeRecording& recording);

// "FAKE_03_20240229_235959_A.fkr"
std::string FakeFileName(int channel, int year, int month, int day, int hour, int minute, int second,
                         bool alarm = false);

} // namespace fakeformat
