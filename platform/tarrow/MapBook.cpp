/*
 * Keeps every map's state under one mutex so that any thread can record a change, while the
 * windows are touched only by Drain on the application's thread. Each change checks the entry,
 * queues a command and, if it is the first change since the last drain, posts one Drain after the
 * lock is released. Drain takes the freed handles, the maps still without a window, the pending
 * commands and the locale under the lock. It then works outside the lock: it swaps the translator,
 * deletes the freed windows, makes the new ones and runs the commands.
 */
#include "MapBook.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTranslator>

#include <utility>

CMapBook& CMapBook::Instance()
{
    static CMapBook book;
    return book;
}

bool CMapBook::HasUserInterface()
{
    // qobject_cast gives null when the instance is only a QCoreApplication, which has no widgets
    // to hold a map.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool CMapBook::NeedsDrain()
{
    // Without an application nothing could drain; a later call posts.
    if (QCoreApplication::instance() == nullptr) return false;
    // std::exchange returns the old flag, so only the first change after Drain cleared it asks for
    // a post; later changes ride on that drain.
    return !std::exchange(m_drainPosted, true);
}

void CMapBook::PostDrain()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With a queued connection Drain runs later from the application's event loop, even when the
    // caller is already on that thread.
    if (app != nullptr)
        QMetaObject::invokeMethod(
            app, [] { Instance().Drain(); }, Qt::QueuedConnection);
}

int CMapBook::CreateMap(const MapCreation& creation)
{
    int handle = 0;
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // Maps and tracks draw from one counter starting at 1, so a number is never both, and 0
        // stays free as CreateTrack's failure value.
        handle = m_nextHandle++;
        m_maps[handle].creation = creation;
        post = NeedsDrain();
    }
    if (post) PostDrain();
    return handle;
}

bool CMapBook::FreeMap(int map)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        // An unknown or already freed map gives false; the entry's pending commands are dropped
        // with it.
        if (m_maps.erase(map) == 0) return false;
        // The map's tracks are forgotten too, which keeps QueueForTrack's m_maps.at from meeting a
        // missing map.
        std::erase_if(m_trackMaps, [map](const auto& entry) { return entry.second == map; });
        // If the map was freed before any drain made its window, Drain finds no view for it and
        // skips it.
        m_freed.push_back(map);
        post = NeedsDrain();
    }
    if (post) PostDrain();
    return true;
}

void CMapBook::FreeAll()
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        for (const auto& entry : m_maps)
            m_freed.push_back(entry.first);
        m_maps.clear();
        m_trackMaps.clear();
        // The map's texts go back to English with the translator.
        m_locale = QStringLiteral("en");
        post = NeedsDrain();
    }
    if (post) PostDrain();
}

bool CMapBook::IsLoaded(int map) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_maps.find(map);
    return it != m_maps.end() && it->second.loaded;
}

void CMapBook::SetLoaded(int map)
{
    std::lock_guard guard(m_lock);
    const auto it = m_maps.find(map);
    if (it != m_maps.end()) it->second.loaded = true;
}

bool CMapBook::SetMarkerCallback(int map, void* user, MapMarkerCallbackW callback)
{
    std::lock_guard guard(m_lock);
    const auto it = m_maps.find(map);
    if (it == m_maps.end()) return false;
    it->second.callback = callback;
    it->second.user = user;
    return true;
}

void CMapBook::SetLanguage(const QString& languageFileName)
{
    const QString locale = LocaleForLanguage(languageFileName);
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        m_locale = locale;
        // Existing windows get a command; windows made later receive the locale directly when
        // Drain constructs them.
        for (auto& entry : m_maps)
            entry.second.pending.push_back([locale](CMapView& view) { view.SetLocale(locale); });
        // The translator changes at the drain, also without maps.
        post = NeedsDrain();
    }
    if (post) PostDrain();
}

bool CMapBook::Change(int map, const std::function<bool(MapEntry&)>& accept, Command command)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_maps.find(map);
        // Accept may change the entry, such as its vehicle set, and nothing is queued when it
        // refuses.
        if (it == m_maps.end() || !accept(it->second)) return false;
        it->second.pending.push_back(std::move(command));
        post = NeedsDrain();
    }
    if (post) PostDrain();
    return true;
}

bool CMapBook::Post(int map, Command command)
{
    return Change(
        map, [](MapEntry&) { return true; }, std::move(command));
}

bool CMapBook::PostInsertVehicle(int map, int vehicle, Command command)
{
    return Change(
        map, [vehicle](MapEntry& entry) { return entry.vehicles.insert(vehicle).second; },
        std::move(command));
}

bool CMapBook::PostToVehicle(int map, int vehicle, Command command)
{
    return Change(
        map, [vehicle](MapEntry& entry) { return entry.vehicles.count(vehicle) != 0; }, std::move(command));
}

