/*
 * Implements the MAP_* interface over the process's map book. Each call checks its arguments,
 * turns wide texts into QString, and then either answers from the book or hands the book a
 * function on CMapView for the map's view. Guarded wraps every call that reaches the book, so an
 * exception becomes 1. Track calls pass a factory that takes the track's handle, so the book
 * chooses the handle before the view function is built. MAP_UnInitialize sets the order of the
 * end: loaded data left, maps freed, and only on the application's thread a drain, a wait for the
 * map threads and the tile gateway's stop.
 */
#include "MapBook.h"
#include "MapRules.h"
#include "StreetTheme.h"
#include "Tarrow.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
// How long the library's end waits for the map threads: they end within a
// second on an idle machine, but freeing a loaded map's data on a starved
// core has taken 13 s. The wait starts after the window and playback have
// ended and must leave the end watchdog's 30 s room for the settings.
constexpr int kEndWaitMs = 18000;

CMapBook& Book()
{
    return CMapBook::Instance();
}

// Turns the book's true or false into the interface's 0 or 1.
int Answer(bool done)
{
    return done ? kOk : kFailed;
}

// A null pointer becomes an empty QString, so optional texts such as label, second or popup read
// as empty instead of failing the call.
QString Text(const wchar_t* text)
{
    return text != nullptr ? QString::fromWCharArray(text) : QString();
}

struct Position
{
    double longitude;
    double latitude;
};

// Both texts must be present and each must parse within its bound, 180 for longitude and 90 for
// latitude; for example "113.9342805" with "22.5" gives {113.9342805, 22.5}, and a null latitude
// gives nothing.
std::optional<Position> ReadPosition(const wchar_t* longitude, const wchar_t* latitude)
{
    if (longitude == nullptr || latitude == nullptr) return std::nullopt;
    const std::optional<double> x = ParseDegrees(Text(longitude), 180);
    const std::optional<double> y = ParseDegrees(Text(latitude), 90);
    if (!x || !y) return std::nullopt;
    return Position{*x, *y};
}

// Runs a call; nothing thrown crosses the interface.
template <typename Call> int Guarded(Call call)
{
    // Any exception of any type becomes 1; otherwise the call's own result passes through
    // unchanged.
    try {
        return call();
    } catch (...) {
        return kFailed;
    }
}

} // namespace

int __stdcall MAP_Initialize()
{
    // No state is prepared here; every other call reaches the book through Book().
    return kOk;
}

int __stdcall MAP_UnInitialize()
{
    return Guarded([] {
        // Set before the maps are freed, so those freed next leave their loaded data to the
        // process's end, as after MAP_BeginEnd.
        CMapRenderer::LeaveLoadedDataAtEnd();
        Book().FreeAll();
        // On the application's thread the maps go now, and the end waits
        // for their threads (low priority, so on a busy machine a while).
        const QCoreApplication* app = QCoreApplication::instance();
        // With no application, or off its thread, the call answers 0 at once without waiting, as
        // every other thread is promised.
        if (app == nullptr || QThread::currentThread() != app->thread()) return kOk;
        // The gateway stops only after the map threads have ended, since a map may fetch tiles
        // through it until then.
        Book().Drain();
        // Waits up to kEndWaitMs, 18 s; on a timeout the answer is 1 and the gateway is left
        // running.
        if (!CMapRenderer::WaitForEnds(kEndWaitMs)) return kFailed;
        EndStreetGateway();
        return kOk;
    });
}

int __stdcall MAP_BeginEnd()
{
    // Only marks the end: no map is freed here, and maps freed before are not touched.
    CMapRenderer::LeaveLoadedDataAtEnd();
    return kOk;
}

int __stdcall MAP_InitLangagueW(const wchar_t* language)
{
    return Guarded([language] {
        // A null language is ignored and the call still answers 0.
        if (language != nullptr) Book().SetLanguage(Text(language));
        return kOk;
    });
}

int __stdcall MAP_InitMapW(int type, HWND parent, int zoom, const wchar_t* longitude, const wchar_t* latitude,
                           int, const wchar_t*, int, const wchar_t* parameters, int* map)
{
    // The lambda copies the raw pointers, but Guarded runs it before this call returns, so the
    // caller's texts need to live only during the call.
    return Guarded([=] {
        const std::optional<Position> centre = ReadPosition(longitude, latitude);
        // Every check comes before any change, so a failed call creates no map; the reserved
        // arguments and the style are never read.
        if (map == nullptr || !centre || !IsWindow(parent) || !CMapBook::HasUserInterface()) return kFailed;
        MapCreation creation;
        creation.type = type;
        creation.parent = parent;
        creation.zoom = zoom;
        creation.longitude = centre->longitude;
        creation.latitude = centre->latitude;
        // The parameter text is parsed on the caller's thread into the offered types and the
        // service key that stay with the map.
        creation.parameters = ParseMapParameters(Text(parameters));
        *map = Book().CreateMap(creation);
        return kOk;
    });
}

int __stdcall MAP_FreeMap(int map)
{
    return Guarded([map] { return Answer(Book().FreeMap(map)); });
}

int __stdcall MAP_IsLoadComplete(int map)
{
    // Answers 1 both for an unknown map and for a map still loading; a caller cannot tell these
    // apart.
    return Guarded([map] { return Answer(Book().IsLoaded(map)); });
}

