/*
 * Answers module and path questions in the Windows call forms on Linux. A module is found by
 * walking the loaded objects with dl_iterate_phdr, and its file name comes from dlinfo's link map,
 * or from /proc/self/exe for the program. Full paths are worked out from text and the working
 * folder alone. Two copy rules fill the caller's buffer: CopyIfFits empties it and answers 0 on
 * overflow, while CopyFullPath answers the size needed.
 */
#include "WinModule.h"

#include "UnicodeText.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Input and result of one dl_iterate_phdr walk. The walk reports the program first, so an index of
// 0 marks it.
struct ModuleSearch
{
    std::uintptr_t address = 0;
    int index = 0;
    bool found = false;
    bool isProgram = false;
    std::string name;
};

// Answers 1 to stop the walk at the object whose loaded segment covers the address, and 0 to go
// on. Example: dlpi_addr 0x7f0000000000, p_vaddr 0x1000 and p_memsz 0x2000 cover 0x7f0000001000 up
// to, but not including, 0x7f0000003000.
int VisitModule(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    const int index = search->index++;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= start && search->address < start + segment.p_memsz) {
            search->found = true;
            search->isProgram = index == 0;
            search->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

// Answers empty when the link cannot be read or fills the whole buffer, since readlink does not
// say whether it cut the name.
std::string ProgramFileName()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string WorkingFolder()
{
    std::vector<char> buffer(4096);
    return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string("/");
}

// Resolves the steps textually: '.' and empty steps drop, and '..' drops the step before it but
// stops at the root. Example: "a/../b/./c" in /home/x gives /home/x/b/c, and "../../.." from /home
// gives "/".
std::string FullPath(std::string path)
{
    const bool trailing = !path.empty() && path.back() == '/';
    if (path.empty() || path.front() != '/') path = WorkingFolder() + "/" + path;

    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    if (full.empty() || trailing) full += "/";
    return full;
}

// A handle whose link-map name is empty, as the program's is, falls back to /proc/self/exe. A
// relative link-map name is made absolute against the current working folder.
std::string ModuleFileName(HMODULE module)
{
    if (module == nullptr) return ProgramFileName();
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr ||
        map->l_name[0] == '\0') {
        return ProgramFileName();
    }
    return FullPath(map->l_name);
}

template <typename CharT>
DWORD CopyIfFits(const std::basic_string<CharT>& text, CharT* out, DWORD size)
{
    // Example: "abc" needs a size of 4. A size of 3 empties the buffer and answers 0, while a size
    // of 4 answers 3.
    if (out == nullptr || size == 0) return 0;
    if (text.size() + 1 > size) {
        out[0] = 0;
        return 0;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

template <typename CharT>
DWORD CopyFullPath(const std::basic_string<CharT>& full, DWORD size, CharT* out, CharT** filePart)
{
    // Example: "/a/b" with a size of 4 answers 5 and leaves the empty text. With a size of 5 it
    // answers 4, and filePart points at "b".
    if (out == nullptr || full.size() + 1 > size) {
        if (out != nullptr && size > 0) out[0] = 0;
        return static_cast<DWORD>(full.size() + 1);
    }
    std::copy(full.begin(), full.end(), out);
    out[full.size()] = 0;
    if (filePart != nullptr) {
        const size_t slash = full.find_last_of(CharT('/'));
        *filePart = slash + 1 < full.size() ? out + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

} // namespace

BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module)
{
    if (module == nullptr) return FALSE;
    *module = nullptr;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0 || address == nullptr) return FALSE;
    ModuleSearch search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    dl_iterate_phdr(VisitModule, &search);
    if (!search.found) return FALSE;
    // The program has no library name to reopen, so it gets the handle of dlopen(nullptr).
    if (search.isProgram) {
        *module = dlopen(nullptr, RTLD_LAZY);
        return *module != nullptr ? TRUE : FALSE;
    }
    // The module holds the address, so it is loaded: the handle stays valid
    // without the extra reference, which would keep a plug-in from unloading.
    void* handle = dlopen(search.name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return FALSE;
    dlclose(handle);
    *module = handle;
    return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size)
{
    return CopyIfFits(ModuleFileName(module), out, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR out, DWORD size)
{
    return CopyIfFits(Utf8ToWide(ModuleFileName(module)), out, size);
}

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR out, LPSTR* filePart)
{
    if (path == nullptr || *path == '\0') return 0;
    return CopyFullPath(FullPath(path), size, out, filePart);
}

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR out, LPWSTR* filePart)
{
    if (path == nullptr || *path == L'\0') return 0;
    return CopyFullPath(Utf8ToWide(FullPath(WideToUtf8(path))), size, out, filePart);
}

DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR out, DWORD size)
{
    if (shortPath == nullptr) return 0;
    // A path that does not fit gives 0 and the empty text, as GetModuleFileNameA does.
    return CopyIfFits(std::string(shortPath), out, size);
}
