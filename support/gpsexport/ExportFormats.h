#pragma once

// The four output formats of an information frame's blocks (InfoBlocks): KML
// track, NMEA "$GPRMC" sentences, pipe-separated text and "$SENSOR" text.
// Numbers are written the same whatever the process locale; time stamps
// (microseconds since 1970) are written as UTC. Write errors are not
// reported (the file's error flag keeps them).

#include "InfoBlocks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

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
