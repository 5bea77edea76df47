#pragma once

// One loaded browser host: the library and its 16 CEF_ functions, each null
// where the host lacks the export or while nothing is loaded. Used from the
// caller's one thread.

#include "LibQorPluginCef.h"
#include "PluginEntity.h"

struct CefHostFunctions
{
    PFN_CEF_Initialize initialize = nullptr;
    PFN_CEF_UnInitialize unInitialize = nullptr;
    PFN_CEF_CreateBrowser createBrowser = nullptr;
    PFN_CEF_SetClickMenuCB setClickMenuCB = nullptr;
    PFN_CEF_SetMapMarkerCB setMapMarkerCB = nullptr;
    PFN_CEF_SetMapMarkerCBW setMapMarkerCBW = nullptr;
    PFN_CEF_SetMapBoundsCB setMapBoundsCB = nullptr;
    PFN_CEF_SetVersionsCB setVersionsCB = nullptr;
    PFN_CEF_SetClickMapCB setClickMapCB = nullptr;
    PFN_CEF_SetZoomCB setZoomCB = nullptr;
    PFN_CEF_MoveWnd moveWnd = nullptr;
    PFN_CEF_DestroyBrowser destroyBrowser = nullptr;
    PFN_CEF_IsLoadComplete isLoadComplete = nullptr;
    PFN_CEF_FlashMap flashMap = nullptr;
    PFN_CEF_IsLoadMapFinished isLoadMapFinished = nullptr;
    PFN_CEF_CallJScriptEx callJScriptEx = nullptr;
};

class CPluginCefEntity final : public CPluginEntity
{
public:
    ~CPluginCefEntity() override;

    const CefHostFunctions& Functions() const { return m_functions; }

protected:
    // Binds the 16 names; a missing one stays null. 0.
    int DoLoadDll() override;
    // Sets the 16 pointers to null. 0.
    int DoFreeDll() override;

private:
    CefHostFunctions m_functions;
};
