/*
 * Binds the plug-in's exports by name after loading, and nulls every one when freed.
 */
#include "AVFileEntity.h"

CAVFileEntity::~CAVFileEntity()
{
    FreeDll();
}

int CAVFileEntity::DoLoadDll()
{
    BindAVFileFunctions(m_functions, true, [this](const char* name) { return GetExport(name); });
    return 0;
}

int CAVFileEntity::DoFreeDll()
{
    m_functions = AVFileFunctions{};
    return 0;
}
