/*
 * Three interface calls that do nothing but return 0, success.
 */
#include "Tarrow.h"

int __stdcall MAP_Initialize()
{
    return 0;
}

int __stdcall MAP_UnInitialize()
{
    return 0;
}

int __stdcall MAP_InitLangagueW(const wchar_t*)
{
    return 0;
}
