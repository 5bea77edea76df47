#pragma once

// One map of the map-window library (MAP_*, platform/tarrow) inside a host
// window: made, centred, loaded, a vehicle shown on it, freed. The map is
// freed only by FreeMap, never by the destructor. Every operation does
// nothing while no map exists (a failed InitMap leaves none).
//
// The picture report shows the vehicle's place with it; the main window's
// map of the playing vehicle (with its track and frame information) builds
// on the same object.
//
// Thread: the user-interface thread.

#include "WinWindow.h"

#include <QString>

#include <string>

class CGMap
{
public:
    CGMap() = default;
    virtual ~CGMap() = default;
    CGMap(const CGMap&) = delete;
    CGMap& operator=(const CGMap&) = delete;

    // The map types of "MapType.ini" ([MAP_n] VALUE for n below [CONFIG]
    // COUNT) as "a,b,c"; "0,1,3" when it names none.
    static std::string GetMapTypeList();

    // Makes the map of the type in the window `parent`, centred on the
    // position; for type 0 the parameters carry the map service key. True
    // when the map was made.
    bool InitMap(int type, HWND parent, const std::string& longitude, const std::string& latitude, int zoom);
    void FreeMap();
    bool HasMap() const { return m_map != 0; }
    int GetMapHandle() const { return m_map; }
    bool IsLoadComplete() const;
    // The map-type toolbar, offered when "MapType.ini" names more than one.
    int ShowToolbar();
    void SetCenter(const std::string& longitude, const std::string& latitude);
    // After the host window moved or changed size.
    void MoveWnd();
    // The vehicle at the position with its label and second text (either
    // may be empty) and a popup of them; selected on its first showing.
    void ShowVehicle(int id, const QString& name, const std::string& longitude, const std::string& latitude,
                     const QString& label, const QString& second, int direction);
    // The library's answer, or the map handle when no vehicle is shown.
    int DeleteVehicle(int id);
    // One "caption:value" line per given value (time, place, status).
    static QString MakePopupText(const QString* time, const QString* place, const QString* status);

private:
    int m_map = 0;      // 0: none
    int m_vehicle = -1; // the vehicle on the map; -1: none
};
