/*
 * Writes recordings in the fake format the plug-in reads: EncodeFakeRecording lays out the head,
 * any flagged sections and the frames with Put, and FakeFileName builds names that ParseFakeName
 * accepts.
 */
#include "FakeRecording.h"

#include <cstdio>
#include <cstring>

namespace fakeformat {

namespace {

template <typename T>
void Put(std::string& out, T value)
{
    // Emits the low sizeof(T) bytes, least significant first; a negative value is sign-extended to
    // 64 bits first, so its low bytes stay correct.
    for (size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

void PutBytes(std::string& out, const void* data, size_t size)
{
    out.append(static_cast<const char*>(data), size);
}

} // namespace

std::string EncodeFakeRecording(const FakeRecording& r)
{
    std::string out = "FKR1";
    Put<uint32_t>(out, r.flags);
    Put<int32_t>(out, r.durationMs);
    Put<int32_t>(out, r.alarm);
    Put<int64_t>(out, r.beginPts);
    Put<int64_t>(out, r.endPts);
    Put<uint8_t>(out, r.frameRate);
    Put<uint8_t>(out, r.videoCodec);
    Put<int16_t>(out, r.audioCodec);
    Put<uint32_t>(out, r.samplesPerSec);
    Put<uint16_t>(out, r.channels);
    Put<uint16_t>(out, r.bitsPerSample);
    for (WORD field : {r.start.wYear, r.start.wMonth, r.start.wDayOfWeek, r.start.wDay, r.start.wHour,
                       r.start.wMinute, r.start.wSecond, r.start.wMilliseconds}) {
        Put<uint16_t>(out, field);
    }
    // The fields above fill 60 bytes; this pads with 4 zeros to the 64-byte head.
    out.resize(kHeadSize, '\0');
    if (r.flags & kFlagTerminal) PutBytes(out, &r.terminal, sizeof r.terminal);
    if (r.flags & kFlagIONames) PutBytes(out, &r.ioName, sizeof r.ioName);
    if (r.flags & kFlagPassword) {
        std::string password = r.password;
        // Longer passwords are cut to 40 bytes, shorter ones padded with NULs.
        password.resize(kPasswordBytes, '\0');
        out += password;
    }
    for (const FakeFrame& frame : r.frames) {
        Put<uint8_t>(out, static_cast<uint8_t>(frame.type));
        Put<int64_t>(out, frame.pts);
        Put<uint32_t>(out, static_cast<uint32_t>(frame.bytes.size()));
        PutBytes(out, frame.bytes.data(), frame.bytes.size());
    }
    return out;
}

std::string FakeFileName(int channel, int year, int month, int day, int hour, int minute, int second, bool alarm)
{
    char name[64];
    // A channel of more than two digits lengthens the name, e.g. 123 gives 28 characters, which
    // ParseFakeName rejects.
    std::snprintf(name, sizeof name, "FAKE_%02d_%04d%02d%02d_%02d%02d%02d%s.fkr", channel, year, month, day, hour,
                  minute, second, alarm ? "_A" : "");
    return name;
}

} // namespace fakeformat
