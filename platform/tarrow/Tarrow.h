#pragma once

// The map-window library (MAP_*): maps drawn from offline map data inside a
// window of the program, each showing vehicles (a marker turned to the
// vehicle's heading, a label and a popup text) and tracks (lines through the
// positions pushed). No network is used.
//
// Threads: the maps' windows live on the Qt application's thread, the
// user-interface thread; Marble loads and draws each map on a thread of its
// own, its drawing held to a small share of a core, so that the map takes
// little of a core the rest of the program keeps busy, yet comes. Every call may come from any thread and never
// waits for those threads or for the map (MAP_UnInitialize aside): it
// checks its arguments, answers at once, and the change reaches the map on
// the user-interface thread in call order (a map created by MAP_InitMapW
// appears there shortly after). A map needs a QApplication.
//
// Results: 0 for success, 1 for an unknown map, vehicle or track, a missing
// argument or a text that does not read, unless a call says otherwise.
// Handles of maps and tracks count from 1; 0 is never a handle.
//
// Positions are texts of decimal degrees ("113.9342805"; longitude -180 to
// 180, latitude -90 to 90) in the coordinates of the recorder's receiver:
// every map type draws on offline maps in those coordinates.

#include "WinTypes.h"
#include "WinWindow.h"

#define TARROW_API __attribute__((visibility("default")))

// A choice made in a map, reported to the program on the user-interface
// thread: kind MAP_MARKER_MAP_TYPE with the chosen map type as decimal text
// and the click's position in the map window. The text lives only during
// the call; user is the pointer given with the callback.
using MapMarkerCallbackW = void(__stdcall*)(int kind, const wchar_t* text, int x, int y, void* user);
inline constexpr int MAP_MARKER_MAP_TYPE = 1;

// The toolbar of MAP_ShowToolbar that offers the map types.
inline constexpr int MAP_TOOLBAR_MAP_TYPES = 8;

extern "C" {

// 0. Once per process, before the first map.
TARROW_API int __stdcall MAP_Initialize();
// Frees every map still open; 0. Once, after the last map. Called on the
// application's thread it also waits, up to 18 s, until the maps' own
// threads have ended (1 when one had not by then): Marble must not run on
// while the application ends, so on 1 the process ends without destroying
// the application.
TARROW_API int __stdcall MAP_UnInitialize();
// The program's end has begun: maps freed from now on (MAP_UnInitialize
// too) leave the offline data they finished loading to the process's end
// instead of freeing it, which on a busy core costs seconds of the end. A
// map still loading is freed as before. 0.
TARROW_API int __stdcall MAP_BeginEnd();
// The language file name of the program's texts ("english", "chinese"):
// the map's own texts (toolbar, scale) follow it; another name gives
// English. A null name is ignored. 0.
TARROW_API int __stdcall MAP_InitLangagueW(const wchar_t* language);

// Makes a map of the given type filling the window `parent` (an id of the
// window registry; the map follows the window's size), centred on the
// position at the zoom level (levels as on web maps: 16 shows streets; a
// level closer than 12, where the offline data ends, shows as 12; the user
// may zoom on by hand). `parameters`
// lists the map types to offer, comma-separated, and may carry
// "&keys=<map service key>"; both are kept with the map. `reserved1`,
// `style` and `reserved2` are taken as given (0, "default", 1). The handle
// is written to *map. 1 when there is no user interface, the window is
// unknown, the position does not read or map is null.
TARROW_API int __stdcall MAP_InitMapW(int type, HWND parent, int zoom, const wchar_t* longitude,
                                      const wchar_t* latitude, int reserved1, const wchar_t* style,
                                      int reserved2, const wchar_t* parameters, int* map);
// Frees the map with its vehicles and tracks.
TARROW_API int __stdcall MAP_FreeMap(int map);
// 0 once the map's data has loaded; 1 before (or for an unknown map).
TARROW_API int __stdcall MAP_IsLoadComplete(int map);
// Shows (show != 0) or hides a toolbar of the map; MAP_TOOLBAR_MAP_TYPES
// offers the map types given to MAP_InitMapW, one button each, the map's own
// type checked. Choosing another type reports it through the marker
// callback; the map itself keeps its type.
TARROW_API int __stdcall MAP_ShowToolbar(int map, int toolbar, int show);
// The callback for the map's reported choices (null: none).
TARROW_API int __stdcall MAP_SetMapMarkerCBW(int map, void* user, MapMarkerCallbackW callback);
// Centres the map on the position; the zoom level is applied when it
// differs from the level asked for before (so that asking again for the
// same level keeps a zoom the user chose). `reserved` is taken as given.
TARROW_API int __stdcall MAP_SetCenterW(int map, const wchar_t* longitude, const wchar_t* latitude, int zoom,
                                        int reserved);
// The map fills its window again (after the window moved or changed size).
TARROW_API int __stdcall MAP_MoveWnd(int map);

// Adds a vehicle (not shown until it has a position); 1 when the id is
// already on the map.
TARROW_API int __stdcall MAP_InsertVehicle(int map, int vehicle);
TARROW_API int __stdcall MAP_SetVehicleNameW(int map, int vehicle, const wchar_t* name);
// Moves the vehicle to the position, turned to `direction` (eight 45-degree
// sectors: 0 north, 2 east; other values count modulo 8), with `label`
// beside its name, `second` under it (null texts are empty) and `popup`
// (simple HTML) as the text of its popup. `reserved` is taken as given.
TARROW_API int __stdcall MAP_UpdateVehicleW(int map, int vehicle, const wchar_t* longitude,
                                            const wchar_t* latitude, int direction, int reserved,
                                            const wchar_t* label, const wchar_t* second,
                                            const wchar_t* popup);
// Selects the vehicle: its popup opens and the map follows it while it
// moves, until the user drags the map.
TARROW_API int __stdcall MAP_SelectVehicle(int map, int vehicle);
TARROW_API int __stdcall MAP_DeleteVehicle(int map, int vehicle);

// Adds a track to the map; its handle to *track.
TARROW_API int __stdcall MAP_TKInsertTrack(int map, int* track);
// Adds a position to the end of the track; shown from the next
// MAP_TKDrawPoint.
TARROW_API int __stdcall MAP_TKPushPointW(int track, const wchar_t* longitude, const wchar_t* latitude);
// Shows the positions pushed so far.
TARROW_API int __stdcall MAP_TKDrawPoint(int track);
TARROW_API int __stdcall MAP_TKDeleteTrack(int track);

// A position converted for the map coordinates of `mode`, and a position
// corrected for a map: every map here draws in the receiver's own
// coordinates, so both give the position back unchanged. 1 for a null out
// pointer or a position that is not finite.
TARROW_API int __stdcall MAP_ConvertGps(int from, double longitude, double latitude, int mode,
                                        double* outLongitude, double* outLatitude);
TARROW_API int __stdcall MAP_FixGps(double longitude, double latitude, double* outLongitude,
                                    double* outLatitude);
}
