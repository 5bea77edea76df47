// Cost of the start-up reads of texts and settings when the files are
// large: a language file of 15 MiB (the shipped English texts among
// filler keys) and a user Player.ini of 12 MiB (the shipped settings among
// filler sections). Reported as the time per start (real_time, ms):
//
// - Texts/cold: the language file is set and every text of the program is
//   looked up once, from a file not read before (one parse);
// - Texts/warm: the same with the file kept from an earlier read;
// - Settings/cold: the settings store is loaded and the values the main
//   window reads at its start are read, from a file not read before;
// - HostileSettings: the same from a hostile Player.ini of 5 MiB (a
//   section name of 1 MiB over key lines) written just before.
//
// Run: build-rel/bench/startup_bench

#include "IniCache.h"
#include "Language.h"
#include "Setting.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kLanguageBytes = 15u << 20;
constexpr size_t kSettingsBytes = 12u << 20;

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the file and dates it a minute back, as a file not touched lately.
void WriteSettled(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A folder of the program and one of the user, with the large files.
struct Files
{
    std::filesystem::path root;
    std::string program;
    std::string language;
    std::string settings;
    std::vector<LangId> ids;

    Files()
    {
        char pattern[] = "/tmp/startup_bench.XXXXXX";
        root = mkdtemp(pattern);
        program = (root / "program").string() + "/";
        std::filesystem::create_directories(program + "language");
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root.c_str(), 1);

        const std::string english = ReadWhole(ZV_LANGUAGE_FILE);
        for (const std::string& key : CIniFile::Parse(english).KeyNames("STRING"))
            ids.push_back(static_cast<LangId>(std::stoi(key)));
        std::string text = english + "\n";
        for (int n = 0; text.size() < kLanguageBytes; ++n)
            text += std::to_string(900000 + n) + "=a filler text that no window shows\n";
        language = program + "language/english";
        WriteSettled(language, text);

        std::string player = "[LANGUAGE]\nLANG=1\nFILE1=english\n[VIDEO]\nShowMap=1\n[CONFIG]\nPATH=\n";
        for (int n = 0; player.size() < kSettingsBytes; ++n)
            player += "[FILLER" + std::to_string(n) + "]\nKEY=a value no one reads\n";
        const std::string config = (root / "config" / "ZorvanePlayer").string();
        std::filesystem::create_directories(config);
        std::filesystem::permissions(root / "config", std::filesystem::perms::owner_all);
        std::filesystem::permissions(config, std::filesystem::perms::owner_all);
        settings = config + "/Player.ini";
        WriteSettled(settings, player);
    }
    ~Files() { std::filesystem::remove_all(root); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void LookUpEveryText(const Files& files)
{
    CLanguage::ReleaseLanguage();
    CLanguage* language = CLanguage::GetInstance();
    language->SetLanguageFile(files.language);
    for (const LangId id : files.ids) benchmark::DoNotOptimize(language->GetString(id));
}

void Texts(benchmark::State& state)
{
    const Files& files = TheFiles();
    const bool cold = state.range(0) == 0;
    LookUpEveryText(files);
    for (auto _ : state) {
        if (cold) CIniCache::Forget(files.language);
        LookUpEveryText(files);
    }
    state.counters["texts"] = static_cast<double>(files.ids.size());
}
BENCHMARK(Texts)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The settings store loaded, and the values the main window reads at its
// start read, from a file not read before.
void LoadTheStartSettings(const Files& files)
{
    CIniCache::Forget(files.settings);
    CSetting::ReleaseSetting();
    CSetting* setting = CSetting::GetInstance();
    setting->Load({files.program + "ZorvanePlayer"}, files.program);
    benchmark::DoNotOptimize(setting->GetShowMap() + setting->GetShowCurve() + setting->GetShowBar() +
                             setting->GetLoop() + setting->GetShowPicker() + setting->GetSpeedUnit() +
                             setting->GetMulti() + setting->GetShowDisk() + setting->GetWndOffset(0) +
                             setting->GetTwoFrameDiffTime() + setting->GetPasswordSave());
    for (int n = 1; n <= 12; ++n)
        benchmark::DoNotOptimize(setting->GetCheckState(n));
    benchmark::DoNotOptimize(setting->GetAppTitle());
}

void Settings(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state)
        LoadTheStartSettings(files);
    CSetting::ReleaseSetting();
}
BENCHMARK(Settings)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hostile user Player.ini of 5 MiB: one section of a 1 MiB name over
// key lines, written just now (so that its stamp alone cannot tell it is
// the file kept), then the start-up load and reads as above. The shipped
// settings are overwritten: it runs last.
void HostileSettings(benchmark::State& state)
{
    const Files& files = TheFiles();
    std::string player = "[" + std::string(1 << 20, 's') + "]\n";
    while (player.size() < (5u << 20))
        player += "a=1\n";
    for (auto _ : state) {
        std::ofstream(files.settings, std::ios::binary) << player;
        LoadTheStartSettings(files);
    }
    CSetting::ReleaseSetting();
}
BENCHMARK(HostileSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
