// The discovery export of the recorder disk reader.

#include "MediaPartDiscovery.h"
#include "Vostrel.h"

VOSTREL_API int __cdecl DR_GetMediaPartInfo(MediaPartItem_t* out)
{
    try {
        return FindMediaParts(CDriveCatalog(), out);
    } catch (...) {
        return 0;
    }
}
