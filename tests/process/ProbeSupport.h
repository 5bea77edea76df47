#pragma once

// Starting the probe program (ProcessProbe.cpp) and waiting for what it
// writes.

#include "TestSupport.h"
#include "WinTypes.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace probe {

// The file's text once it exists; empty when it does not appear in time.
inline std::string WaitForFile(const std::filesystem::path& path)
{
    if (!testsupport::WaitUntil([&] { return std::filesystem::exists(path); })) return {};
    return testsupport::ReadFile(path);
}

// A copy of the probe under another path, executable.
inline std::string CopyProbe(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(PROBE_PROGRAM, path, std::filesystem::copy_options::overwrite_existing);
    return path.string();
}

// A name no other test process uses at the same time.
inline std::string UniqueName(const std::string& stem)
{
    return stem + "-" + std::to_string(getpid());
}

// The process id after the first word of a ready file ("taken 123").
inline DWORD ReadyPid(const std::string& text)
{
    const size_t space = text.find(' ');
    return space == std::string::npos ? 0 : static_cast<DWORD>(std::stoul(text.substr(space + 1)));
}

} // namespace probe
