#pragma once

// The blocks of an information frame as the exports read them, and the four
// output formats: KML track, NMEA "$GPRMC" sentences, pipe-separated text and
// "$SENSOR" text. Numbers are written the same whatever the process locale;
// time stamps (microseconds since 1970) are written as UTC. Write errors are
// not reported (the file's error flag keeps them).

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct GpsBlock
{
    int32_t valid;     // non-zero: a fix
    int32_t speedUnit; // 2 mph, 3 knots, anything else km/h
    uint16_t course;   // degrees
    uint16_t speed;    // hundredths of the unit
    double longitude;  // degrees, negative west
    double latitude;   // degrees, negative south
};

struct GSensorBlock
{
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t scale;
};

struct InfoBlocks
{
    bool hasGps = false;
    bool hasGSensor = false;
    GpsBlock gps{};
    GSensorBlock gsensor{};
};

// Reads the blocks the frame's flags announce. False for a malformed frame:
// shorter than its 4-byte head, or a flagged block (GPS 44, G-sensor 24,
// status 28 bytes, in that order) that does not fit in `length`.
bool ReadInfoBlocks(const uint8_t* data, size_t length, InfoBlocks& out);

// The KML head up to the open coordinates line (written at creation) and
// the trailer that closes it.
void WriteKmlHead(FILE* file);
void WriteKmlTrailer(FILE* file);
// "lon,lat,0 " for a valid fix; nothing for none or no fix.
void WriteKmlPoint(FILE* file, const GpsBlock* gps);
// One "$GPRMC" sentence with its checksum for a GPS block; nothing for none.
void WriteGprmcLine(FILE* file, const GpsBlock* gps, int64_t pts);
// One line per frame: the GPS fields or seven bars, the G-sensor fields or
// four bars.
void WritePipeLine(FILE* file, const GpsBlock* gps, const GSensorBlock* gsensor, int64_t pts);
// The column head of a "$SENSOR" file (written at creation).
void WriteSensorHead(FILE* file);
// One "$SENSOR" line for a G-sensor block; nothing for none.
void WriteSensorLine(FILE* file, const GSensorBlock* gsensor, int64_t pts);
