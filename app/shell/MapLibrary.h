#pragma once

// The map-window library (libtarrow.so, MAP_*), loaded when the first map
// is made rather than with the program: it brings Marble and about half of
// the program's shared libraries, whose loading would otherwise hold back
// the first picture. Where it cannot be loaded there is no map, and the
// rest of the program works on.
//
// The library is looked for in the folder of the program's other libraries
// (that of the playback core). Once loaded it stays loaded: Marble keeps
// threads and Qt plug-ins of its own for the life of the process.
//
// Thread: the user-interface thread, as the maps.

#include "Tarrow.h"

#include <string>

class CMapLibrary
{
public:
    // The functions of the library the program uses.
    struct Functions
    {
        decltype(&MAP_Initialize) Initialize;
        decltype(&MAP_UnInitialize) UnInitialize;
        decltype(&MAP_BeginEnd) BeginEnd;
        decltype(&MAP_InitLangagueW) InitLangagueW;
        decltype(&MAP_InitMapW) InitMapW;
        decltype(&MAP_FreeMap) FreeMap;
        decltype(&MAP_IsLoadComplete) IsLoadComplete;
        decltype(&MAP_ShowToolbar) ShowToolbar;
        decltype(&MAP_SetMapMarkerCBW) SetMapMarkerCBW;
        decltype(&MAP_SetCenterW) SetCenterW;
        decltype(&MAP_MoveWnd) MoveWnd;
        decltype(&MAP_InsertVehicle) InsertVehicle;
        decltype(&MAP_SetVehicleNameW) SetVehicleNameW;
        decltype(&MAP_UpdateVehicleW) UpdateVehicleW;
        decltype(&MAP_SelectVehicle) SelectVehicle;
        decltype(&MAP_DeleteVehicle) DeleteVehicle;
        decltype(&MAP_TKInsertTrack) TKInsertTrack;
        decltype(&MAP_TKPushPointW) TKPushPointW;
        decltype(&MAP_TKDrawPoint) TKDrawPoint;
        decltype(&MAP_TKDeleteTrack) TKDeleteTrack;
        decltype(&MAP_ConvertGps) ConvertGps;
        decltype(&MAP_FixGps) FixGps;
    };

    static CMapLibrary& GetInstance();

    // Loads and starts the library on the first call (with the language
    // given before); later calls give the first call's answer. Null when it
    // cannot be loaded or lacks a function (the reason is logged).
    const Functions* Load();
    // The functions once loaded; null before or when loading failed.
    const Functions* Loaded() const { return m_loaded ? &m_functions : nullptr; }
    // The library file; by default libtarrow.so beside the playback core.
    // Takes effect before the first Load only.
    void SetFile(const std::string& path) { m_file = path; }
    // The language file name of the program's texts, for the map's texts:
    // handed to the library now when it is loaded, else when it loads.
    void SetLanguage(const std::string& language);
    // The program's end has begun (before its windows go): the maps then
    // freed leave their loaded data to the process's end.
    void BeginEnd();
    // Frees every map still open (when the library was loaded). False when
    // the maps' threads did not end in time.
    bool End();

private:
    CMapLibrary() = default;
    bool Open();

    std::string m_file;
    std::string m_language;
    bool m_tried = false;
    bool m_loaded = false;
    Functions m_functions{};
};
