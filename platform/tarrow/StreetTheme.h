#pragma once

// The street map: a theme of the library's own, written into Marble's user
// data folder, whose one texture is downloaded tile by tile from a web
// raster tile service by Marble's downloader and kept in Marble's tile
// cache beside the theme. User-interface thread.

#include <QString>

// Marble's address template for a tile address with {z}, {x} and {y} (and
// {key}, given the percent-encoded map service key): Marble names the level
// {zoomLevel}. Empty for an address that is not http(s) with a host.
QString MarbleTileTemplate(const QString& tileUrl, const QString& key);

// Writes the street theme for the address (rewritten only when it changed)
// and gives its Marble id, or nothing when the address does not serve or
// the folder cannot be written.
QString InstallStreetTheme(const QString& tileUrl, const QString& key);
