#pragma once

// The GPS export library's interface: exports the GPS and G-sensor data of a
// recording group, read through the format plug-ins, into a KML track, NMEA
// "$GPRMC" text, pipe-separated text or "$SENSOR" text, or hands each
// information frame to the caller.
//
// Every export returns 0 for success and 1 for failure or a null handle;
// GpsDataExport_OpenFile also answers 2 for a password-locked recording. A
// handle comes from GpsDataExport_OpenFile and is freed only by
// GpsDataExport_CloseFile. Texts are UTF-8.
//
// Order: GpsDataExport_Initialize once per process; per export OpenFile,
// ExportFile (without it every frame goes to the frame callback),
// GetFilePath, the callback setters, then Start (the end callback tells the
// export is complete; then Stop and CloseFile from the client's own thread,
// never from a callback) or ReadInfoFrame (returns when all is out) and
// CloseFile; GpsDataExport_UnInitialize once after the last job is closed.

#include "AVFileContract.h"
#include "HorvendExport.h"

#include <cstdint>

// One information frame (_tagInfoFrame) of the channel with that index in
// the arrays given to GpsDataExport_OpenFile, pts in microseconds. Called on
// a reader thread (or the thread of GpsDataExport_ReadInfoFrame) with the
// job's locks held; the data lives only during the call. The result is not
// used.
using BFrameCallBack = void(__stdcall*)(int channel, const char* data, int length, int64_t pts, void* user);
// The export is complete; called once on the job's clock thread with the job
// lock held; the reason is always 0 and the result is not used.
using EndCallBack = int(__stdcall*)(int reason, void* user);

// The output chosen by GpsDataExport_ExportFile.
enum GpsExportType : int {
    GPS_EXPORT_CALLBACK = 0, // no file: every frame to the frame callback
    GPS_EXPORT_KML = 1,      // ".kml": one point per valid fix
    GPS_EXPORT_GPRMC = 2,    // ".txt": one "$GPRMC" sentence per GPS block
    GPS_EXPORT_PIPE = 3,     // ".txt": one pipe-separated line per frame
    GPS_EXPORT_SENSOR = 4,   // ".txt": one "$SENSOR" line per G-sensor block
};

inline constexpr int kGpsExportMaxChannels = 10;

// Opaque export job.
struct GpsExportJob;
using GpsExportHandle = GpsExportJob*;

// Loads and initialises every plug-in libmerrow_*.so of every folder
// plugin/avfile_*/ of the application folder (the program's folder, or where
// "AppPath.INI" beside this library redirects it); 0.
HORVEND_API int __stdcall GpsDataExport_Initialize();
// Uninitialises and unloads every plug-in; 1 (and nothing unloaded) while an
// export job is still open, else 0.
HORVEND_API int __stdcall GpsDataExport_UnInitialize();
// The first plug-in, in file-name order, whose folder check answers 0: its
// file name into `plugin` (260 bytes) and 0; 1 when none does.
HORVEND_API int __stdcall GpsDataExport_CheckFolder(const char* folder, char* plugin);
// The named plug-in's recording-group search, its callback on the calling
// thread; 1 when no plug-in of that name is loaded.
HORVEND_API int __stdcall GpsDataExport_SearchFile(const char* folder, const char* plugin, void* user,
                                                   SearchFileCallBack cb);
// Opens the first min(count, 10) files, paths[i] as channel channels[i],
// through the named plug-in (null: the first that opens each file). 0 and the
// handle; else *handle is untouched and the result is 1 (count below 1,
// nothing opened) or the first failing channel's open result (2: locked).
HORVEND_API int __stdcall GpsDataExport_OpenFile(const char* plugin, const char paths[][MAX_PATH], const int* channels,
                                                 int count, GpsExportHandle* handle);
// Chooses the output (GpsExportType) and creates its file under a unique
// name: basePath plus ".kml" or ".txt", else with "_1" up to "_200" before
// the extension; a name this process reserved is taken, an empty file of
// the user's is not. A basePath that is not
// absolute is placed in GPSDATA/ of the user's data folder; its name part is
// cleaned of separators and characters file names should not hold. 1 when no
// file can be created or its head cannot be written (the type is kept;
// nothing is written, nothing is left), else 0.
HORVEND_API int __stdcall GpsDataExport_ExportFile(GpsExportHandle handle, int type, const char* basePath);
// The output file's path with its terminator into `out` (size bytes). 1 when
// no file is chosen or the path does not fit (out then holds "" when size >
// 0), else 0.
HORVEND_API int __stdcall GpsDataExport_GetFilePath(GpsExportHandle handle, char* out, int size);
HORVEND_API int __stdcall GpsDataExport_SetBFrameCallBack(GpsExportHandle handle, void* user, BFrameCallBack cb);
HORVEND_API int __stdcall GpsDataExport_SetEndCallBack(GpsExportHandle handle, void* user, EndCallBack cb);
// Seeks every channel to its start + startMs, limits it to its start + endMs
// (0 or the channel's duration: to its end) and starts the readers and the
// clock; 0.
HORVEND_API int __stdcall GpsDataExport_Start(GpsExportHandle handle, int startMs, int endMs);
// Stops the readers and the clock, waiting for them; a read in progress ends
// at its next frame. Also ends a GpsDataExport_ReadInfoFrame running on
// another thread. 0.
HORVEND_API int __stdcall GpsDataExport_Stop(GpsExportHandle handle);
// Non-zero holds the job's clock (so the end callback waits); reading goes
// on. 0.
HORVEND_API int __stdcall GpsDataExport_Pause(GpsExportHandle handle, int pause);
// Reads every channel from its beginning to its end on the calling thread and
// dispatches its information frames; 0.
HORVEND_API int __stdcall GpsDataExport_ReadInfoFrame(GpsExportHandle handle);
// Stops, closes the channels, finishes and closes the output file and frees
// the job. 0; 1 when the output file could not be written whole (a write,
// the flush to the disk or the close failed, as on a full disk): the file
// is then removed, never left cut short under its name.
HORVEND_API int __stdcall GpsDataExport_CloseFile(GpsExportHandle handle);
