#pragma once

// The map browser bridge's interface: forwards an outside map component's
// calls to the browser host (libvantrel.so, installed separately), which
// the bridge finds through the host's uninstall entry in the machine
// registry and loads at run time. Nothing of this system loads the bridge.
//
// Every LIBQORPLUGINCEF_ forwarder calls the host's CEF_ function of the
// same name with the same arguments and answers the host's answer. While no
// host is loaded (before LIBQORPLUGINCEF_Initialize, after
// LIBQORPLUGINCEF_UnInitialize, when loading failed) or when the host lacks
// the function, a forwarder answers its "missing" value: 0 for
// LIBQORPLUGINCEF_CreateBrowser and LIBQORPLUGINCEF_IsLoadMapFinished, 1 for
// the others. The callbacks are the host's to call; the bridge never calls
// them.
//
// Order: LIBQORPLUGINCEF_Initialize once, LIBQORPLUGINCEF_IsLoadSuc to learn
// whether the host is there, LIBQORPLUGINCEF_CreateBrowser per browser, the
// setters and forwarders with its id, LIBQORPLUGINCEF_DestroyBrowser,
// LIBQORPLUGINCEF_UnInitialize once at the end. No locks: the caller uses
// the bridge from one thread.

#include "WinTypes.h"
#include "WinWindow.h"

#define WEXLOW_API extern "C" __attribute__((visibility("default")))

// The callbacks a browser takes; user is the pointer given with the callback.
using CefClickMenuCB = void(__stdcall*)(int, int, int, void* user);
using CefMapMarkerCB = void(__stdcall*)(int, const char*, const char*, const char*, void* user);
using CefMapMarkerCBW = void(__stdcall*)(int, const wchar_t*, const wchar_t*, const wchar_t*, void* user);
using CefMapBoundsCB = void(__stdcall*)(double, double, double, double, void* user);
using CefVersionsCB = void(__stdcall*)(int, void* user);
using CefClickMapCB = void(__stdcall*)(int, int, int, long, int, void* user);
using CefZoomCB = void(__stdcall*)(int, void* user);

// Loads the host: the folder is the value "InstallLocation" of the machine
// registry key below, the host file "libvantrel.so" in it. Answers the
// host's CEF_Initialize, or -1 when the entry is missing, empty or too long,
// the folder is not absolute, the host file cannot be trusted or loaded, or
// the host lacks CEF_Initialize. A further call while a host is loaded
// loads nothing and answers the first call's result.
WEXLOW_API int __stdcall LIBQORPLUGINCEF_Initialize();
// Calls the host's CEF_UnInitialize, unloads it; 0.
WEXLOW_API int __stdcall LIBQORPLUGINCEF_UnInitialize();
// 1 while a host is loaded, else 0.
WEXLOW_API int __stdcall LIBQORPLUGINCEF_IsLoadSuc();
// 1 when the host made the browser (its CEF_CreateBrowser answered 0) and
// wrote its id; otherwise 0 and the id must not be used.
WEXLOW_API int __stdcall LIBQORPLUGINCEF_CreateBrowser(const wchar_t* url, DWORD style, const RECT& rect,
                                                       HWND parent, long* id);
// 1 when the host's CEF_IsLoadMapFinished answered 0, else 0.
WEXLOW_API int __stdcall LIBQORPLUGINCEF_IsLoadMapFinished(long id);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetClickMenuCB(long id, void* user, CefClickMenuCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetMapMarkerCB(long id, void* user, CefMapMarkerCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetMapMarkerCBW(long id, void* user, CefMapMarkerCBW callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetMapBoundsCB(long id, void* user, CefMapBoundsCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetVersionsCB(long id, void* user, CefVersionsCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetClickMapCB(long id, void* user, CefClickMapCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_SetZoomCB(long id, void* user, CefZoomCB callback);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_MoveWnd(long id);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_DestroyBrowser(long id);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_IsLoadComplete(long id);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_FlashMap(long id);
WEXLOW_API int __stdcall LIBQORPLUGINCEF_CallJScriptEx(long id, const wchar_t* script);

// What the host exports, by these names (extern "C").
using PFN_CEF_Initialize = int(__stdcall*)();
using PFN_CEF_UnInitialize = int(__stdcall*)();
using PFN_CEF_CreateBrowser = int(__stdcall*)(const wchar_t* url, DWORD style, const RECT& rect, HWND parent,
                                              long* id);
using PFN_CEF_SetClickMenuCB = int(__stdcall*)(long id, void* user, CefClickMenuCB callback);
using PFN_CEF_SetMapMarkerCB = int(__stdcall*)(long id, void* user, CefMapMarkerCB callback);
using PFN_CEF_SetMapMarkerCBW = int(__stdcall*)(long id, void* user, CefMapMarkerCBW callback);
using PFN_CEF_SetMapBoundsCB = int(__stdcall*)(long id, void* user, CefMapBoundsCB callback);
using PFN_CEF_SetVersionsCB = int(__stdcall*)(long id, void* user, CefVersionsCB callback);
using PFN_CEF_SetClickMapCB = int(__stdcall*)(long id, void* user, CefClickMapCB callback);
using PFN_CEF_SetZoomCB = int(__stdcall*)(long id, void* user, CefZoomCB callback);
using PFN_CEF_MoveWnd = int(__stdcall*)(long id);
using PFN_CEF_DestroyBrowser = int(__stdcall*)(long id);
using PFN_CEF_IsLoadComplete = int(__stdcall*)(long id);
using PFN_CEF_FlashMap = int(__stdcall*)(long id);
using PFN_CEF_IsLoadMapFinished = int(__stdcall*)(long id);
using PFN_CEF_CallJScriptEx = int(__stdcall*)(long id, const wchar_t* script);
