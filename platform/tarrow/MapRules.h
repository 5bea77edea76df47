#pragma once

// The pure rules of the map window: which offline theme draws a map type,
// the names of the map types in the map's language, zoom levels, and how
// the interface's texts read. Any thread.

#include <QString>

#include <optional>
#include <vector>

// What a map type draws on: type 0 the street map of a web tile service
// (StreetTheme.h), type 1 the offline atlas with shaded relief, type 2 the
// offline political map, every other type the plain offline atlas; all
// offline themes come with Marble's data.
enum class MapTheme
{
    Streets,
    Plain,
    Relief,
    Political
};

MapTheme ThemeForType(int type);
// Marble's id of an offline theme ("earth/plain/plain.dgml"); the plain
// atlas's for the street map, which stands in for it when it cannot serve.
QString ThemeId(MapTheme theme);

// The map's language from the name of the program's language file:
// "chinese" gives "zh_CN", anything else "en".
QString LocaleForLanguage(const QString& languageFileName);
// The name of a map type on its toolbar button, in the locale's language;
// the type number follows in brackets when another of the shown types
// draws on the same theme.
QString TypeCaption(int type, const std::vector<int>& shownTypes, const QString& locale);

// Zoom levels count as on web maps (each level halves the scale; level 16
// shows streets). On the offline themes a level the program asks for is
// held at most at kDetailZoomLevel, the closest at which the offline data
// still fills the map with places and rivers; by hand the user may zoom on
// to kMaxZoomLevel, where only the track and the vehicles have detail. The
// street map shows every level.
inline constexpr int kMinZoomLevel = 2;
inline constexpr int kDetailZoomLevel = 12;
inline constexpr int kMaxZoomLevel = 16;
// Marble's radius in pixels for a zoom level (held between kMinZoomLevel
// and kMaxZoomLevel), at which the equator is 256 * 2^level pixels long.
int RadiusForZoomLevel(int level);

// A decimal degree text ("113.9342805", blanks around allowed, no locale)
// within -limit..limit; nothing for anything else.
std::optional<double> ParseDegrees(const QString& text, double limit);

// The parameter text of a new map: the comma-separated map types offered
// (each once, the first kMaxOfferedTypes of them: the map's toolbar shows
// a button each), then optional "&name=value" parts: "keys" the map service key, "tiles"
// the street map's tile address and "notice" the text that says street
// detail needs a network (both percent-encoded). Numbers that do not read
// are left out.
inline constexpr size_t kMaxOfferedTypes = 8;
struct MapParameters
{
    std::vector<int> types;
    QString serviceKey;
    QString tileUrl;
    QString networkNotice;
};
MapParameters ParseMapParameters(const QString& text);
