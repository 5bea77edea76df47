// The device-typed .h264 plug-in's hooks into the framework: its search
// object and its "config.ini" setting.

#include "FileNirk.h"
#include "FileSearchNirk.h"
#include "PluginHooks.h"
#include "RegularFile.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace {

// The most of the settings file that is read.
constexpr size_t kConfigBytes = 259;

} // namespace

CRecSearch* GetFileSearch()
{
    static CFileSearchNirk search;
    return &search;
}

int PluginInitialize()
{
    return 0;
}

int PluginUnInitialize()
{
    return 0;
}

void PluginReadConfig(const char* configPath)
{
    // "AudioType=" followed by a non-zero number anywhere in the file's start.
    CFileDescriptor file = OpenRegularFile(configPath, O_RDONLY);
    if (!file.IsOpen()) return;
    char text[kConfigBytes + 1] = {};
    const ssize_t got = read(file.Get(), text, kConfigBytes);
    if (got <= 0) return;
    constexpr std::string_view kKey = "AudioType=";
    const std::string_view content(text, static_cast<size_t>(got));
    const size_t at = content.find(kKey);
    if (at != std::string_view::npos) CFileNirk::SetAudioType(std::atoi(text + at + kKey.size()));
}
