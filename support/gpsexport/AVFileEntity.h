#pragma once

// One loaded format plug-in with the contract's nineteen mandatory functions
// bound by name (and no others); a function the plug-in lacks stays null. Loaded, used and freed on
// the client's thread at start-up and exit; the bound pointers are read by
// the export jobs' threads in between.

#include "AVFileFunctions.h"
#include "PluginEntity.h"

class CAVFileEntity : public CPluginEntity
{
public:
    CAVFileEntity() = default;
    // Frees the library (without uninitialising the plug-in).
    ~CAVFileEntity() override;

    // Valid while the library is loaded.
    const AVFileFunctions& Functions() const { return m_functions; }

protected:
    int DoLoadDll() override;
    int DoFreeDll() override;

private:
    AVFileFunctions m_functions; // set by LoadDll, cleared by FreeDll
};
