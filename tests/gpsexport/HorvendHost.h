/*
 * Builds a throwaway program folder and loads the GPS export library from it. ProgramFolder lays
 * out the files on construction, and its LibraryPath() is the path a HorvendHost is meant to open.
 * HorvendHost loads that library and resolves every export in its constructor, throwing on the
 * first failure, so a constructed host has no null function pointers.
 */
#pragma once

// A program folder for the GPS export library: a temporary folder holding a
// copy of libhorvend.so, an "AppPath.INI" that makes that folder the
// application folder, and copies of test plug-ins in plugin/avfile_<family>/;
// and the library loaded from there with its exports bound by name, the way
// the main program reaches them. Shared by the tests and the benchmark.

#include "GpsDataExport.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace gpsexporttest {

class ProgramFolder
{
public:
    explicit ProgramFolder(const std::vector<std::string>& plugins)
    {
        namespace fs = std::filesystem;
        fs::copy_file(HORVEND_LIBRARY, LibraryPath());
        // Writes the INI with CRLF line endings.
        testsupport::WriteFile(m_dir.Path() / "AppPath.INI", "[APPPATH]\r\nSRC_TYPE=1\r\n");
        for (const std::string& plugin : plugins) {
            const std::string name = fs::path(plugin).filename().string();
            // libmerrow_<family>.so
            const std::string family = name.substr(10, name.size() - 13);
            const fs::path folder = m_dir.Path() / "plugin" / ("avfile_" + family);
            fs::create_directories(folder);
            // Copying without options throws if the file already exists, so two plug-ins with the
            // same file name make the constructor throw.
            fs::copy_file(plugin, folder / name);
        }
    }

    std::string LibraryPath() const { return (m_dir.Path() / "libhorvend.so").string(); }
    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    testsupport::TempDir m_dir;
};

class HorvendHost
{
public:
    // RTLD_NOW makes unresolved symbols fail here rather than at the first call, and RTLD_LOCAL
    // keeps the library's symbols out of the global lookup scope.
    explicit HorvendHost(const std::string& path) : m_library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_library == nullptr) throw std::runtime_error(dlerror());
        Bind(Initialize, "GpsDataExport_Initialize");
        Bind(UnInitialize, "GpsDataExport_UnInitialize");
        Bind(CheckFolder, "GpsDataExport_CheckFolder");
        Bind(SearchFile, "GpsDataExport_SearchFile");
        Bind(OpenFile, "GpsDataExport_OpenFile");
        Bind(ExportFile, "GpsDataExport_ExportFile");
        Bind(GetFilePath, "GpsDataExport_GetFilePath");
        Bind(SetBFrameCallBack, "GpsDataExport_SetBFrameCallBack");
        Bind(SetEndCallBack, "GpsDataExport_SetEndCallBack");
        Bind(Start, "GpsDataExport_Start");
        Bind(Stop, "GpsDataExport_Stop");
        Bind(Pause, "GpsDataExport_Pause");
        Bind(ReadInfoFrame, "GpsDataExport_ReadInfoFrame");
        Bind(CloseFile, "GpsDataExport_CloseFile");
    }
    // Copying is deleted because a copy would call dlclose a second time on the same handle.
    ~HorvendHost() { dlclose(m_library); }
    HorvendHost(const HorvendHost&) = delete;
    HorvendHost& operator=(const HorvendHost&) = delete;

    // Each slot takes its type from the header declaration, so the pointers keep the exported
    // signatures without restating them.
    decltype(&GpsDataExport_Initialize) Initialize = nullptr;
    decltype(&GpsDataExport_UnInitialize) UnInitialize = nullptr;
    decltype(&GpsDataExport_CheckFolder) CheckFolder = nullptr;
    decltype(&GpsDataExport_SearchFile) SearchFile = nullptr;
    decltype(&GpsDataExport_OpenFile) OpenFile = nullptr;
    decltype(&GpsDataExport_ExportFile) ExportFile = nullptr;
    decltype(&GpsDataExport_GetFilePath) GetFilePath = nullptr;
    decltype(&GpsDataExport_SetBFrameCallBack) SetBFrameCallBack = nullptr;
    decltype(&GpsDataExport_SetEndCallBack) SetEndCallBack = nullptr;
    decltype(&GpsDataExport_Start) Start = nullptr;
    decltype(&GpsDataExport_Stop) Stop = nullptr;
    decltype(&GpsDataExport_Pause) Pause = nullptr;
    decltype(&GpsDataExport_ReadInfoFrame) ReadInfoFrame = nullptr;
    decltype(&GpsDataExport_CloseFile) CloseFile = nullptr;

private:
    template <typename F>
    void Bind(F& slot, const char* name)
    {
        // Binding is by name only, so a symbol with the right name but a different signature is
        // not detected here.
        slot = reinterpret_cast<F>(dlsym(m_library, name));
        if (slot == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    }

    void* m_library;
};

} // namespace gpsexporttest
