#pragma once

// The street map: a theme of the library's own, written into Marble's user
// data folder, whose one texture is downloaded tile by tile by Marble's
// downloader through the process's tile gateway (TileGateway.h), which
// fetches each tile from a web raster tile service, and kept in Marble's
// tile cache beside the theme. User-interface thread.

#include <QString>

// The service's address as a template for a tile with {z}, {x} and {y}
// (and {key}, given the percent-encoded map service key), in Marble's form
// that names the level {zoomLevel}. Empty for an address that is not
// http(s) with a host.
QString MarbleTileTemplate(const QString& tileUrl, const QString& key);

// Starts the gateway to the service of the address when it is not yet
// running, writes the street theme for it (the tiles cached from another
// service are cleared) and gives its Marble id; nothing when the address
// does not serve, no loopback port opens or the folder cannot be written.
QString InstallStreetTheme(const QString& tileUrl, const QString& key);

// The library's end, once the maps that fetched through it are gone: the
// gateway's thread stops. Left to the application's end, it would still
// take a connection that comes late while the process's statics go.
void EndStreetGateway();
