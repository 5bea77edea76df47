#pragma once

// The library's maps. Any thread may ask for a change: the book checks it
// against what it knows (maps, their vehicles and tracks), answers at once
// and queues the change as a command for the map's window, which runs on
// the user-interface thread when the queue is next drained; a drain is
// posted to that thread for every batch and is never waited for. The
// windows themselves (CMapView) are made, changed and freed only there.

#include "MapView.h"
#include "Tarrow.h"

#include <QPointer>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QTranslator;

class CMapBook
{
public:
    using Command = std::function<void(CMapView&)>;

    static CMapBook& Instance();

    // Any thread. False when there is no user interface to show a map in.
    static bool HasUserInterface();

    // A new map's handle; its window is made at the next drain.
    int CreateMap(const MapCreation& creation);
    bool FreeMap(int map);
    void FreeAll();
    bool IsLoaded(int map) const;
    bool SetMarkerCallback(int map, void* user, MapMarkerCallbackW callback);
    // The language file name of the program's texts.
    void SetLanguage(const QString& languageFileName);

    // Queues the command for the map; false for an unknown map.
    bool Post(int map, Command command);
    // Vehicles: Insert is false when the id is on the map, the others when
    // it is not.
    bool PostInsertVehicle(int map, int vehicle, Command command);
    bool PostToVehicle(int map, int vehicle, Command command);
    bool PostDeleteVehicle(int map, int vehicle, Command command);
    // Tracks: a new track's handle (0 for an unknown map); the map of a
    // track; deleting forgets it.
    int CreateTrack(int map, const std::function<Command(int track)>& insert);
    bool PostToTrack(int track, const std::function<Command(int track)>& command);
    bool DeleteTrack(int track, const std::function<Command(int track)>& remove);

    // User-interface thread: runs what was queued. The window of a map, or
    // null (not made yet, freed, or its parent window went).
    void Drain();
    CMapView* View(int map) const;

private:
    struct MapEntry
    {
        MapCreation creation;
        std::set<int> vehicles;
        std::vector<Command> pending;
        bool viewMade = false;
        bool loaded = false;
        MapMarkerCallbackW callback = nullptr;
        void* user = nullptr;
    };

    CMapBook() = default;
    // Queues the command when the map is known and accept(entry) agrees;
    // accept runs with m_lock held.
    bool Change(int map, const std::function<bool(MapEntry&)>& accept, Command command);
    // Queues command(track) for the track's map, forgetting the track when
    // asked; false for an unknown track.
    bool QueueForTrack(int track, const std::function<Command(int track)>& command, bool forget);
    // With m_lock held: true when the caller must post a drain (outside the
    // lock, through PostDrain).
    bool NeedsDrain();
    static void PostDrain();
    void SetLoaded(int map);
    void ChooseType(int map, int type, QPoint at);
    void InstallTranslator(const QString& locale);

    mutable std::mutex m_lock;
    std::map<int, MapEntry> m_maps;          // guarded by m_lock
    std::map<int, int> m_trackMaps;          // guarded by m_lock: track -> map
    std::vector<int> m_freed;                // guarded by m_lock: maps whose windows must go
    int m_nextHandle = 1;                    // guarded by m_lock
    QString m_locale = QStringLiteral("en"); // guarded by m_lock
    bool m_drainPosted = false;              // guarded by m_lock

    // User-interface thread only.
    std::map<int, QPointer<CMapView>> m_views;
    QPointer<QTranslator> m_translator;
    QString m_translatorLocale;
};
