/*
 * Loads a shared library with dlopen, keeps its handle and path, and looks up exports with dlsym.
 * LoadDll first frees any earlier library, and leaves the final answer to the subclass's
 * DoLoadDll.
 */
#include "PluginEntity.h"

#include "FileUtil.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

CPluginEntity::CPluginEntity() = default;

CPluginEntity::~CPluginEntity()
{
    if (m_module != nullptr) dlclose(m_module);
}

int CPluginEntity::LoadDll(const char* path)
{
    FreeDll();
    // The path is cleared first, so a null or over-long path leaves the empty text stored.
    std::memset(m_path, 0, sizeof m_path);
    if (path == nullptr) return ENOENT;
    // A cut path could name another library: refuse it.
    const size_t length = std::strlen(path);
    if (length >= sizeof m_path) return ENAMETOOLONG;
    std::memcpy(m_path, path, length);
    m_module = dlopen(m_path, RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr) {
        struct stat info;
        // A file that cannot be stat-ed returns that errno; a file that exists but will not load
        // gives ENOEXEC.
        return stat(m_path, &info) != 0 && errno != 0 ? errno : ENOEXEC;
    }
    return DoLoadDll();
}

int CPluginEntity::FreeDll()
{
    if (m_module != nullptr) {
        dlclose(m_module);
        m_module = nullptr;
    }
    return DoFreeDll();
}

const char* CPluginEntity::GetDllFileName() const
{
    return PathNamePart(m_path);
}

void* CPluginEntity::GetExport(const char* name) const
{
    return m_module != nullptr && name != nullptr ? dlsym(m_module, name) : nullptr;
}
