#pragma once

// One map of the map-window library (MAP_*, platform/tarrow) inside a host
// window: made, centred, loaded, a vehicle shown on it, freed. The map is
// freed only by FreeMap, never by the destructor. Every operation does
// nothing while no map exists (a failed InitMap leaves none).
//
// The picture report shows the vehicle's place with it (ShowVehicle); the
// main window shows the playing vehicle with its track and a popup of its
// frame information (UpdateVehicle).
//
// Thread: the user-interface thread.

#include "AVFileContract.h"
#include "Tarrow.h"
#include "WinTypes.h"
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
    // What the popup of a vehicle shown without a track tells (MakePopupText);
    // an empty field is left out.
    struct PopupFields
    {
        QString time;
        QString place;
        QString status;
    };
    // The vehicle at the position with its label (may be empty) and a
    // popup of the fields; selected on its first showing.
    void ShowVehicle(int id, const QString& name, const std::string& longitude, const std::string& latitude,
                     const QString& label, const PopupFields& popup, int direction);
    // The playing vehicle at the position: inserted and named on first use
    // (then selected, so the map follows it), the position added to the
    // open track, the speed text as its label and a popup of the frame
    // information (MakeVehiclePopup).
    void UpdateVehicle(int id, const QString& name, const std::string& longitude, const std::string& latitude,
                       const QString& speedText, int direction, const _tagStatusInfo& status, const SYSTEMTIME& time,
                       const QString& driver);
    // The library's answer, or the map handle when no vehicle is shown.
    int DeleteVehicle(int id);
    // The track the vehicle's positions are added to; one at a time.
    void InsertTrack();
    void DeleteTrack();
    void ClearTrack() { DeleteTrack(); }
    bool HasTrack() const { return m_track != -1; }
    // Clicks on the map's toolbar reach the callback with this object as
    // its user pointer.
    void SetMarkerCallback(MapMarkerCallbackW callback);
    // A map type chosen on the map's toolbar (its number as text). Another
    // type than [MAP] TYPE is stored with the current track and correction
    // settings, the user is told that the program starts again (text
    // 10606) and the restart is asked for: the caller then closes the main
    // window. False, with nothing done, for the current type.
    static bool ChangeMapType(const wchar_t* text);
    // One "caption:value" line per given value (time, place, status).
    static QString MakePopupText(const QString* time, const QString* place, const QString* status);
    // The playing vehicle's popup: time, speed, driver (when given),
    // position and status (when any) as "caption:value" lines, each value
    // escaped, then "&nbsp;".
    static QString MakeVehiclePopup(const SYSTEMTIME& time, const QString& speedText, const QString& driver,
                                    const std::string& longitude, const std::string& latitude,
                                    const _tagStatusInfo& status);
    // The status block in words ("ACC on,Brake"), empty for none.
    static QString StatusText(const _tagStatusInfo& status);

private:
    // Inserts and names the vehicle when none is shown; true when it did.
    bool InsertVehicleOnce(int id, const QString& name);

    int m_map = 0;      // 0: none
    int m_track = -1;   // the open track; -1: none
    int m_vehicle = -1; // the vehicle on the map; -1: none
};
