// Preloaded (LD_PRELOAD) into the player by player_bench, this library
// stands between the playback core and the display library: it passes every
// call on and counts, per channel, the new pictures the core draws and the
// paints that bring a picture to the screen, into the file named by
// ZV_BENCH_PICTURE_COUNTS (PictureCounts.h), and those painted later than
// their time on the group's clock (the play time of the group the program
// opened, AVPLAY_GetPlayTime, against the picture's pts from the group's
// start). The program itself is not
// changed. Its display callback is put in place of the core's on every
// drawing handle and calls the core's one in turn; the display library calls
// it at the end of each paint of the handle's window (on the user-interface
// thread), so a paint is counted once the picture is in the window. It also
// counts the bytes the program reads from the recording the bench names
// (read, pread: the calls every reader of the program's files comes down to)
// and, when ZV_BENCH_READ_LOG names a file, writes a line for each such
// read there: the process, the thread's name, the offset, the bytes and the
// callers as module+offset (`addr2line -f -C -e MODULE OFFSET` names each),
// so that the bytes can be laid at the doors of the parts of the program
// that read them.

#include "AVPlay.h"
#include "AVShow.h"
#include "PictureCounts.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

using playerbench::PictureCounts;

namespace {

// The function of the name in the library after this one (the display
// library, the playback core).
template <typename Fn> Fn Next(Fn, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

PictureCounts* MapCounts()
{
    const char* path = std::getenv(playerbench::kCountsVariable);
    if (path == nullptr) return nullptr;
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* shared = mmap(nullptr, sizeof(PictureCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return shared == MAP_FAILED ? nullptr : static_cast<PictureCounts*>(shared);
}

// Null when the bench named no counter file: then calls only pass on.
PictureCounts* Counts()
{
    static PictureCounts* const counts = MapCounts();
    return counts;
}

struct Handle
{
    int channel = -1;
    void* user = nullptr; // the core's display callback and its value
    AVSHOW_DisplayCB callback = nullptr;
    std::uint64_t handed = 0;      // new pictures drawn
    std::uint64_t handedShown = 0; // `handed` at the last paint
    std::int64_t handedPts = 0;    // of the last new picture
};

std::mutex g_lock;
std::map<int, Handle> g_handles; // guarded by g_lock; by drawing handle

// The playback group the program opened last (null when closed) and its
// start pts; guarded by g_groupLock.
std::mutex g_groupLock;
CMulPlay* g_group = nullptr;
std::int64_t g_groupStart = 0;

// How far the group's clock stands past a picture's time, in ms; 0 without
// an open group.
std::int64_t LateMs(std::int64_t pts)
{
    std::lock_guard guard(g_groupLock);
    static const auto playTime = Next(decltype(&AVPLAY_GetPlayTime){}, "AVPLAY_GetPlayTime");
    int playMs = 0;
    if (g_group == nullptr || playTime(g_group, &playMs) != 0) return 0;
    return playMs - (pts - g_groupStart) / 1000;
}

void OnGroupOpened(CMulPlay* group)
{
    static const auto fileInfo = Next(decltype(&AVPLAY_GetFileInfo){}, "AVPLAY_GetFileInfo");
    _tagRecFileInfo info{};
    if (fileInfo(group, &info) != 0) return;
    std::lock_guard guard(g_groupLock);
    g_group = group;
    g_groupStart = info.beginPts;
}

bool IsChannel(int channel)
{
    return channel >= 0 && channel < playerbench::kChannels;
}

void __stdcall OnPainted(int channel, HDC dc, int width, int height, int x, int y, int drawWidth,
                         int drawHeight, int mirrored, void* user)
{
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(user));
    Handle handle;
    bool fresh = false;
    {
        std::lock_guard guard(g_lock);
        const auto it = g_handles.find(id);
        if (it == g_handles.end()) return;
        fresh = it->second.handed != it->second.handedShown;
        it->second.handedShown = it->second.handed;
        handle = it->second;
    }
    if (PictureCounts* counts = Counts(); counts != nullptr && IsChannel(channel)) {
        ++counts->painted[channel];
        if (fresh) ++counts->shown[channel];
        if (fresh && LateMs(handle.handedPts) > playerbench::kLateMs) ++counts->late[channel];
        if (channel == 0) {
            counts->paneWidth = drawWidth;
            counts->paneHeight = drawHeight;
        }
    }
    if (handle.callback != nullptr)
        handle.callback(channel, dc, width, height, x, y, drawWidth, drawHeight, mirrored, handle.user);
}

void* UserOf(int handle)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(handle));
}

// The read log's file, or null when none was asked for; its lines are
// written whole under the lock.
std::FILE* ReadLog()
{
    static std::FILE* const log = [] {
        const char* path = std::getenv(playerbench::kReadLogVariable);
        return path == nullptr ? nullptr : std::fopen(path, "ae");
    }();
    return log;
}

std::mutex g_logLock;

// One line of the read log: who read `got` bytes at `offset`, and through
// which callers (this library's own frame left out).
void LogRead(std::int64_t offset, ssize_t got)
{
    std::FILE* log = ReadLog();
    if (log == nullptr) return;
    constexpr int kFrames = 24;
    void* frames[kFrames];
    const int depth = backtrace(frames, kFrames);
    char thread[16] = "?";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    std::replace(std::begin(thread), std::end(thread), ' ', '_'); // one field of the line
    std::lock_guard guard(g_logLock);
    std::fprintf(log, "%d %s %lld %lld", static_cast<int>(getpid()), thread, static_cast<long long>(offset),
                 static_cast<long long>(got));
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&LogRead), &self);
    for (int i = 0; i < depth; ++i) {
        Dl_info info{};
        // A return address lies past its call: one byte back names the call.
        const auto at = reinterpret_cast<std::uintptr_t>(frames[i]) - 1;
        const bool named = dladdr(reinterpret_cast<void*>(at), &info) != 0 && info.dli_fname != nullptr;
        if (named && info.dli_fbase == self.dli_fbase) continue;
        if (named)
            std::fprintf(log, " %s+0x%llx", info.dli_fname,
                         static_cast<unsigned long long>(at - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
        else
            std::fprintf(log, " ?+0x%llx", static_cast<unsigned long long>(at));
    }
    std::fputc('\n', log);
    std::fflush(log);
}

constexpr std::int64_t kAtPosition = -1; // a read at the file position

// Adds the bytes of a read at `offset` to the count when `fd` is the
// recording.
void CountRead(int fd, std::int64_t offset, ssize_t got)
{
    PictureCounts* counts = Counts();
    if (counts == nullptr || got <= 0 || counts->recordingInode == 0) return;
    struct stat status{};
    if (fstat(fd, &status) != 0 || status.st_ino != counts->recordingInode ||
        status.st_dev != counts->recordingDevice)
        return;
    counts->recordingBytesRead += static_cast<std::uint64_t>(got);
    // The read moved the position on past its bytes.
    LogRead(offset == kAtPosition ? lseek(fd, 0, SEEK_CUR) - got : offset, got);
}

} // namespace

