#include "AppLibraries.h"

#include "AVPlay.h"
#include "CodePage.h"
#include "GpsDataExport.h"
#include "ImgBase.h"
#include "Tarrow.h"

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

void CLinkedLibraries::InitMap()
{
    MAP_Initialize();
}

void CLinkedLibraries::SetDefaultHardwareDecoding(int mode)
{
    AVPLAY_SetDefaultDxva2Mode(mode);
}

void CLinkedLibraries::SetMapLanguage(const std::string& language)
{
    MAP_InitLangagueW(Utf8ToUnicode(language).c_str());
}

void CLinkedLibraries::EndGpsExport()
{
    GpsDataExport_UnInitialize();
}

void CLinkedLibraries::EndPlayback()
{
    AVPLAY_UnInitialize();
}

void CLinkedLibraries::EndMap()
{
    MAP_UnInitialize();
}

void CLinkedLibraries::EndPictures()
{
    CImgBase::SFreeGuidPlus();
}
