// A format plug-in's name rules and folder search from any bytes. Each line
// of the input is a file name (a '/' in it makes the part before it a
// sub-folder): the name rules read it as it is, then the files are made in
// a fresh folder (10241 bytes of zeros, so no size rule refuses them) and
// the folder check, the day listing and the search walk them. Built once
// per plug-in. Nothing may crash or hang, and every record handed to a
// callback must hold what the contract allows.

#include "AVFileContract.h"
#include "RecSearch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNames = 12;
constexpr size_t kMaxNameLength = 120;
constexpr off_t kFileBytes = 10241;

void RequireText(const char* text, size_t size)
{
    if (strnlen(text, size) == size) std::abort();
}

void __stdcall OnDay(const _tagRecDay* day, void*)
{
    RequireText(day->folder, sizeof day->folder);
}

void __stdcall OnGroup(const _tagRecGroup* group, void*)
{
    if (group->count < 0 || group->count > kMaxGroupChannels) std::abort();
    for (int i = 0; i < group->count; ++i) {
        RequireText(group->path[i], sizeof group->path[i]);
        if (group->channel[i] < 0 || group->channel[i] >= kMaxGroupChannels) std::abort();
    }
}

void __stdcall OnEvent(int, void*) {}

// The folder the files are made in, removed at exit.
class Scratch
{
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "zv-search-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        m_root = pattern + "/";
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

std::vector<std::string> Names(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty() && names.size() < kMaxNames) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string name(text.substr(0, std::min(end, kMaxNameLength)));
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        names.push_back(name);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return names;
}

// The name as a path inside the folder: one sub-folder at most, and no
// part that leaves the folder or names it; empty when it cannot be made.
std::string MadePath(const std::string& name)
{
    const size_t slash = name.find('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::replace(file.begin(), file.end(), '/', '_');
    auto usable = [](const std::string& part) { return !part.empty() && part != "." && part != ".."; };
    if (!usable(file)) return {};
    if (slash == std::string::npos) return file;
    return usable(folder) ? folder + "/" + file : std::string();
}

void MakeFile(const std::string& path)
{
    std::error_code ignored;
    fs::create_directories(fs::path(path).parent_path(), ignored);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    close(fd);
    fs::resize_file(path, kFileBytes, ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch;
    CRecSearch* search = GetFileSearch();
    const std::vector<std::string> names = Names(data, size);

    for (const std::string& name : names) {
        const std::string path = scratch.Root() + "rules/" + name;
        search->CheckFileName(path.c_str());
        std::vector<int32_t> channels;
        search->GetFileChn(path.c_str(), channels);
        search->GetFileAlarm(path.c_str());
        SYSTEMTIME start{};
        search->GetFileBTime(path.c_str(), &start);
        int fps = 0;
        search->GetFileFrameRate(path.c_str(), &fps);
        _tagRecDay day{};
        ParseDayFolder(name.c_str(), &day);
    }

    const std::string folder = scratch.Root() + "folder/";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    std::vector<std::string> folders{folder};
    for (const std::string& name : names) {
        const std::string made = MadePath(name);
        if (made.empty()) continue;
        MakeFile(folder + made);
        if (const size_t slash = made.find('/'); slash != std::string::npos)
            folders.push_back(folder + made.substr(0, slash + 1));
    }
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    AVFILE_CheckFolder(folder.c_str(), nullptr, 0, 0, &terminal, &ioName);
    AVFILE_SearchDay(folder.c_str(), nullptr, OnDay);
    for (const std::string& searched : folders) {
        AVFILE_SearchFile(searched.c_str(), nullptr, OnGroup);
        AVFILE_SearchEvent(searched.c_str(), nullptr, OnEvent);
    }
    return 0;
}
