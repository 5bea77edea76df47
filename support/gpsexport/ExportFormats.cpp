/*
 * Turns GPS and G-sensor blocks into the text of four export formats: a KML track (head, one
 * coordinate tuple per valid fix, trailer), NMEA-style $GPRMC sentences, pipe-separated lines, and
 * $SENSOR lines under a column head. Each writer builds its text in a string and writes it with
 * one fwrite. Numbers go through to_chars, or through snprintf for integers only, so the locale
 * never changes the decimal point. Write errors are not returned; they stay on the stream, where
 * CExportFile checks ferror after each write.
 */
#include "ExportFormats.h"

#include "WinTime.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

void Put(FILE* file, const std::string& text)
{
    // The count fwrite returns is ignored; a short write sets the stream's error flag instead.
    std::fwrite(text.data(), 1, text.size(), file);
}

// printf's "%.Nf", but never with the locale's decimal separator.
void AppendFixed(std::string& out, double value, int decimals)
{
    // 400 bytes hold the largest finite double in fixed notation (309 integer digits) with its
    // sign, its point and the 9 decimals used at most here.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr);
}

void AppendInt(std::string& out, long long value)
{
    // 24 bytes hold the 19 digits and the sign of the smallest long long.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// Integer fields with printf's width and padding rules; integers are not
// touched by the locale.
template <typename... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // A negative result appends nothing; output longer than 63 bytes is cut to what snprintf
    // stored.
    if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

struct UtcTime
{
    SYSTEMTIME calendar{};
    int milliseconds = 0;
};

// Whole seconds are counted down (floor), so a time before 1970 still has
// its milliseconds in 0..999.
UtcTime ToUtc(int64_t pts)
{
    UtcTime time;
    // Example: pts -1 gives seconds 0 and micros -1, corrected to seconds -1 and micros 999999, so
    // milliseconds 999.
    int64_t seconds = pts / 1000000;
    int64_t micros = pts % 1000000;
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    time.milliseconds = static_cast<int>(micros / 1000);
    // A time the conversion rejects prints as all-zero time and date fields instead of leftover
    // values.
    if (!UnixTimeToSystemTime(seconds, 0, false, &time.calendar)) time.calendar = SYSTEMTIME{};
    return time;
}

// ddmm.mmmm: whole degrees times 100 plus the minutes.
double DegreesMinutes(double degrees)
{
    const double whole = std::trunc(degrees);
    return whole * 100 + (degrees - whole) * 60;
}

void AppendCoordinate(std::string& out, double degrees, char positive, char negative)
{
    // Example: 52.5 degrees gives 5200 + 0.5 * 60 = 5230.0; -33.25 gives -3300 - 15 = -3315.0,
    // printed as 3315.000000000 followed by the negative letter.
    const double value = DegreesMinutes(degrees);
    out += ',';
    // + 0.0 turns -0.0 into 0.0, which prints without a sign.
    AppendFixed(out, value >= 0 ? value + 0.0 : -value, 9);
    out += ',';
    out += value >= 0 ? positive : negative;
}

double Knots(const GpsBlock& gps)
{
    // speed is stored in hundredths; unit 3 is passed through unscaled, and every unit other than
    // 2 and 3 takes the last factor. Example: speed 3704 with unit 1 gives 37.04 *
    // 0.539956803455723 = 20.0.
    const double speed = gps.speed / 100.0;
    if (gps.speedUnit == 2) return speed * 0.868976241900648;
    if (gps.speedUnit == 3) return speed;
    return speed * 0.539956803455723;
}

void AppendStyle(std::string& out, const char* id, const char* scale)
{
    // Both styles share the icon and the line style; only the scale differs, and the StyleMap in
    // the head pairs them as normal and highlight.
    out += "\t<Style id=\"";
    out += id;
    out += "\">\r\n"
           "\t\t<IconStyle>\r\n"
           "\t\t\t<scale>";
    out += scale;
    out += "</scale>\r\n"
           "\t\t\t<Icon>\r\n"
           "\t\t\t\t<href>http://maps.google.com/mapfiles/kml/pushpin/ylw-pushpin.png</href>\r\n"
           "\t\t\t</Icon>\r\n"
           "\t\t\t<hotSpot x=\"20\" y=\"2\" xunits=\"pixels\" yunits=\"pixels\"/>\r\n"
           "\t\t</IconStyle>\r\n"
           "\t\t<LineStyle>\r\n"
           "\t\t\t<color>ff00ff00</color>\r\n"
           "\t\t\t<width>2</width>\r\n"
           "\t\t</LineStyle>\r\n"
           "\t</Style>\r\n";
}

} // namespace

