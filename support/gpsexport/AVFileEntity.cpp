#include "AVFileEntity.h"

namespace {

template <typename F>
void Bind(F& slot, void* address)
{
    slot = reinterpret_cast<F>(address);
}

} // namespace

CAVFileEntity::~CAVFileEntity()
{
    FreeDll();
}

int CAVFileEntity::DoLoadDll()
{
    AVFileFunctions& f = m_functions;
    Bind(f.Initialize, GetExport("AVFILE_Initialize"));
    Bind(f.UnInitialize, GetExport("AVFILE_UnInitialize"));
    Bind(f.CheckFileName, GetExport("AVFILE_CheckFileName"));
    Bind(f.CheckFolder, GetExport("AVFILE_CheckFolder"));
    Bind(f.SearchDay, GetExport("AVFILE_SearchDay"));
    Bind(f.SearchFile, GetExport("AVFILE_SearchFile"));
    Bind(f.SearchEvent, GetExport("AVFILE_SearchEvent"));
    Bind(f.FEOpenFile, GetExport("AVFILE_FEOpenFile"));
    Bind(f.FECloseFile, GetExport("AVFILE_FECloseFile"));
    Bind(f.FEGetWaveFormat, GetExport("AVFILE_FEGetWaveFormat"));
    Bind(f.FEGetFileInfo, GetExport("AVFILE_FEGetFileInfo"));
    Bind(f.FEGetIOName, GetExport("AVFILE_FEGetIOName"));
    Bind(f.FEGetTerminalInfo, GetExport("AVFILE_FEGetTerminalInfo"));
    Bind(f.FESeekBegin, GetExport("AVFILE_FESeekBegin"));
    Bind(f.FEReadFrame, GetExport("AVFILE_FEReadFrame"));
    Bind(f.FESeekIFrame, GetExport("AVFILE_FESeekIFrame"));
    Bind(f.FEBackwardIFrame, GetExport("AVFILE_FEBackwardIFrame"));
    Bind(f.FEForwardIFrame, GetExport("AVFILE_FEForwardIFrame"));
    Bind(f.CheckWaterMark, GetExport("AVFILE_CheckWaterMark"));
    return 0;
}

int CAVFileEntity::DoFreeDll()
{
    m_functions = AVFileFunctions{};
    return 0;
}
