/*
 * Forwards each CAppLibraries step to the one library call behind it, one call per method, adding
 * no checks or state of its own; the order of the start and end calls is left wholly to the
 * caller.
 */
#include "AppLibraries.h"

#include "AVPlay.h"
#include "GpsDataExport.h"
#include "ImgBase.h"
#include "MapLibrary.h"

void CLinkedLibraries::InitPictures()
{
    CImgBase::SInitGuidPlus();
}

void CLinkedLibraries::InitGpsExport()
{
    GpsDataExport_Initialize();
}

void CLinkedLibraries::InitPlayback()
{
    AVPLAY_Initialize();
}

void CLinkedLibraries::SetDefaultHardwareDecoding(int mode)
{
    AVPLAY_SetDefaultDxva2Mode(mode);
}

void CLinkedLibraries::SetMapLanguage(const std::string& language)
{
    CMapLibrary::GetInstance().SetLanguage(language);
}

void CLinkedLibraries::BeginEnd()
{
    CMapLibrary::GetInstance().BeginEnd();
}

void CLinkedLibraries::EndGpsExport()
{
    GpsDataExport_UnInitialize();
}

void CLinkedLibraries::EndPlayback()
{
    AVPLAY_UnInitialize();
}

// Passes the map library's answer through unchanged, so a false here reaches the caller as it is.
bool CLinkedLibraries::EndMap()
{
    return CMapLibrary::GetInstance().End();
}

void CLinkedLibraries::EndPictures()
{
    CImgBase::SFreeGuidPlus();
}
