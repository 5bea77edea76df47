// A program that crashes on purpose, for the crash-report tests:
//   crash_child <base name> segv|abort|none
// It installs the crash handler with the base name and then crashes as
// asked ("none" ends normally).

#include "CrashHandler.h"

#include <cstdlib>
#include <cstring>

namespace {

// A real invalid access, which the undefined-behaviour checks must let through.
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void CrashOnPurpose()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    InstallCrashHandler(argv[1]);
    if (std::strcmp(argv[2], "segv") == 0) CrashOnPurpose();
    if (std::strcmp(argv[2], "abort") == 0) std::abort();
    return 0;
}
