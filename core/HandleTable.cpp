/*
 * Keeps each handle family's table as a function-local static, made on first use. At shutdown it
 * frees whatever handles remain, taking each table's contents out under its lock before deleting
 * them.
 */
#include "HandleTable.h"

#include "AVConvert.h"
#include "GPSDataSeparation.h"
#include "MulPlay.h"

CHandleTable<CMulPlay>& GroupHandles()
{
    static CHandleTable<CMulPlay> table;
    return table;
}

CHandleTable<CAVConvert>& ConvertHandles()
{
    static CHandleTable<CAVConvert> table;
    return table;
}

CHandleTable<CGPSDataSeparation>& SeparationHandles()
{
    static CHandleTable<CGPSDataSeparation> table;
    return table;
}

void CloseAllHandles()
{
    // Each one stops its worker (a conversion finishes its file) first.
    for (CAVConvert* job : ConvertHandles().TakeAll()) delete job;
    for (CGPSDataSeparation* separation : SeparationHandles().TakeAll()) delete separation;
    for (CMulPlay* group : GroupHandles().TakeAll()) {
        group->Close();
        delete group;
    }
}
