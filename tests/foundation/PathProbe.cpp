// Prints what the program's copy of the path helpers answers, then what the
// library given as the first argument answers with its own copy.

#include "PathProbeReport.h"

#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv)
{
    std::fputs(PathProbeReport("exe.").c_str(), stdout);
    if (argc < 2) return 0;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    using Report = void (*)(char*, int);
    auto report = reinterpret_cast<Report>(dlsym(library, "ProbeReport"));
    if (report == nullptr) return 3;
    static char text[8192];
    report(text, sizeof text);
    std::fputs(text, stdout);
    return 0;
}
