// A helper program for the process tests. Modes:
//   echo <file> <args>...        writes the args, each ended by a zero byte, to <file>
//   hold <lock name> <file>      takes the lock, writes "taken <pid>" (or "refused") to <file>, then waits
//   try <lock name>              prints "taken" or "refused"
//   sleep <file>                 writes "ready <pid>" to <file>, then waits
//   instances                    prints IsAnotherInstanceRunning as 0 or 1
//   check                        prints CheckAnotherInstance as 0 or 1
//   restart <file>               starts itself again without arguments; that copy writes
//                                "argc=<n> exe=<path>" to <file>
//   as-user <uid> <data home> <mode>...   runs a mode as another user (root only)
// Files are written whole under a temporary name and then renamed, so that a
// reader never sees a part of them. Waiting modes end after 60 s.

#include "ProcessUtil.h"
#include "SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr const char* kRestartVariable = "ZV_PROBE_RESTART_FILE";

void WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    std::ofstream(temporary, std::ios::binary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

int Run(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string pid = std::to_string(getpid());
    if (mode == "echo" && argc > 2) {
        std::string text;
        for (int i = 3; i < argc; ++i)
            text += std::string(argv[i]) + '\0';
        WriteWhole(argv[2], text);
        return 0;
    }
    if (mode == "hold" && argc > 3) {
        const HANDLE lock = CreateSingleInstanceMutex(argv[2]);
        WriteWhole(argv[3], lock != nullptr ? "taken " + pid : "refused");
        if (lock != nullptr) sleep(60);
        CloseSingleInstanceMutex(lock);
        return 0;
    }
    if (mode == "try" && argc > 2) {
        const HANDLE lock = CreateSingleInstanceMutex(argv[2]);
        std::puts(lock != nullptr ? "taken" : "refused");
        CloseSingleInstanceMutex(lock);
        return 0;
    }
    if (mode == "sleep" && argc > 2) {
        WriteWhole(argv[2], "ready " + pid);
        sleep(60);
        return 0;
    }
    if (mode == "instances") {
        std::puts(IsAnotherInstanceRunning() ? "1" : "0");
        return 0;
    }
    if (mode == "check") {
        std::puts(CheckAnotherInstance() ? "1" : "0");
        return 0;
    }
    if (mode == "restart" && argc > 2) {
        setenv(kRestartVariable, argv[2], 1);
        return RestartSelf(std::vector<std::string>(argv + 3, argv + argc)) ? 0 : 1;
    }
    if (mode == "as-user" && argc > 4) {
        const auto id = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        if (std::string(argv[3]) != "-") setenv("XDG_DATA_HOME", argv[3], 1);
        unsetenv("XDG_RUNTIME_DIR");
        if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) return 2;
        return Run(argc - 3, argv + 3);
    }
    if (const char* restartFile = std::getenv(kRestartVariable)) {
        char exe[MAX_PATH] = {};
        GetProcessExePath(static_cast<DWORD>(getpid()), exe);
        std::string text = "argc=" + std::to_string(argc) + " exe=" + exe;
        for (int i = 1; i < argc; ++i) text += std::string(" ") + argv[i];
        WriteWhole(restartFile, text);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    return Run(argc, argv);
}
