// libtalvore.so itself: it loads from a program folder with every symbol
// resolved, runs its entry at load and unload, and publishes nothing of its
// inner classes.

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace coretest;
using testsupport::TempDir;

TEST(CoreLibrary, LoadsFromAProgramFolderAndHidesItsClasses)
{
    TempDir program;
    const fs::path copy = program.Path() / "libtalvore.so";
    fs::copy_file(CORE_LIBRARY, copy);
    void* core = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(core, nullptr) << dlerror();
    for (const char* hidden : {"_Z10GetCoreLogi", "_ZN10CAVFileMgr11GetInstanceEv", "_ZN7CAVFile5CloseEv"}) {
        EXPECT_EQ(dlsym(core, hidden), nullptr) << hidden;
    }
    EXPECT_EQ(dlclose(core), 0);
}