int __stdcall MAP_ShowToolbar(int map, int toolbar, int show)
{
    return Guarded([=] {
        // Only the map-types toolbar is known; any other id fails without touching the map.
        if (toolbar != MAP_TOOLBAR_MAP_TYPES) return kFailed;
        return Answer(Book().Post(map, [show](CMapView& view) { view.ShowTypeToolbar(show != 0); }));
    });
}

int __stdcall MAP_SetMapMarkerCBW(int map, void* user, MapMarkerCallbackW callback)
{
    return Guarded([=] { return Answer(Book().SetMarkerCallback(map, user, callback)); });
}

int __stdcall MAP_SetCenterW(int map, const wchar_t* longitude, const wchar_t* latitude, int zoom, int)
{
    return Guarded([=] {
        // The parsed position is captured by value in the posted function, so it outlives this
        // call.
        const std::optional<Position> at = ReadPosition(longitude, latitude);
        if (!at) return kFailed;
        return Answer(Book().Post(
            map, [at = *at, zoom](CMapView& view) { view.SetCentre(at.longitude, at.latitude, zoom); }));
    });
}

int __stdcall MAP_MoveWnd(int map)
{
    return Guarded([map] { return Answer(Book().Post(map, [](CMapView& view) { view.FillParent(); })); });
}

int __stdcall MAP_InsertVehicle(int map, int vehicle)
{
    return Guarded([=] {
        // A book call of its own instead of Post, so the book can answer for the vehicle id as
        // well as for the map.
        return Answer(Book().PostInsertVehicle(map, vehicle,
                                               [vehicle](CMapView& view) { view.InsertVehicle(vehicle); }));
    });
}

int __stdcall MAP_SetVehicleNameW(int map, int vehicle, const wchar_t* name)
{
    return Guarded([=] {
        // The name is copied into a QString now, because the caller's pointer need not live until
        // the view function runs.
        return Answer(Book().PostToVehicle(map, vehicle, [vehicle, name = Text(name)](CMapView& view) {
            view.SetVehicleName(vehicle, name);
        }));
    });
}

int __stdcall MAP_UpdateVehicleW(int map, int vehicle, const wchar_t* longitude, const wchar_t* latitude,
                                 int direction, int, const wchar_t* label, const wchar_t* second,
                                 const wchar_t* popup)
{
    return Guarded([=] {
        // All three texts are copied on the caller's thread for the same reason; the direction
        // goes on as given.
        const std::optional<Position> at = ReadPosition(longitude, latitude);
        if (!at) return kFailed;
        return Answer(Book().PostToVehicle(map, vehicle,
                                           [vehicle, at = *at, direction, label = Text(label),
                                            second = Text(second), popup = Text(popup)](CMapView& view) {
                                               view.UpdateVehicle(vehicle, at.longitude, at.latitude,
                                                                  direction, label, second, popup);
                                           }));
    });
}

int __stdcall MAP_SelectVehicle(int map, int vehicle)
{
    return Guarded([=] {
        return Answer(
            Book().PostToVehicle(map, vehicle, [vehicle](CMapView& view) { view.SelectVehicle(vehicle); }));
    });
}

int __stdcall MAP_DeleteVehicle(int map, int vehicle)
{
    return Guarded([=] {
        return Answer(Book().PostDeleteVehicle(map, vehicle,
                                               [vehicle](CMapView& view) { view.DeleteVehicle(vehicle); }));
    });
}

int __stdcall MAP_TKInsertTrack(int map, int* track)
{
    return Guarded([=] {
        if (track == nullptr) return kFailed;
        // The book receives a factory: it chooses the track's handle first and then builds the
        // view function with it. A result of 0, never a handle, means the track was not made.
        const int handle = Book().CreateTrack(
            map, [](int created) { return [created](CMapView& view) { view.InsertTrack(created); }; });
        if (handle == 0) return kFailed;
        *track = handle;
        return kOk;
    });
}

int __stdcall MAP_TKPushPointW(int track, const wchar_t* longitude, const wchar_t* latitude)
{
    return Guarded([=] {
        const std::optional<Position> at = ReadPosition(longitude, latitude);
        if (!at) return kFailed;
        // A track is named by its handle alone; the factory receives that handle to build the view
        // function.
        return Answer(Book().PostToTrack(track, [at = *at](int handle) {
            return [handle, at](CMapView& view) { view.PushTrackPoint(handle, at.longitude, at.latitude); };
        }));
    });
}

int __stdcall MAP_TKDrawPoint(int track)
{
    return Guarded([track] {
        return Answer(Book().PostToTrack(
            track, [](int handle) { return [handle](CMapView& view) { view.DrawTrack(handle); }; }));
    });
}

int __stdcall MAP_TKDeleteTrack(int track)
{
    return Guarded([track] {
        return Answer(Book().DeleteTrack(
            track, [](int handle) { return [handle](CMapView& view) { view.DeleteTrack(handle); }; }));
    });
}

int __stdcall MAP_ConvertGps(int, double longitude, double latitude, int, double* outLongitude,
                             double* outLatitude)
{
    // The source system and the mode are ignored, because every map draws in the receiver's
    // coordinates, so the conversion gives the position back.
    return MAP_FixGps(longitude, latitude, outLongitude, outLatitude);
}

int __stdcall MAP_FixGps(double longitude, double latitude, double* outLongitude, double* outLatitude)
{
    // Only non-finite values and null out pointers are refused; finite values outside ±180 and ±90
    // pass unchanged.
    if (outLongitude == nullptr || outLatitude == nullptr || !std::isfinite(longitude) ||
        !std::isfinite(latitude))
        return kFailed;
    *outLongitude = longitude;
    *outLatitude = latitude;
    return kOk;
}
