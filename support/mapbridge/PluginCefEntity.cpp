/*
 * Fills a table of host-library entry points by export name when the library is loaded, and clears
 * the table when it is freed. Callers read the table through Functions().
 */
#include "PluginCefEntity.h"

namespace {

// Casts an export's address to the slot's own pointer type, so each slot keeps its declared
// signature.
template <typename Fn> void Bind(Fn& slot, void* address)
{
    slot = reinterpret_cast<Fn>(address);
}

} // namespace

CPluginCefEntity::~CPluginCefEntity()
{
    FreeDll();
}

int CPluginCefEntity::DoLoadDll()
{
    CefHostFunctions& f = m_functions;
    Bind(f.initialize, GetExport("CEF_Initialize"));
    Bind(f.unInitialize, GetExport("CEF_UnInitialize"));
    Bind(f.createBrowser, GetExport("CEF_CreateBrowser"));
    Bind(f.setClickMenuCB, GetExport("CEF_SetClickMenuCB"));
    Bind(f.setMapMarkerCB, GetExport("CEF_SetMapMarkerCB"));
    Bind(f.setMapMarkerCBW, GetExport("CEF_SetMapMarkerCBW"));
    Bind(f.setMapBoundsCB, GetExport("CEF_SetMapBoundsCB"));
    Bind(f.setVersionsCB, GetExport("CEF_SetVersionsCB"));
    Bind(f.setClickMapCB, GetExport("CEF_SetClickMapCB"));
    Bind(f.setZoomCB, GetExport("CEF_SetZoomCB"));
    Bind(f.moveWnd, GetExport("CEF_MoveWnd"));
    Bind(f.destroyBrowser, GetExport("CEF_DestroyBrowser"));
    Bind(f.isLoadComplete, GetExport("CEF_IsLoadComplete"));
    Bind(f.flashMap, GetExport("CEF_FlashMap"));
    Bind(f.isLoadMapFinished, GetExport("CEF_IsLoadMapFinished"));
    Bind(f.callJScriptEx, GetExport("CEF_CallJScriptEx"));
    return 0;
}

int CPluginCefEntity::DoFreeDll()
{
    // Assigning an empty table nulls every slot in one step, so no pointer into the freed library
    // remains.
    m_functions = {};
    return 0;
}
