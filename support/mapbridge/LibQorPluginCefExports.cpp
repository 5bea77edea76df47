/*
 * Exports the map bridge. Each forwarder looks up the current entity's function table and calls
 * the host through Forward. The current entity is g_never until Initialize loads a host and
 * switches to g_loaded. UnInitialize sets it to null, which leaves only the empty table.
 */
#include "HostLocation.h"
#include "LibQorPluginCef.h"
#include "PluginCefEntity.h"

#include <memory>
#include <utility>

namespace {

// Used from the caller's one thread (no locks, as the interface says).
// The entity that never loads anything: current from library load until a
// host is loaded.
CPluginCefEntity g_never;
// Made by the first LIBQORPLUGINCEF_Initialize that finds the registry
// entry; kept (unloaded) after LIBQORPLUGINCEF_UnInitialize and reused.
std::unique_ptr<CPluginCefEntity> g_loaded;
// What the exports work through; null after LIBQORPLUGINCEF_UnInitialize.
CPluginCefEntity* g_current = &g_never;
// The host's CEF_Initialize answer while it stays loaded.
int g_initializeResult = -1;

const CefHostFunctions& Host()
{
    // Table used while g_current is null, so each forwarder answers its missing value after
    // UnInitialize.
    static const CefHostFunctions none;
    return g_current != nullptr ? g_current->Functions() : none;
}

// The host's answer, or `missing` when it lacks the function; nothing
// thrown crosses the interface.
template <typename Fn, typename... Args> int Forward(Fn function, int missing, Args&&... args)
{
    // An absent function gets the missing value, and so does any exception the host throws.
    if (function == nullptr) return missing;
    try {
        return function(std::forward<Args>(args)...);
    } catch (...) {
        return missing;
    }
}

} // namespace

int __stdcall LIBQORPLUGINCEF_Initialize()
{
    try {
        // A second call while the host is loaded answers the stored first result without loading
        // again.
        if (g_current != nullptr && g_current->IsLoaded()) return g_initializeResult;
        const std::optional<std::string> path = FindBrowserHost();
        if (!path) return -1;
        // Made once and reused on later initializations.
        if (!g_loaded) g_loaded = std::make_unique<CPluginCefEntity>();
        g_loaded->LoadDll(path->c_str());
        // Switched to the new entity even when loading failed; IsLoaded and the function table
        // then decide the answers.
        g_current = g_loaded.get();
        const PFN_CEF_Initialize initialize = g_loaded->Functions().initialize;
        // The result is kept so that repeated calls can return it.
        g_initializeResult = initialize != nullptr ? initialize() : -1;
        return g_initializeResult;
    } catch (...) {
        return -1;
    }
}

int __stdcall LIBQORPLUGINCEF_UnInitialize()
{
    try {
        if (g_current != nullptr) {
            const PFN_CEF_UnInitialize unInitialize = g_current->Functions().unInitialize;
            if (unInitialize != nullptr) unInitialize();
            // Clearing g_current after the host's own shutdown makes every later forwarder answer
            // missing.
            g_current = nullptr;
        }
        // The entity is unloaded but kept for the next Initialize.
        if (g_loaded) g_loaded->FreeDll();
        g_initializeResult = -1;
    } catch (...) {
    }
    return 0;
}

int __stdcall LIBQORPLUGINCEF_IsLoadSuc()
{
    return g_current != nullptr && g_current->IsLoaded() ? 1 : 0;
}

int __stdcall LIBQORPLUGINCEF_CreateBrowser(const wchar_t* url, DWORD style, const RECT& rect, HWND parent,
                                            long* id)
{
    // The host's 0 means success and becomes 1. A missing host or function gives 1, which becomes
    // 0.
    return Forward(Host().createBrowser, 1, url, style, rect, parent, id) == 0 ? 1 : 0;
}

int __stdcall LIBQORPLUGINCEF_IsLoadMapFinished(long id)
{
    // Same mapping as for CreateBrowser: only a host answer of 0 gives 1.
    return Forward(Host().isLoadMapFinished, 1, id) == 0 ? 1 : 0;
}

int __stdcall LIBQORPLUGINCEF_SetClickMenuCB(long id, void* user, CefClickMenuCB callback)
{
    return Forward(Host().setClickMenuCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetMapMarkerCB(long id, void* user, CefMapMarkerCB callback)
{
    return Forward(Host().setMapMarkerCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetMapMarkerCBW(long id, void* user, CefMapMarkerCBW callback)
{
    return Forward(Host().setMapMarkerCBW, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetMapBoundsCB(long id, void* user, CefMapBoundsCB callback)
{
    return Forward(Host().setMapBoundsCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetVersionsCB(long id, void* user, CefVersionsCB callback)
{
    return Forward(Host().setVersionsCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetClickMapCB(long id, void* user, CefClickMapCB callback)
{
    return Forward(Host().setClickMapCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_SetZoomCB(long id, void* user, CefZoomCB callback)
{
    return Forward(Host().setZoomCB, 1, id, user, callback);
}

int __stdcall LIBQORPLUGINCEF_MoveWnd(long id)
{
    return Forward(Host().moveWnd, 1, id);
}

int __stdcall LIBQORPLUGINCEF_DestroyBrowser(long id)
{
    return Forward(Host().destroyBrowser, 1, id);
}

int __stdcall LIBQORPLUGINCEF_IsLoadComplete(long id)
{
    return Forward(Host().isLoadComplete, 1, id);
}

int __stdcall LIBQORPLUGINCEF_FlashMap(long id)
{
    return Forward(Host().flashMap, 1, id);
}

int __stdcall LIBQORPLUGINCEF_CallJScriptEx(long id, const wchar_t* script)
{
    return Forward(Host().callJScriptEx, 1, id, script);
}
