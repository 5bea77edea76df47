// A child process for the tests of the program's end while it writes an
// output: it runs one recording copy, one conversion or one GPS export as
// the main window does, ends on SIGTERM as the program does (with the
// termination signals' watchdog), and at its ordinary end stops what still
// runs as the main window's end does.
//   end_child copy <recording> <target file>
//   end_child convert <recording> <output folder>
//   end_child export <recording> <output folder>   (NMEA text of channel 1)
// It prints "ready" once it can start, starts its work when a line comes on
// its standard input, and prints "ending" when its ordinary end begins.

#include "AVConvert.h"
#include "AVPlay.h"
#include "GpsDataExport.h"
#include "RecordingCopy.h"
#include "RegularFile.h"
#include "TerminationSignals.h"
#include "UniqueFile.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr char kPlugin[] = "libmerrow_dax.so";

// The recording's four channels merged, as a conversion of a whole group.
CAVConvert* OpenMerged(const std::string& recording)
{
    char files[4][MAX_PATH] = {};
    int channels[4] = {};
    for (int i = 0; i < 4; ++i) {
        std::strncpy(files[i], recording.c_str(), MAX_PATH - 1);
        channels[i] = i;
    }
    CAVConvert* job = nullptr;
    if (AVPLAY_OpenConvert(kPlugin, files, channels, 4, 1, 0, nullptr, 0, nullptr, nullptr, &job) != 0) return nullptr;
    return job;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    const std::string mode = argv[1];
    const std::string source = argv[2];
    const std::string target = argv[3];
    AVPLAY_Initialize();
    GpsDataExport_Initialize();
    const CTerminationSignals termination([] { QCoreApplication::quit(); });
    CAVConvert* job = mode == "convert" ? OpenMerged(source) : nullptr;
    if (mode == "convert" && job == nullptr) return 3;
    GpsExportHandle exporting = nullptr;
    if (mode == "export") {
        char files[1][MAX_PATH] = {};
        std::strncpy(files[0], source.c_str(), MAX_PATH - 1);
        const int channel = 0;
        if (GpsDataExport_OpenFile(kPlugin, files, &channel, 1, &exporting) != 0) return 3;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);

    std::unique_ptr<CRecordingCopy> copy;
    CFileDescriptor reserved;
    std::string path;
    if (exporting != nullptr) {
        if (GpsDataExport_ExportFile(exporting, GPS_EXPORT_GPRMC, (target + "out").c_str()) != 0 ||
            GpsDataExport_Start(exporting, 0, 0) != 0)
            return 4;
    } else if (job == nullptr) {
        copy = std::make_unique<CRecordingCopy>(kPlugin, source, target);
    } else {
        // The output's name reserved, as the conversion dialog does.
        reserved = CreateUniqueFile(target + "out", ".mp4", 99, path);
        if (!reserved.IsOpen() || AVPLAY_StartConvert(job, 0, 60000, path.c_str(), 40) != 0) return 4;
    }
    app.exec();

    std::cout << "ending" << std::endl;
    copy.reset();
    if (job != nullptr) {
        AVPLAY_StopConvert(job);
        AVPLAY_CloseConvert(job);
    }
    if (exporting != nullptr) {
        GpsDataExport_Stop(exporting);
        GpsDataExport_CloseFile(exporting);
    }
    // A reserved name that received nothing goes, as the dialog's does.
    struct stat status{};
    if (reserved.IsOpen() && fstat(reserved.Get(), &status) == 0 && status.st_size == 0)
        RemoveOutputFile(path.c_str(), IdentityOf(reserved.Get()));
    GpsDataExport_UnInitialize();
    AVPLAY_UnInitialize();
    return 0;
}
