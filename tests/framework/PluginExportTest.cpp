// Every built plug-in exports exactly the contract's mandatory functions and
// its own optional ones; the exports are safe on null handles and bad input.

#include "FakeRecording.h"
#include "FullDisk.h"
#include "PluginHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Names every plug-in must export; they are checked through dlsym, whatever slots PluginHost
// binds.
const char* const kMandatory[] = {
    "AVFILE_Initialize",      "AVFILE_UnInitialize",     "AVFILE_CheckFileName",     "AVFILE_CheckFolder",
    "AVFILE_SearchDay",       "AVFILE_SearchFile",       "AVFILE_SearchEvent",       "AVFILE_FEOpenFile",
    "AVFILE_FECloseFile",     "AVFILE_FEGetWaveFormat",  "AVFILE_FEGetFileInfo",     "AVFILE_FEGetIOName",
    "AVFILE_FEGetTerminalInfo", "AVFILE_FESeekBegin",    "AVFILE_FEReadFrame",       "AVFILE_FESeekIFrame",
    "AVFILE_FEBackwardIFrame", "AVFILE_FEForwardIFrame", "AVFILE_CheckWaterMark",
};

// Whether a plug-in exports AVFILE_FECopyFile, AVFILE_FEGetVideoDecode and AVFILE_SearchAlarmFile.
struct OptionalExports
{
    bool copyFile;
    bool videoDecode;
    bool alarmSearch;
};

// Which optional exports each plug-in has.
const std::map<std::string, OptionalExports> kOptional = {
    {"libmerrow_dax.so", {true, false, false}},       {"libmerrow_dax_wuv.so", {true, false, false}},
    {"libmerrow_oju.so", {true, false, false}},       {"libmerrow_qor.so", {true, true, false}},
    {"libmerrow_zek.so", {false, false, false}},      {"libmerrow_molk.so", {true, false, false}},
    {"libmerrow_brem_asf.so", {false, true, true}},   {"libmerrow_mp4.so", {true, true, false}},
    {"libmerrow_brem_std.so", {false, true, true}},   {"libmerrow_nirk.so", {false, false, false}},
    {"libmerrow_fake.so", {true, true, false}},
};

// The fake plug-in, then every .so one folder below PROGRAM_DIR/plugin; without that folder only
// the fake is tested.
std::vector<fs::path> BuiltPlugins()
{
    std::vector<fs::path> plugins{fs::path(FAKE_PLUGIN_DIR) / "libmerrow_fake.so"};
    const fs::path root = fs::path(PROGRAM_DIR) / "plugin";
    if (fs::is_directory(root)) {
        for (const auto& folder : fs::directory_iterator(root)) {
            for (const auto& file : fs::directory_iterator(folder.path())) {
                if (file.path().extension() == ".so") plugins.push_back(file.path());
            }
        }
    }
    return plugins;
}

// Appends four bytes, low byte first: the three tag bytes packed low-first, plus the frame's
// length. A six-byte frame carries the tag value plus 6, and an empty one carries the tag value
// itself.
std::vector<uint8_t> WaterMarked(std::vector<uint8_t> frame)
{
    const uint32_t tag = static_cast<uint32_t>(kWaterMarkTag[0]) | (static_cast<uint32_t>(kWaterMarkTag[1]) << 8) |
                         (static_cast<uint32_t>(kWaterMarkTag[2]) << 16);
    const uint32_t value = tag + static_cast<uint32_t>(frame.size());
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return frame;
}

} // namespace

TEST(PluginExports, EachPluginHasExactlyItsExportTable)
{
    for (const fs::path& path : BuiltPlugins()) {
        SCOPED_TRACE(path.string());
        const auto expected = kOptional.find(path.filename().string());
        // A newly built plug-in fails here until it is added to kOptional.
        ASSERT_NE(expected, kOptional.end()) << "a plug-in without an entry in the table";
        EXPECT_EQ(path.parent_path().filename().string(),
                  "avfile_" + path.stem().string().substr(std::string("libmerrow_").size()));
        PluginHost host(path.string());
        for (const char* name : kMandatory) EXPECT_TRUE(host.Exports(name)) << name;
        EXPECT_EQ(host.Exports("AVFILE_FECopyFile"), expected->second.copyFile);
        EXPECT_EQ(host.Exports("AVFILE_FEGetVideoDecode"), expected->second.videoDecode);
        EXPECT_EQ(host.Exports("AVFILE_SearchAlarmFile"), expected->second.alarmSearch);
        // No plug-in may export AVFILE_FESeparationFile.
        EXPECT_FALSE(host.Exports("AVFILE_FESeparationFile"));
        // Nothing of the framework or the utility library leaks out.
        EXPECT_FALSE(host.Exports("GetFileSearch"));
        // These names are only probed by dlsym, never bound, so their absence shows the symbols
        // stay inside the plug-in.
        EXPECT_FALSE(host.Exports("GetAppPath"));
    }
}