extern "C" {

int __stdcall AVPLAY_OpenFile(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel,
                              const HWND* wnd, int count, const char* passwords, int passwordCount,
                              int checkPassword, CMulPlay** out)
{
    static const auto open = Next(&AVPLAY_OpenFile, "AVPLAY_OpenFile");
    const int result =
        open(plugin, files, subChannel, wnd, count, passwords, passwordCount, checkPassword, out);
    if (result == 0 && out != nullptr) OnGroupOpened(*out);
    return result;
}

int __stdcall AVPLAY_OpenFileEx(const char* plugin, const char* files, const char* subChannels,
                                const char* wnds, int count, CMulPlay** out)
{
    static const auto open = Next(&AVPLAY_OpenFileEx, "AVPLAY_OpenFileEx");
    const int result = open(plugin, files, subChannels, wnds, count, out);
    if (result == 0 && out != nullptr) OnGroupOpened(*out);
    return result;
}

int __stdcall AVPLAY_CloseFile(CMulPlay* group)
{
    static const auto close = Next(&AVPLAY_CloseFile, "AVPLAY_CloseFile");
    {
        std::lock_guard guard(g_groupLock);
        if (g_group == group) g_group = nullptr;
    }
    return close(group);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    static const auto next = Next(&read, "read");
    const ssize_t got = next(fd, buffer, size);
    CountRead(fd, kAtPosition, got);
    return got;
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    static const auto next = Next(&pread, "pread");
    const ssize_t got = next(fd, buffer, size, offset);
    CountRead(fd, offset, got);
    return got;
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
{
    static const auto next = Next(&pread64, "pread64");
    const ssize_t got = next(fd, buffer, size, offset);
    CountRead(fd, offset, got);
    return got;
}

int __stdcall AVSHOW_DWOpenDraw(int* handle)
{
    static const auto open = Next(&AVSHOW_DWOpenDraw, "AVSHOW_DWOpenDraw");
    static const auto setCallback = Next(&AVSHOW_DWSetDisplayCB, "AVSHOW_DWSetDisplayCB");
    const int result = open(handle);
    if (result != 0) return result;
    {
        std::lock_guard guard(g_lock);
        g_handles[*handle] = Handle{};
    }
    setCallback(*handle, UserOf(*handle), &OnPainted);
    return result;
}

int __stdcall AVSHOW_DWCloseDraw(int handle)
{
    static const auto close = Next(&AVSHOW_DWCloseDraw, "AVSHOW_DWCloseDraw");
    {
        std::lock_guard guard(g_lock);
        g_handles.erase(handle);
    }
    return close(handle);
}

int __stdcall AVSHOW_DWSetIndex(int handle, int channel)
{
    static const auto setIndex = Next(&AVSHOW_DWSetIndex, "AVSHOW_DWSetIndex");
    const int result = setIndex(handle, channel);
    std::lock_guard guard(g_lock);
    if (const auto it = g_handles.find(handle); result == 0 && it != g_handles.end())
        it->second.channel = channel;
    return result;
}

int __stdcall AVSHOW_DWDrawYUV420(int handle, const std::uint8_t* y, int yStride, const std::uint8_t* u,
                                  const std::uint8_t* v, int uvStride, int redraw, std::int64_t pts)
{
    static const auto draw = Next(&AVSHOW_DWDrawYUV420, "AVSHOW_DWDrawYUV420");
    int channel = -1;
    // Counted before the picture is handed on, so that its paint, which may
    // run before the call returns, finds it counted.
    if (redraw == 0) {
        std::lock_guard guard(g_lock);
        if (const auto it = g_handles.find(handle); it != g_handles.end()) {
            ++it->second.handed;
            it->second.handedPts = pts;
            channel = it->second.channel;
        }
    }
    const int result = draw(handle, y, yStride, u, v, uvStride, redraw, pts);
    if (result != 0 && redraw == 0) {
        std::lock_guard guard(g_lock);
        if (const auto it = g_handles.find(handle); it != g_handles.end()) --it->second.handed;
    }
    if (PictureCounts* counts = Counts(); counts != nullptr && result == 0 && IsChannel(channel))
        ++counts->handed[channel];
    return result;
}

int __stdcall AVSHOW_DWSetDisplayCB(int handle, void* user, AVSHOW_DisplayCB callback)
{
    static const auto setCallback = Next(&AVSHOW_DWSetDisplayCB, "AVSHOW_DWSetDisplayCB");
    {
        std::lock_guard guard(g_lock);
        const auto it = g_handles.find(handle);
        if (it == g_handles.end()) return setCallback(handle, user, callback);
        it->second.user = user;
        it->second.callback = callback;
    }
    return setCallback(handle, UserOf(handle), &OnPainted);
}

} // extern "C"
