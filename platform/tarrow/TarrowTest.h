#pragma once

// What tests and tools see of a map beyond the interface: its window and
// what it shows. User-interface thread only; a map's window exists once
// the queued calls have been delivered there.

#include "Tarrow.h"

#include <array>
#include <string>
#include <vector>

class QPointF;
class QWidget;

struct TarrowMapView
{
    int type = 0;
    std::vector<int> offeredTypes; // from the parameter text
    std::string serviceKey;        // likewise
    std::string theme;             // Marble's theme id
    double centreLongitude = 0;
    double centreLatitude = 0;
    int zoomLevel = 0;
    bool following = false;
    bool toolbarShown = false;
    std::vector<std::string> toolbarCaptions; // of the type buttons the map's width holds
    std::string popup;  // the open popup's text, empty when closed
    std::string notice; // the shown network notice, empty when none
    // Left, top, right and bottom in the map's window: where the popup was
    // drawn last and where the notice stands (zeros when none).
    std::array<int, 4> popupBox{};
    std::array<int, 4> noticeBox{};
};

// The map's window, or null before it is made or after it is freed.
TARROW_API QWidget* TarrowMapWidget(int map);
// False when the map has no window.
TARROW_API bool TarrowReadMap(int map, TarrowMapView* view);
// How many of Marble's models the maps freed at the program's end left
// loaded (MAP_BeginEnd).
TARROW_API int TarrowModelsLeftAtEnd();
// Where the position is drawn in the map's window; false when it is not in
// view or the map has no window.
TARROW_API bool TarrowScreenPoint(int map, double longitude, double latitude, QPointF* point);
