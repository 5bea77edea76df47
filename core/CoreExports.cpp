// The playback core's library entry.

#include "CoreLog.h"
#include "ModulePath.h"

namespace {

// At load the core learns its own module (its folder, ini file and plug-in
// folders hang on it) and names its log; at unload it closes the log when
// one was made.
struct CoreLibraryEntry
{
    CoreLibraryEntry()
    {
        GetCurrentModule();
        GetCoreLog(1)->SetLogName("libtalvore");
    }
    ~CoreLibraryEntry()
    {
        if (CLogFile2* log = GetCoreLog(0)) log->Close();
    }
};

const CoreLibraryEntry g_entry;

} // namespace