TEST(PluginExports, NullHandlesAndNullArgumentsAnswerOne)
{
    for (const fs::path& path : BuiltPlugins()) {
        SCOPED_TRACE(path.string());
        PluginHost host(path.string());
        _tagFrameInfo frames[2]{};
        WAVEFORMATEX format{};
        _tagRecFileInfo info{};
        _tagIOName names{};
        _tagTerminalInfo terminal{};
        EXPECT_EQ(host.CloseFile(nullptr), 1);
        EXPECT_EQ(host.GetWaveFormat(nullptr, &format, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(host.GetFileInfo(nullptr, &info), 1);
        EXPECT_EQ(host.GetIOName(nullptr, &names), 1);
        EXPECT_EQ(host.GetTerminalInfo(nullptr, &terminal), 1);
        EXPECT_EQ(host.SeekBegin(nullptr), 1);
        EXPECT_EQ(host.ReadFrame(nullptr, &frames[0], &frames[1]), 1);
        EXPECT_EQ(host.SeekIFrame(nullptr, 0), 1);
        EXPECT_EQ(host.BackwardIFrame(nullptr, &frames[0], &frames[1]), 1);
        EXPECT_EQ(host.ForwardIFrame(nullptr, &frames[0], &frames[1]), 1);
        EXPECT_EQ(host.CheckFileName(nullptr), 1);
        void* handle = nullptr;
        // Both the path and the handle slot's target are empty inputs here.
        EXPECT_EQ(host.OpenFile(nullptr, 0, nullptr, 0, 0, &handle), 1);
        EXPECT_EQ(host.CheckWaterMark(nullptr, 10), 1);
        // The slot is null when the plug-in lacks the optional export.
        if (host.GetVideoDecode != nullptr) {
            int codec = 0;
            EXPECT_EQ(host.GetVideoDecode(nullptr, &codec), 1);
        }
    }
}

TEST(PluginExports, WaterMarkIsReadFromTheLastFourBytes)
{
    PluginHost host(std::string(FAKE_PLUGIN_DIR) + "/libmerrow_fake.so");
    // Six frame bytes plus four mark bytes, ten in all.
    const std::vector<uint8_t> marked = WaterMarked({0x00, 0x00, 0x01, 0x65, 0x88, 0x80});
    EXPECT_EQ(host.CheckWaterMark(marked.data(), static_cast<int>(marked.size())), 0);
    std::vector<uint8_t> altered = marked;
    altered.back() ^= 0x01;
    // Flipping a bit in both the first and last mark bytes changes the stored value, so the mark
    // no longer matches the length.
    altered[altered.size() - 4] ^= 0x01;
    EXPECT_EQ(host.CheckWaterMark(altered.data(), static_cast<int>(altered.size())), 1);
    const std::vector<uint8_t> bare = WaterMarked({});
    // Four bytes hold only the mark, whose value is the tag plus a length of 0.
    EXPECT_EQ(host.CheckWaterMark(bare.data(), 4), 0);
    // Shorter than the tag: nothing is read.
    EXPECT_EQ(host.CheckWaterMark(bare.data(), 3), 1);
    // A negative length answers 1, like a short buffer.
    EXPECT_EQ(host.CheckWaterMark(bare.data(), -5), 1);
}

TEST(PluginExports, CopyFileHonoursFailIfExistsAndRefusesItself)
{
    PluginHost host(std::string(FAKE_PLUGIN_DIR) + "/libmerrow_fake.so");
    TempDir dir;
    const std::string source = dir.Folder() + "a.fkr";
    const std::string target = dir.Folder() + "b.fkr";
    WriteFile(source, "recording bytes");
    EXPECT_EQ(host.CopyFile(source.c_str(), target.c_str(), 1), 0);
    EXPECT_EQ(ReadFile(target), "recording bytes");
    WriteFile(target, "kept");
    // With fail-if-exists set and the target present, the copy fails and the target keeps its
    // bytes.
    EXPECT_EQ(host.CopyFile(source.c_str(), target.c_str(), 1), 1);
    EXPECT_EQ(ReadFile(target), "kept");
    // Only the low byte of the flag counts.
    EXPECT_EQ(host.CopyFile(source.c_str(), target.c_str(), 0x100), 0);
    EXPECT_EQ(ReadFile(target), "recording bytes");
    // Copying a file onto itself answers 1 and leaves the source unchanged.
    EXPECT_EQ(host.CopyFile(source.c_str(), source.c_str(), 0), 1);
    EXPECT_EQ(ReadFile(source), "recording bytes");
    // A missing source answers 1.
    EXPECT_EQ(host.CopyFile((dir.Folder() + "missing").c_str(), target.c_str(), 0), 1);
}

// A copy onto a full disk fails and leaves nothing under its name; one that
// was to replace a file leaves that file as it was.
TEST(PluginExports, ACopyOntoAFullDiskFailsAndLeavesNothing)
{
    PluginHost host(std::string(FAKE_PLUGIN_DIR) + "/libmerrow_fake.so");
    TempDir dir;
    const std::string source = dir.Folder() + "a.fkr";
    WriteFile(source, std::string(64 * 1024, 'r'));
    testsupport::FullDisk disk;
    const std::string kept = disk.Folder() + "kept.fkr";
    // The file to be replaced is written before the disk is filled.
    WriteFile(kept, "kept");
    disk.Fill();
    // The kind of full disk used is printed if the check fails.
    EXPECT_EQ(host.CopyFile(source.c_str(), (disk.Folder() + "new.fkr").c_str(), 1), 1) << disk.Kind();
    EXPECT_EQ(host.CopyFile(source.c_str(), kept.c_str(), 0), 1);
    EXPECT_EQ(ReadFile(kept), "kept");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path()))
        left.push_back(entry.path().filename());
    // Neither failed copy may leave a partial or temporary file behind.
    EXPECT_EQ(left, std::vector<std::string>{"kept.fkr"});
}
