#pragma once

// The GPS-frame library libsornet: reads the payload of one information
// frame (head: uint16 flags 1 GPS, 2 G-sensor, 4 status, uint16 length; then
// the present blocks in that order: GPS 44 bytes, G-sensor 24, status 28,
// all little-endian) and writes it as text.
//
// The text sample (FillData3) is what the MP4 reader of this system reads
// back from a converted file's text track: a 2-byte big-endian length of the
// text, then "$$", the records joined by "%", and "#":
//   GPS:<valid>,<course>,<longitude>,<latitude>,<speed unit>,<speed>
//   GSENSOR:<x>,<y>,<z>,<unit>,0,0
//   STATUS:<byte 0>,<byte 1>,<byte 2>,<byte 3>,<byte 4>,<byte 7>,<int16 at 8>
// Numbers are plain decimals whatever the locale; the coordinates are the
// shortest text that reads back to the same double.
//
// An object is used by one thread at a time; objects are independent.

#include "SornetExport.h"

#include <cstdint>
#include <optional>

class SORNET_API CGpsFrameQor
{
public:
    static constexpr int kTextCapacity = 1024;
    // A "$GPRMC" sentence with its line end always fits this.
    static constexpr int kSentenceCapacity = 256;

    CGpsFrameQor() = default;
    virtual ~CGpsFrameQor() = default;

    // Parses one information-frame payload of `length` bytes. Blocks are
    // read only within `length` (the head's own length field is not relied
    // on); a block that does not fit, and every block after it, is absent. A
    // GPS block with a coordinate that cannot be (not finite, latitude beyond
    // 90 or longitude beyond 180 degrees) is absent too. Non-zero when at
    // least one block was read; what an earlier call parsed is forgotten.
    int ParseData2(const uint8_t* data, int length);

    // Writes the text sample of the parsed frame into `buffer`. `*length`: in,
    // the buffer's size (at most kTextCapacity bytes are used); out, the
    // sample's length. Non-zero on success; 0 when nothing was parsed or the
    // sample does not fit (`*length` is then 0).
    int FillData3(char* buffer, int* length);

    // Writes the NMEA "$GPRMC" sentence of the parsed GPS block at the UTC
    // time `utcSeconds` (seconds since 1970), ending with its checksum and
    // "\r\n", zero-terminated; the status is "A" with a fix, else "V", speeds
    // in knots. `*length` as for FillData3 (the terminating zero needs room
    // too; the sentence's length comes out). Non-zero on success; 0 without a
    // GPS block, for a time the calendar cannot hold, or when the sentence
    // does not fit.
    int FillGprmc(int64_t utcSeconds, char* buffer, int* length) const;

private:
    struct Gps
    {
        int32_t valid = 0;
        int32_t speedUnit = 0; // 2 mph, 3 knots, anything else km/h
        int16_t course = 0;    // whole degrees
        int16_t speed = 0;     // hundredths of the unit
        double longitude = 0;  // degrees, negative west
        double latitude = 0;   // degrees, negative south
    };
    struct GSensor
    {
        int16_t x = 0;
        int16_t y = 0;
        int16_t z = 0;
        int16_t unit = 0;
    };
    struct Status
    {
        uint8_t bytes[8] = {}; // bytes 0 to 7 of the block
        int16_t value8 = 0;    // int16 at 8
    };

    std::optional<Gps> m_gps;
    std::optional<GSensor> m_gsensor;
    std::optional<Status> m_status;
};
