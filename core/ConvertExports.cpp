// The conversion and separation exports of the playback core. Each finds
// its handle among those its family handed out.

#include "AVConvert.h"
#include "GPSDataSeparation.h"
#include "HandleTable.h"
#include "SrcData.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// This caps what Pieces returns, and text past the 16th piece is ignored.
constexpr int kMaxPieces = 16;
// This is the plug-in record that OpenConvertEx builds: a 32-byte name field, then four int32
// values at offsets 32, 36, 40 and 44.
constexpr size_t kPluginRecordBytes = 48;
// This is one byte short of the name field, so the zero-filled record keeps the name
// NUL-terminated.
constexpr size_t kPluginNameChars = 31;
constexpr size_t kPluginNameBytes = 32;

// Runs `body`; anything thrown answers 1.
template <typename Body>
int Guarded(Body body)
{
    // Every export runs inside this, so no exception leaves an export; a throw answers 1, the same
    // as a refused argument.
    try {
        return body();
    } catch (...) {
        return 1;
    }
}

// At most kMaxPieces pieces of the text between ';'; an empty last piece
// (a trailing ';') does not count.
std::vector<std::string> Pieces(const char* text)
{
    // For example, "a;;b;" gives "a", "" and "b", and an empty text gives no pieces. The text must
    // not be null.
    std::vector<std::string> pieces;
    std::string_view rest(text);
    while (!rest.empty() && static_cast<int>(pieces.size()) < kMaxPieces) {
        const size_t end = rest.find(';');
        pieces.emplace_back(rest.substr(0, end));
        // With no ';' left, the piece just added was the rest of the text.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return pieces;
}

// body(job) for a conversion handle the core holds, else 1.
template <typename Body>
int WithJob(CAVConvert* handle, Body body)
{
    // The handle is looked up in the table before it is used, so a closed or unknown pointer
    // answers 1.
    return Guarded([&] { return ConvertHandles().Holds(handle) ? body(*handle) : 1; });
}

template <typename Body>
int WithSeparation(CGPSDataSeparation* handle, Body body)
{
    return Guarded([&] { return SeparationHandles().Holds(handle) ? body(*handle) : 1; });
}

// Hands out a job that opened.
int HandOut(std::unique_ptr<CAVConvert> job, CAVConvert** out)
{
    *out = job.release();
    // A job is registered only after a successful open. On a failed open the job stays in its
    // unique_ptr, which destroys it, and *out is left as it was.
    ConvertHandles().Add(*out);
    return 0;
}

} // namespace

TALVORE_API int __stdcall AVPLAY_OpenConvert(const char* plugin, char files[][MAX_PATH], int channels[], int count,
                                             int merge, int mainIndex, const char* passwords, int passwordCount,
                                             int* widths, int* heights, CAVConvert** out)
{
    return Guarded([&] {
        if (out == nullptr || files == nullptr || channels == nullptr) return 1;
        // The source count must lie between 1 and what CSrcData holds.
        if (count < 1 || count > CSrcData::kMaxSources) return 1;
        auto job = std::make_unique<CAVConvert>();
        const int result =
            job->OpenConvert(plugin, files, channels, count, merge, mainIndex, passwords, passwordCount, widths, heights);
        // A non-zero result from OpenConvert goes back to the caller unchanged.
        return result != 0 ? result : HandOut(std::move(job), out);
    });
}

TALVORE_API int __stdcall AVPLAY_OpenConvertEx(const char* plugin, const char* files, const char* channels, int count,
                                               int merge, int mainIndex, const char* passwords, int passwordCount,
                                               int* widths, int* heights, CAVConvert** out)
{
    return Guarded([&] {
        if (plugin == nullptr || files == nullptr || channels == nullptr || passwords == nullptr || out == nullptr)
            return 1;
        const std::vector<std::string> pluginPieces = Pieces(plugin);
        if (pluginPieces.empty()) return 1;
        char record[kPluginRecordBytes] = {};
        // The name is the first piece, cut to 31 characters.
        std::memcpy(record, pluginPieces[0].data(), std::min(pluginPieces[0].size(), kPluginNameChars));
        // Pieces 2 to 5 become int32 values. For example, "plug;1;2" stores 1 at offset 32 and 2
        // at offset 36 and leaves the rest 0, and a sixth piece is ignored. atoi gives 0 for text
        // that is not a number.
        for (size_t i = 1; i < pluginPieces.size() && i <= 4; ++i) {
            const int32_t value = std::atoi(pluginPieces[i].c_str());
            std::memcpy(record + kPluginNameBytes + 4 * (i - 1), &value, sizeof value);
        }

        const std::vector<std::string> filePieces = Pieces(files);
        const std::vector<std::string> channelPieces = Pieces(channels);
        // Only sources that have both a path and a channel count. For example, count 4 with three
        // paths and two channels becomes 2.
        const int given = static_cast<int>(std::min(filePieces.size(), channelPieces.size()));
        count = std::min(count, given);
        if (count < 1 || count > CSrcData::kMaxSources) return 1;
        // This rebuilds the fixed-width path rows and the channel array that the array form of
        // OpenConvert takes. The rows start zero-filled, so each accepted path ends in NUL.
        std::vector<char> fileTable(static_cast<size_t>(count) * MAX_PATH, 0);
        std::vector<int> channelTable(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            // A path that does not fit is refused, never cut.
            if (filePieces[i].size() >= MAX_PATH) return 1;
            std::memcpy(&fileTable[static_cast<size_t>(i) * MAX_PATH], filePieces[i].data(), filePieces[i].size());
            channelTable[static_cast<size_t>(i)] = std::atoi(channelPieces[i].c_str());
        }

        // With no passwords, a single zeroed slot is still passed with a count of 0.
        std::vector<char> passwordTable(static_cast<size_t>(CSrcData::kPasswordBytes), 0);
        int passwordsGiven = 0;
        if (passwordCount != 0) {
            const std::vector<std::string> passwordPieces = Pieces(passwords);
            passwordsGiven = static_cast<int>(passwordPieces.size());
            // There is one slot of kPasswordBytes per piece, at least one. Each slot keeps at most
            // kPasswordBytes - 1 bytes, so it stays NUL-terminated.
            passwordTable.assign(static_cast<size_t>(std::max(passwordsGiven, 1)) * CSrcData::kPasswordBytes, 0);
            for (int i = 0; i < passwordsGiven; ++i) {
                const std::string& piece = passwordPieces[static_cast<size_t>(i)];
                std::memcpy(&passwordTable[static_cast<size_t>(i) * CSrcData::kPasswordBytes], piece.data(),
                            std::min<size_t>(piece.size(), CSrcData::kPasswordBytes - 1));
            }
        }
        auto job = std::make_unique<CAVConvert>();
        // The password count passed is the smaller of the count asked for and the pieces given.
        const int result = job->OpenConvert(record, reinterpret_cast<const char(*)[MAX_PATH]>(fileTable.data()),
                                            channelTable.data(), count, merge, mainIndex, passwordTable.data(),
                                            std::min(passwordCount, passwordsGiven), widths, heights);
        // This clears the password copies before the buffer is freed, whether the open succeeded
        // or not.
        std::fill(passwordTable.begin(), passwordTable.end(), 0);
        return result != 0 ? result : HandOut(std::move(job), out);
    });
}

