// zorvane-demo-writer [--] <folder>: writes the demo recordings into the
// folder: two day folders of .264 recordings, each a minute of four channels
// at 640x360 and 25 frames per second, with sound, a GPS track and G-sensor
// readings; every second recording of a day is an alarm recording. Beside
// them, one group of each other recorder family in a folder of its own, and
// a recorder disk image in disk/. A recording that is already there is
// never replaced: the writer stops. -h or --help prints the usage; another
// option, a second folder or none prints it too and ends with status 2.

#include "DaxDemo.h"
#include "DiskDemo.h"
#include "Mp4File.h"
#include "NirkDemo.h"
#include "OjuFile.h"
#include "PartnerDemo.h"
#include "QorDemo.h"
#include "SvrDemo.h"
#include "WuvDemo.h"
#include "ZekDemo.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

namespace {

void PrintUsage(std::FILE* stream, const char* program)
{
    std::fprintf(stream,
                 "usage: %s [--] <folder>\n"
                 "Writes the demo recordings into the folder (made when missing).\n"
                 "  -h, --help  this text\n"
                 "  --          the next argument is the folder, even when it starts with '-'\n",
                 program);
}

} // namespace

int main(int argc, char** argv)
{
    // Options first; a folder named like an option follows "--".
    const char* folderArgument = nullptr;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!optionsEnd && (argument == "-h" || argument == "--help")) {
            PrintUsage(stdout, argv[0]);
            return 0;
        }
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if ((!optionsEnd && argument.size() > 1 && argument[0] == '-') || argument.empty() ||
                   folderArgument != nullptr) {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n", argv[0], argv[i]);
            PrintUsage(stderr, argv[0]);
            return 2;
        } else {
            folderArgument = argv[i];
        }
    }
    if (folderArgument == nullptr) {
        PrintUsage(stderr, argv[0]);
        return 2;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        const std::filesystem::path folder = folderArgument;
        const daxfixture::DemoOptions options;
        const auto recordings = daxfixture::WriteDemoFolder(folder, options);
        for (const auto& recording : recordings) {
            std::printf("%s  %d key frames%s\n", recording.path.lexically_relative(folder).string().c_str(),
                        recording.keyFrames, recording.alarm ? "  alarm" : "");
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf(
            "%zu recordings written in %.1f s: %d s each, %d channels at %dx%d and %d fps, G.711 sound on "
            "the first channel, a GPS and a G-sensor reading every second; 'A' in a name marks an alarm "
            "recording\n",
            recordings.size(), seconds, options.seconds, options.channels, options.width, options.height,
            options.frameRate);
        const auto qor = qorfixture::WriteQorDemo(folder / "grec", {});
        std::printf("grec/: one group of %zu channels, .grec files of a recorder with AAC sound\n", qor.size());
        const auto zek = zekfixture::WriteZekDemo(folder / "hdt", {});
        std::printf("hdt/: one group of %zu channels in the recorder's channel folders, .hdt files with G.711 "
                    "sound\n",
                    zek.size());
        for (const auto& recording : wuvfixture::WriteWuvDemo(folder / "wuv")) {
            std::printf("%s  Wuv, %d channels%s%s\n", recording.path.lexically_relative(folder).string().c_str(),
                        recording.channels, recording.twoStreams ? " in two streams" : "",
                        recording.closed ? "" : ", not closed by the recorder");
        }
        for (const auto& recording : bremasffixture::WritePartnerDemo(folder / "partner", {})) {
            std::printf("%s  partner recorder, channel %d, %d pictures\n",
                        recording.path.lexically_relative(folder).string().c_str(), recording.channel,
                        recording.videoFrames);
        }
        const auto mp4 = mp4fixture::WriteMp4Demo(folder / "mp4");
        std::printf("%s  MP4, %d pictures, AAC sound, %zu GPS readings\n",
                    mp4.path.lexically_relative(folder).string().c_str(), mp4.videoFrames, mp4.gps.size());
        for (const auto& recording : ojufixture::WriteOjuDemo(folder / "oju")) {
            std::printf("%s  elementary stream, channel %d, %d pictures\n",
                        recording.path.lexically_relative(folder).string().c_str(), recording.channel,
                        recording.videoFrames);
        }
        const auto svr = molkfixture::WriteSvrDemoGroup(folder / "svr", {});
        std::printf("svr/: one .svr group of %zu channels, %d key frames each, G.726 sound and GPS\n",
                    svr.channels.size(), svr.channels.front().keyFrames);
        const auto h264 = nirkfixture::WriteNirkDemoGroup(folder / "h264", {});
        std::printf("h264/: one device-typed .h264 group of %zu channels, %d key frames each, G.726 sound, GPS, "
                    "G-sensor and the recorder's texts\n",
                    h264.channels.size(), h264.channels.front().keyFrames);
        const auto disk = diskfixture::WriteDiskDemo(folder / "disk");
        std::printf("%s  recorder disk image, %d channels of %d s, %d pictures each, %d GPS readings\n",
                    disk.image.lexically_relative(folder).string().c_str(), disk.channels, disk.seconds,
                    disk.videoFrames, disk.gpsReadings);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
