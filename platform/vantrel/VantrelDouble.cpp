#include "VantrelDouble.h"

#include "LibQorPluginCef.h"
#include "UnicodeText.h"

#include <map>
#include <mutex>

#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::vector<std::string> g_calls;     // guarded by g_lock
std::map<std::string, int> g_answers; // guarded by g_lock

// Quotes the text so a null pointer, written as the bare word null, reads differently from any
// string.
std::string Text(const wchar_t* text)
{
    return text != nullptr ? "\"" + WideToUtf8(text) + "\"" : "null";
}

// The name alone is logged when the arguments are empty. The answer lookup goes by name, so one
// VantrelSetAnswer covers every later call of that function.
int Record(const char* function, const std::string& arguments)
{
    std::lock_guard guard(g_lock);
    g_calls.push_back(arguments.empty() ? std::string(function) : std::string(function) + " " + arguments);
    const auto it = g_answers.find(function);
    return it != g_answers.end() ? it->second : 0;
}

// Setter lines read "id user callback", with both pointers printed by VantrelPointerText.
int RecordSetter(const char* function, long id, void* user, const std::string& callback)
{
    return Record(function, std::to_string(id) + " " + VantrelPointerText(user) + " " + callback);
}

} // namespace

// Returns a copy taken under the lock, so the caller can read it while other threads keep
// recording.
VANTREL_EXPORT std::vector<std::string> VantrelCalls()
{
    std::lock_guard guard(g_lock);
    return g_calls;
}

// Empties only the log; the answers set so far stay in force.
VANTREL_EXPORT void VantrelClear()
{
    std::lock_guard guard(g_lock);
    g_calls.clear();
}

// A later answer for the same name replaces the earlier one.
VANTREL_EXPORT void VantrelSetAnswer(const char* function, int answer)
{
    std::lock_guard guard(g_lock);
    g_answers[function] = answer;
}

#ifndef VANTREL_PARTIAL
VANTREL_EXPORT int __stdcall CEF_Initialize()
{
    return Record("CEF_Initialize", "");
}
#endif

VANTREL_EXPORT int __stdcall CEF_UnInitialize()
{
    return Record("CEF_UnInitialize", "");
}

VANTREL_EXPORT int __stdcall CEF_CreateBrowser(const wchar_t* url, DWORD style, const RECT& rect, HWND parent,
                                               long* id)
{
    const int answer =
        Record("CEF_CreateBrowser", Text(url) + " " + std::to_string(style) + " " +
                                        std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
                                        std::to_string(rect.right) + "," + std::to_string(rect.bottom) + " " +
                                        VantrelPointerText(parent) + " " + VantrelPointerText(id));
    // The id is written only on success and into a non-null pointer. A nonzero answer leaves the
    // caller's variable untouched, as a failed creation would.
    if (answer == 0 && id != nullptr) *id = 41;
    return answer;
}

VANTREL_EXPORT int __stdcall CEF_SetClickMenuCB(long id, void* user, CefClickMenuCB callback)
{
    return RecordSetter("CEF_SetClickMenuCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetMapMarkerCB(long id, void* user, CefMapMarkerCB callback)
{
    return RecordSetter("CEF_SetMapMarkerCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetMapMarkerCBW(long id, void* user, CefMapMarkerCBW callback)
{
    return RecordSetter("CEF_SetMapMarkerCBW", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetMapBoundsCB(long id, void* user, CefMapBoundsCB callback)
{
    return RecordSetter("CEF_SetMapBoundsCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetVersionsCB(long id, void* user, CefVersionsCB callback)
{
    return RecordSetter("CEF_SetVersionsCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetClickMapCB(long id, void* user, CefClickMapCB callback)
{
    return RecordSetter("CEF_SetClickMapCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_SetZoomCB(long id, void* user, CefZoomCB callback)
{
    return RecordSetter("CEF_SetZoomCB", id, user, VantrelPointerText(callback));
}

VANTREL_EXPORT int __stdcall CEF_MoveWnd(long id)
{
    return Record("CEF_MoveWnd", std::to_string(id));
}

VANTREL_EXPORT int __stdcall CEF_DestroyBrowser(long id)
{
    return Record("CEF_DestroyBrowser", std::to_string(id));
}

VANTREL_EXPORT int __stdcall CEF_IsLoadComplete(long id)
{
    return Record("CEF_IsLoadComplete", std::to_string(id));
}

#ifndef VANTREL_PARTIAL
// Built, like CEF_Initialize, only without VANTREL_PARTIAL.
VANTREL_EXPORT int __stdcall CEF_FlashMap(long id)
{
    return Record("CEF_FlashMap", std::to_string(id));
}

VANTREL_EXPORT int __stdcall CEF_IsLoadMapFinished(long id)
{
    return Record("CEF_IsLoadMapFinished", std::to_string(id));
}
#endif

VANTREL_EXPORT int __stdcall CEF_CallJScriptEx(long id, const wchar_t* script)
{
    return Record("CEF_CallJScriptEx", std::to_string(id) + " " + Text(script));
}