TALVORE_API int __stdcall AVPLAY_OpenConvertMerge(const char* plugin, char files[][MAX_PATH], int channel, int count,
                                                  int merge, const char* passwords, int passwordCount,
                                                  CAVConvert** out)
{
    return Guarded([&] {
        // A merge open takes one channel for all its files, and here its count is only checked to
        // be at least 1.
        if (out == nullptr || files == nullptr || count < 1) return 1;
        auto job = std::make_unique<CAVConvert>();
        const int result = job->OpenConvertMerge(plugin, files, channel, count, merge, passwords, passwordCount);
        return result != 0 ? result : HandOut(std::move(job), out);
    });
}

TALVORE_API int __stdcall AVPLAY_SetConvertCallBack(CAVConvert* handle, void* user, ConvertCallBack callBack)
{
    return WithJob(handle, [&](CAVConvert& job) {
        job.SetCallBack(user, callBack);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_StartConvert(CAVConvert* handle, int startMs, int endMs, const char* outFile,
                                              int frameIntervalMs)
{
    return WithJob(handle,
                   [&](CAVConvert& job) { return job.StartConvert(startMs, endMs, outFile, frameIntervalMs); });
}

TALVORE_API int __stdcall AVPLAY_StopConvert(CAVConvert* handle)
{
    return WithJob(handle, [](CAVConvert& job) {
        job.StopConvert();
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_GetConvertEnd(CAVConvert* handle, _tagConvertEnd* end)
{
    // This answers 1 when end is null or before the conversion has ended.
    return WithJob(handle, [&](CAVConvert& job) { return end != nullptr && job.GetEnd(*end) ? 0 : 1; });
}

TALVORE_API int __stdcall AVPLAY_CloseConvert(CAVConvert* handle)
{
    return Guarded([&] {
        // Removing first means that a second close of the same handle, or a handle never handed
        // out, answers 1 and deletes nothing.
        if (!ConvertHandles().Remove(handle)) return 1;
        // The job is closed before its memory is freed.
        handle->CloseConvert();
        delete handle;
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_OpenGPSDataSeparation(const char* plugin, const char* file, int channel,
                                                       const char* password, CGPSDataSeparation** out)
{
    return Guarded([&] {
        if (out == nullptr || file == nullptr) return 1;
        auto separation = std::make_unique<CGPSDataSeparation>();
        const int result = separation->Open(plugin, file, channel, password);
        if (result != 0) return result;
        *out = separation.release();
        // As in HandOut, a separation is registered only after it has opened; a failed open
        // returns its result and destroys the object.
        SeparationHandles().Add(*out);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetGPSDataMsgCallBack(CGPSDataSeparation* handle, void* user,
                                                       GPSDataMsgCallBack callBack)
{
    return WithSeparation(handle, [&](CGPSDataSeparation& separation) {
        separation.SetMsgCallBack(user, callBack);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetGPSDataFrameCallBack(CGPSDataSeparation* handle, void* user,
                                                         GPSDataFrameCallBack callBack)
{
    return WithSeparation(handle, [&](CGPSDataSeparation& separation) {
        separation.SetFrameCallBack(user, callBack);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_StartSeparation(CGPSDataSeparation* handle)
{
    // Start's result is passed back unchanged.
    return WithSeparation(handle, [](CGPSDataSeparation& separation) { return separation.Start(); });
}

TALVORE_API int __stdcall AVPLAY_StopSeparation(CGPSDataSeparation* handle)
{
    return WithSeparation(handle, [](CGPSDataSeparation& separation) {
        separation.Stop();
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_CloseSeparation(CGPSDataSeparation* handle)
{
    return Guarded([&] {
        if (!SeparationHandles().Remove(handle)) return 1;
        delete handle; // stops the worker first
        return 0;
    });
}