void WriteKmlHead(FILE* file)
{
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
        "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">\r\n"
        "<Document>\r\n"
        "\t<name>GPS</name>\r\n"
        "\t<open>1</open>\r\n";
    AppendStyle(out, "s_ylw-pushpin", "1.1");
    AppendStyle(out, "s_ylw-pushpin_hl", "1.3");
    out += "\t<StyleMap id=\"m_ylw-pushpin\">\r\n"
           "\t\t<Pair>\r\n"
           "\t\t\t<key>normal</key>\r\n"
           "\t\t\t<styleUrl>#s_ylw-pushpin</styleUrl>\r\n"
           "\t\t</Pair>\r\n"
           "\t\t<Pair>\r\n"
           "\t\t\t<key>highlight</key>\r\n"
           "\t\t\t<styleUrl>#s_ylw-pushpin_hl</styleUrl>\r\n"
           "\t\t</Pair>\r\n"
           "\t</StyleMap>\r\n"
           "\t<Placemark>\r\n"
           "\t\t<name>zdy</name>\r\n"
           "\t\t<styleUrl>#m_ylw-pushpin</styleUrl>\r\n"
           "\t\t<LineString>\r\n"
           "\t\t\t<tessellate>1</tessellate>\r\n"
           "\t\t\t<coordinates>\r\n"
           "\t\t\t\t";
    // The head ends inside an open coordinates element, so the points and then WriteKmlTrailer
    // must follow it, in that order, for the document to close.
    Put(file, out);
}

void WriteKmlTrailer(FILE* file)
{
    Put(file, "\r\n\t\t\t</coordinates>\r\n\t\t</LineString>\r\n\t</Placemark>\r\n</Document>\r\n</kml>\r\n");
}

void WriteKmlPoint(FILE* file, const GpsBlock* gps)
{
    // Points without a fix are left out of the track, while the GPRMC writer keeps them with
    // status V.
    if (gps == nullptr || gps->valid == 0) return;
    std::string out;
    AppendFixed(out, gps->longitude, 6);
    out += ',';
    AppendFixed(out, gps->latitude, 6);
    // Each tuple is longitude, latitude, altitude in KML's order, with altitude 0 and a space
    // between tuples.
    out += ",0 ";
    Put(file, out);
}

void WriteGprmcLine(FILE* file, const GpsBlock* gps, int64_t pts)
{
    if (gps == nullptr) return;
    const UtcTime time = ToUtc(pts);
    const SYSTEMTIME& t = time.calendar;
    std::string out = "$GPRMC";
    // Time of day in UTC from pts; the fraction of the second is dropped.
    AppendFormat(out, ",%02d%02d%02d", t.wHour, t.wMinute, t.wSecond);
    out += gps->valid != 0 ? ",A" : ",V";
    AppendCoordinate(out, gps->latitude, 'N', 'S');
    AppendCoordinate(out, gps->longitude, 'E', 'W');
    out += ',';
    AppendFixed(out, Knots(*gps), 1);
    out += ',';
    AppendInt(out, gps->course);
    // Date as ddmmyy, with the year modulo 100.
    AppendFormat(out, ",%02d%02d%02d", t.wDay, t.wMonth, t.wYear % 100);
    // Two empty fields, then the '*' that closes the part the checksum covers.
    out += ",,*";
    unsigned checksum = 0;
    // The checksum XORs each byte after '$' up to, but not including, the '*' that is now last in
    // out.
    for (size_t i = 1; i + 1 < out.size(); ++i) checksum ^= static_cast<unsigned char>(out[i]);
    // Two uppercase hex digits (0x4A prints as 4A), then CRLF.
    AppendFormat(out, "%02X\r\n", checksum);
    Put(file, out);
}

void WritePipeLine(FILE* file, const GpsBlock* gps, const GSensorBlock* gsensor, int64_t pts)
{
    std::string out;
    if (gps != nullptr) {
        // pts / 100000 truncates toward zero: pts 1234567890 prints 12345, tenths of a second when
        // pts is in microseconds, as ToUtc reads it.
        AppendInt(out, pts / 100000);
        out += '|';
        AppendInt(out, gps->valid);
        out += '|';
        AppendFixed(out, gps->longitude, 6);
        out += '|';
        AppendFixed(out, gps->latitude, 6);
        out += '|';
        // Course, the raw speed in hundredths and its unit code are printed unconverted, unlike in
        // GPRMC.
        AppendFormat(out, "%d|%d|%d|", gps->course, gps->speed, gps->speedUnit);
    } else {
        // Seven bare separators match the seven that a GPS block writes, so the G-sensor columns
        // stay in place.
        out += "|||||||";
    }
    if (gsensor != nullptr) {
        AppendFormat(out, "%d|%d|%d|%d|", gsensor->x, gsensor->y, gsensor->z, gsensor->scale);
    } else {
        // Four separators for the four G-sensor fields, so every line holds 11 '|' before its
        // CRLF.
        out += "||||";
    }
    out += "\r\n";
    Put(file, out);
}

void WriteSensorHead(FILE* file)
{
    // The column titles are padded to the widths WriteSensorLine uses.
    Put(file, "sensor   ,time       ,x    ,y    ,z    ,units\r\n");
}

void WriteSensorLine(FILE* file, const GSensorBlock* gsensor, int64_t pts)
{
    // A frame without a G-sensor block writes no line.
    if (gsensor == nullptr) return;
    const UtcTime time = ToUtc(pts);
    const SYSTEMTIME& t = time.calendar;
    std::string out = "$SENSOR";
    // hhmmss.mmm: for example, 13:05:09 and 42 ms give 130509.042.
    AppendFormat(out, ", %02d%02d%02d.%03d", t.wHour, t.wMinute, t.wSecond, time.milliseconds);
    // %-5d left-aligns each axis in five characters, padding with spaces and never cutting a
    // longer number.
    AppendFormat(out, "  ,%-5d,%-5d,%-5d,%d\r\n", gsensor->x, gsensor->y, gsensor->z, gsensor->scale);
    Put(file, out);
}
