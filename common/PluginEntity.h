#pragma once

// The base of a shared library loaded by path at run time. It loads and frees
// the library; the subclass binds the exports it needs in DoLoadDll and
// forgets them in DoFreeDll. Loading uses dlopen(RTLD_NOW | RTLD_LOCAL): the
// library's own dependencies come from its RUNPATH ($ORIGIN: its folder), and
// its symbols stay private to it. No lock: loading and freeing happen on the
// owner's thread while nothing calls through bound pointers.

#include "WinTypes.h"

class CPluginEntity
{
public:
    CPluginEntity();
    // Frees the library when one is held; does not call DoFreeDll (a subclass
    // that must forget its pointers calls FreeDll in its own destructor).
    virtual ~CPluginEntity();
    CPluginEntity(const CPluginEntity&) = delete;
    CPluginEntity& operator=(const CPluginEntity&) = delete;

    // Frees what was held (FreeDll), stores the path and loads it. 0 when the
    // library loaded and DoLoadDll accepted it; otherwise an errno code
    // (ENAMETOOLONG for a path that does not fit MAX_PATH bytes, which is not
    // loaded and not stored; the stat error for a missing file; ENOEXEC for a
    // file that cannot be loaded) or DoLoadDll's non-zero result, in which
    // case the library stays loaded.
    int LoadDll(const char* path);
    // Frees the library when one is held, then DoFreeDll in every case.
    int FreeDll();

    // The name part of the stored path (after the last '/' or '\'); points
    // into the entity and is valid until the next LoadDll.
    const char* GetDllFileName() const;
    // The path of the last LoadDll, kept after a failed load or a FreeDll.
    const char* GetDllPath() const { return m_path; }
    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE GetModule() const { return m_module; }

protected:
    // Called after the library was loaded, with the module and path stored;
    // 0 when the library is usable.
    virtual int DoLoadDll() = 0;
    // Called after the library was freed or when none was loaded.
    virtual int DoFreeDll() = 0;
    // The library's export of that name, or null.
    void* GetExport(const char* name) const;

private:
    HMODULE m_module = nullptr;
    char m_path[MAX_PATH] = {};
};
