#pragma once

// Starting the probe program (ProcessProbe.cpp) and waiting for what it
// writes.

#include "TestSupport.h"
#include "WinTypes.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace probe {

// The file's text once it exists; empty when it does not appear in time.
inline std::string WaitForFile(const std::filesystem::path& path,
                               std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testsupport::ReadFile(path);
}

// Waits until the condition holds; false when it does not in time.
template <typename Condition> bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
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
