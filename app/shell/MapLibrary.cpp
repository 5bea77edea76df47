/*
 * Loads the map library on demand with dlopen and binds each MAP_ function the program uses into
 * Functions through dlsym. Load does this only once, then starts the library and hands it the
 * language set so far. SetLanguage, BeginEnd and End reach the library only once m_loaded is true,
 * and do nothing otherwise.
 */
#include "MapLibrary.h"

#include "AVPlay.h"
#include "CodePage.h"
#include "LogMgr.h"

#include <dlfcn.h>

#include <filesystem>

namespace {

// libtarrow.so in the folder of the playback core's library.
std::string DefaultFile()
{
    // dladdr names the file that holds AVPLAY_Initialize. When it cannot, the bare file name is
    // left to dlopen's own search of the library paths.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&AVPLAY_Initialize), &info) == 0 || info.dli_fname == nullptr)
        return "libtarrow.so";
    return (std::filesystem::path(info.dli_fname).parent_path() / "libtarrow.so").string();
}

// A missing symbol is logged by name, so the log tells which function the file lacks.
template <typename Function>
bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function != nullptr) return true;
    CLogMgr::GetInstance()->Write(3, "The map library lacks %s", name);
    return false;
}

} // namespace

CMapLibrary& CMapLibrary::GetInstance()
{
    static CMapLibrary library;
    return library;
}

const CMapLibrary::Functions* CMapLibrary::Load()
{
    // m_tried makes the first answer final: after a failed load, later calls neither retry nor log
    // again, and they return null.
    if (!m_tried) {
        m_tried = true;
        m_loaded = Open();
        if (m_loaded) {
            m_functions.Initialize();
            // A language set before loading is passed right after Initialize, in the same order
            // SetLanguage uses after loading.
            if (!m_language.empty()) m_functions.InitLangagueW(Utf8ToUnicode(m_language).c_str());
        }
    }
    return Loaded();
}

bool CMapLibrary::Open()
{
    // dlopen with RTLD_NOW resolves every symbol of the file at load time, so a missing dependency
    // fails here rather than at a later call.
    if (m_file.empty()) m_file = DefaultFile();
    // Never closed: see the header.
    void* library = dlopen(m_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        CLogMgr::GetInstance()->Write(3, "No map: %s", dlerror());
        return false;
    }
    Functions& f = m_functions;
    // The && chain stops at the first missing function. Open then answers false, m_loaded stays
    // false, and no function of the library is ever called.
    return Resolve(library, "MAP_Initialize", f.Initialize) && Resolve(library, "MAP_UnInitialize", f.UnInitialize) &&
           Resolve(library, "MAP_BeginEnd", f.BeginEnd) &&
           Resolve(library, "MAP_InitLangagueW", f.InitLangagueW) && Resolve(library, "MAP_InitMapW", f.InitMapW) &&
           Resolve(library, "MAP_FreeMap", f.FreeMap) && Resolve(library, "MAP_IsLoadComplete", f.IsLoadComplete) &&
           Resolve(library, "MAP_ShowToolbar", f.ShowToolbar) &&
           Resolve(library, "MAP_SetMapMarkerCBW", f.SetMapMarkerCBW) &&
           Resolve(library, "MAP_SetCenterW", f.SetCenterW) && Resolve(library, "MAP_MoveWnd", f.MoveWnd) &&
           Resolve(library, "MAP_InsertVehicle", f.InsertVehicle) &&
           Resolve(library, "MAP_SetVehicleNameW", f.SetVehicleNameW) &&
           Resolve(library, "MAP_UpdateVehicleW", f.UpdateVehicleW) &&
           Resolve(library, "MAP_SelectVehicle", f.SelectVehicle) &&
           Resolve(library, "MAP_DeleteVehicle", f.DeleteVehicle) &&
           Resolve(library, "MAP_TKInsertTrack", f.TKInsertTrack) &&
           Resolve(library, "MAP_TKPushPointW", f.TKPushPointW) && Resolve(library, "MAP_TKDrawPoint", f.TKDrawPoint) &&
           Resolve(library, "MAP_TKDeleteTrack", f.TKDeleteTrack) && Resolve(library, "MAP_ConvertGps", f.ConvertGps) &&
           Resolve(library, "MAP_FixGps", f.FixGps);
}

void CMapLibrary::SetLanguage(const std::string& language)
{
    m_language = language;
    if (m_loaded) m_functions.InitLangagueW(Utf8ToUnicode(language).c_str());
}

void CMapLibrary::BeginEnd()
{
    if (m_loaded) m_functions.BeginEnd();
}

bool CMapLibrary::End()
{
    // With nothing loaded there are no maps to free, so the answer is true. Otherwise it is true
    // only when UnInitialize returns 0.
    return !m_loaded || m_functions.UnInitialize() == 0;
}