bool CMapBook::PostDeleteVehicle(int map, int vehicle, Command command)
{
    return Change(
        map, [vehicle](MapEntry& entry) { return entry.vehicles.erase(vehicle) != 0; }, std::move(command));
}

int CMapBook::CreateTrack(int map, const std::function<Command(int track)>& insert)
{
    bool post = false;
    int track = 0;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_maps.find(map);
        if (it == m_maps.end()) return 0;
        track = m_nextHandle++;
        m_trackMaps[track] = map;
        // Insert runs with the non-recursive m_lock held, so it must not call back into the book.
        it->second.pending.push_back(insert(track));
        post = NeedsDrain();
    }
    if (post) PostDrain();
    return track;
}

bool CMapBook::PostToTrack(int track, const std::function<Command(int track)>& command)
{
    return QueueForTrack(track, command, false);
}

bool CMapBook::DeleteTrack(int track, const std::function<Command(int track)>& remove)
{
    return QueueForTrack(track, remove, true);
}

bool CMapBook::QueueForTrack(int track, const std::function<Command(int track)>& command, bool forget)
{
    bool post = false;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_trackMaps.find(track);
        if (it == m_trackMaps.end()) return false;
        m_maps.at(it->second).pending.push_back(command(track));
        // The track is forgotten only after its removal command is queued, so DeleteTrack still
        // reaches the map.
        if (forget) m_trackMaps.erase(it);
        post = NeedsDrain();
    }
    if (post) PostDrain();
    return true;
}

void CMapBook::Drain()
{
    std::vector<int> freed;
    std::vector<std::pair<int, MapCreation>> made;
    std::vector<std::pair<int, std::vector<Command>>> work;
    QString locale;
    {
        std::lock_guard guard(m_lock);
        // Cleared first, under the lock, so a change made while this drain runs posts another
        // drain.
        m_drainPosted = false;
        freed.swap(m_freed);
        for (auto& [handle, entry] : m_maps) {
            if (!entry.viewMade) {
                // Marked even if the parent window has gone, so each map gets at most one attempt
                // at a window.
                entry.viewMade = true;
                made.emplace_back(handle, entry.creation);
            }
            if (!entry.pending.empty()) work.emplace_back(handle, std::exchange(entry.pending, {}));
        }
        locale = m_locale;
    }
    InstallTranslator(locale);
    for (const int map : freed) {
        const auto it = m_views.find(map);
        if (it == m_views.end()) continue;
        // Never waits: the map thread frees Marble's side once it may.
        delete it->second.data();
        m_views.erase(it);
    }
    for (const auto& [map, creation] : made) {
        // A window that went before its map was made leaves the map without one.
        auto* parent = static_cast<QWidget*>(GetWindowNative(creation.parent));
        if (parent == nullptr) continue;
        CMapView::Notices notices;
        notices.loaded = [map] { Instance().SetLoaded(map); };
        notices.typeChosen = [map](int type, QPoint at) { Instance().ChooseType(map, type, at); };
        // A QPointer becomes null if the window is destroyed elsewhere, for example with its
        // parent, and View then returns null.
        m_views[map] = new CMapView(parent, creation, locale, std::move(notices));
    }
    for (auto& [map, commands] : work) {
        CMapView* view = View(map);
        // Commands for a map without a window are dropped.
        if (view == nullptr) continue;
        for (const Command& command : commands)
            command(*view);
    }
}

CMapView* CMapBook::View(int map) const
{
    const auto it = m_views.find(map);
    return it != m_views.end() ? it->second.data() : nullptr;
}

void CMapBook::ChooseType(int map, int type, QPoint at)
{
    MapMarkerCallbackW callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard guard(m_lock);
        const auto it = m_maps.find(map);
        // The callback and user are copied under the lock and called outside it, so the callback
        // may call back into the book.
        if (it == m_maps.end()) return;
        callback = it->second.callback;
        user = it->second.user;
    }
    if (callback == nullptr) return;
    // The type goes out as decimal text, e.g. 3 becomes L"3".
    const std::wstring text = std::to_wstring(type);
    callback(MAP_MARKER_MAP_TYPE, text.c_str(), at.x(), at.y(), user);
}

void CMapBook::InstallTranslator(const QString& locale)
{
    // m_translatorLocale starts empty, so the first drain always installs one, even for "en".
    if (locale == m_translatorLocale) return;
    m_translatorLocale = locale;
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator.data();
    }
    // Marble's own texts in the map's language, where its data has them.
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                               QStringLiteral("locale/%1/LC_MESSAGES/marble_qt.qm").arg(locale));
    // With no catalogue the old translator is already gone, leaving Marble's texts untranslated.
    if (file.isEmpty()) return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file) && QCoreApplication::installTranslator(translator)) {
        m_translator = translator;
    } else {
        delete translator;
    }
}
