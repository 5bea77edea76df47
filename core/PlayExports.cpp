// The playback interface: each export finds its handle among those it
// handed out, checks its channel and forwards to the plug-in manager, the
// playback group or the channel. Nothing thrown passes out.

#include "AVPlay.h"

#include "AVFile.h"
#include "AVFileMgr.h"
#include "AVShow.h"
#include "CoreLog.h"
#include "HandleTable.h"
#include "MulPlay.h"
#include "Player.h"
#include "StringUtil.h"
#include "VDECH264.h"
#include "WaterMark.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Turns the flat export surface into calls on playback groups. Guarded catches and logs
// exceptions, WithGroup adds the check that the handle is in GroupHandles, and WithChannel adds
// the lookup of one slot. An unknown handle or an empty channel therefore answers the failure
// value (1 unless another is given) before any body runs. A group enters the handle table only
// after OpenFile succeeds, and it leaves the table before it is closed and deleted. The
// static_assert ties the interface's channel limit to the group's slot count, so any channel index
// valid for the interface is also in range for GetPlayer.
static_assert(AVPLAY_MAX_CHANNELS == kMaxPlayChannels);

namespace {

// Runs body and answers its result, or `failure` when it throws.
template <typename Body>
int Guarded(int failure, const char* name, Body&& body) noexcept
{
    // Exceptions are caught here rather than left to reach the noexcept boundary, where the
    // language would call std::terminate.
    try {
        return body();
    } catch (const std::exception& e) {
        // A std::exception is logged with its what() text, anything else by export name only; both
        // fall through and answer the failure value.
        GetCoreLog(1)->WriteStrInfoEx(2, "%s failed: %s", name, e.what());
    } catch (...) {
        GetCoreLog(1)->WriteStrInfoEx(2, "%s failed", name);
    }
    return failure;
}

// body(group) for a handle the core holds, else `failure`.
template <typename Body>
int WithGroup(CMulPlay* h, const char* name, Body&& body, int failure = 1) noexcept
{
    // Holds(h) is tested before h is dereferenced, so a closed or foreign handle answers failure
    // without reaching the group.
    return Guarded(failure, name, [&] { return GroupHandles().Holds(h) ? body(*h) : failure; });
}

// body(player) for a held handle's channel, else 1.
template <typename Body>
int WithChannel(CMulPlay* h, int channel, const char* name, Body&& body) noexcept
{
    return WithGroup(h, name, [&](CMulPlay& group) {
        // GetPlayer returns null both for an index outside 0..19 and for an empty slot, so this
        // one test also covers bad channel numbers.
        CPlayer* player = group.GetPlayer(channel);
        return player != nullptr ? body(*player) : 1;
    });
}

// body(player) on every channel of the group; 0.
template <typename Body>
int ForEachChannel(CMulPlay& group, Body&& body)
{
    // Counts up to GetCount() and skips empty slots. Whatever body returns is not looked at, so
    // the export answers 0 even when one channel's call does nothing.
    for (int channel = 0; channel < group.GetCount(); ++channel)
        if (CPlayer* player = group.GetPlayer(channel)) body(*player);
    return 0;
}

CAVFileMgr& Manager()
{
    return *CAVFileMgr::GetInstance();
}

int OpenGroup(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel, const HWND* wnd, int count,
              const char* passwords, int passwordCount, int checkPassword, CMulPlay** out)
{
    // A null out fails before any group is built or any file opened.
    if (out == nullptr) return 1;
    // The unique_ptr owns the group while it opens, so a non-zero result or a throw destroys it
    // here and leaves *out unwritten.
    auto group = std::make_unique<CMulPlay>();
    const int result =
        group->OpenFile(plugin, files, subChannel, wnd, count, passwords, passwordCount, checkPassword);
    if (result != 0) return result;
    *out = group.release();
    // The group becomes reachable by handle only here, after it has fully opened.
    GroupHandles().Add(*out);
    return 0;
}

// The ';'-separated pieces of a text, or none when there are fewer than
// count of them.
bool Pieces(const char* text, int count, std::vector<std::string>* pieces)
{
    // A shortfall fails, but pieces beyond count are not; for example "a;b;c" with count 2 passes,
    // and the caller uses only a and b.
    SplitString(text, ';', *pieces);
    return static_cast<int>(pieces->size()) >= count;
}

// A whole decimal number, or false.
bool ParseDecimal(const std::string& text, long long* value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared because strtoll reports an out-of-range value only through it. end must
    // reach the NUL, so "12" gives 12 but "12x" fails. strtoll still accepts leading blanks and a
    // sign.
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

void CloseGroup(CMulPlay* group)
{
    // Close stops the channel and clock threads and deletes the players before the group object
    // itself is freed.
    group->Close();
    delete group;
}

} // namespace

TALVORE_API int __stdcall AVPLAY_Initialize()
{
    return Guarded(1, "AVPLAY_Initialize", [] {
        // Plug-ins load first so that later opens can find them. A throw in any step answers 1 and
        // leaves the earlier steps done.
        Manager().LoadPlugins();
        GetTheWaterMark().Load();
        AVSHOW_Initialize();
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_UnInitialize()
{
    return Guarded(1, "AVPLAY_UnInitialize", [] {
        // What is still open reads through the plug-ins that are unloaded next.
        CloseAllHandles();
        CAVFileMgr::Release();
        GetTheWaterMark().Unload();
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_CheckFileName(const char* file, char* pluginOut)
{
    return Guarded(1, "AVPLAY_CheckFileName", [&] { return Manager().CheckFileName(file, pluginOut); });
}

TALVORE_API int __stdcall AVPLAY_CheckFolder(const char* folder, const char* password, int reserved,
                                             int checkPassword, char* pluginOut, _tagTerminalInfo* terminal,
                                             _tagIOName* ioName)
{
    return Guarded(1, "AVPLAY_CheckFolder", [&] {
        return Manager().CheckFolder(folder, password, reserved, checkPassword, pluginOut, terminal, ioName);
    });
}

TALVORE_API int __stdcall AVPLAY_SearchDay(const char* folder, const char* plugin, void* user,
                                           SearchDayCallBack cb)
{
    return Guarded(1, "AVPLAY_SearchDay", [&] { return Manager().SearchDay(folder, plugin, user, cb); });
}

TALVORE_API int __stdcall AVPLAY_SearchFile(const char* folder, const char* plugin, void* user,
                                            SearchFileCallBack cb)
{
    return Guarded(1, "AVPLAY_SearchFile", [&] { return Manager().SearchFile(folder, plugin, user, cb); });
}

TALVORE_API int __stdcall AVPLAY_SearchAlarmFile(int alarmMask, const char* folder, const char* plugin, void* user,
                                                 SearchFileCallBack cb)
{
    return Guarded(1, "AVPLAY_SearchAlarmFile",
                   [&] { return Manager().SearchAlarmFile(alarmMask, folder, plugin, user, cb); });
}

TALVORE_API int __stdcall AVPLAY_SearchEvent(const char* folder, const char* plugin, void* user,
                                             SearchEventCallBack cb)
{
    return Guarded(1, "AVPLAY_SearchEvent", [&] { return Manager().SearchEvent(folder, plugin, user, cb); });
}

TALVORE_API int __stdcall AVPLAY_CopyFile(const char* plugin, const char* source, const char* target,
                                          int failIfExists)
{
    return Guarded(1, "AVPLAY_CopyFile", [&] { return Manager().CopyFile(plugin, source, target, failIfExists); });
}

TALVORE_API int __stdcall AVPLAY_SeparationFile(const char* plugin, int v1, int v2, int v3, int v4, int v5, int v6,
                                                int v7, int v8, int v9, int v10, int v11, int v12)
{
    // A throw answers 0 here, not 1. The twelve integers go to the manager unchanged and in order.
    return Guarded(0, "AVPLAY_SeparationFile", [&] {
        return Manager().SeparationFile(plugin, SeparationArgs{v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12});
    });
}

TALVORE_API int __stdcall AVPLAY_OpenFile(const char* plugin, const char (*files)[MAX_PATH], const int* subChannel,
                                          const HWND* wnd, int count, const char* passwords, int passwordCount,
                                          int checkPassword, CMulPlay** out)
{
    return Guarded(1, "AVPLAY_OpenFile", [&] {
        // A missing list or a negative count becomes a count of 0, so OpenFile is never given a
        // count for passwords that do not exist.
        if (passwords == nullptr || passwordCount < 0) passwordCount = 0;
        // OpenFile's code passes through unchanged: 1 for a bad count or path, 2 for a password
        // lock, or a channel's open code when none opens.
        return OpenGroup(plugin, files, subChannel, wnd, count, passwords, passwordCount, checkPassword, out);
    });
}

TALVORE_API int __stdcall AVPLAY_OpenFileEx(const char* plugin, const char* files, const char* subChannels,
                                            const char* wnds, int count, CMulPlay** out)
{
    return Guarded(1, "AVPLAY_OpenFileEx", [&] {
        // All three lists are required.
        if (files == nullptr || subChannels == nullptr || wnds == nullptr) return 1;
        // count is held to AVPLAY_MAX_TEXT_ENTRIES, the size of the tables below, before anything
        // is split or indexed.
        if (count < 1 || count > AVPLAY_MAX_TEXT_ENTRIES) return 1;
        std::vector<std::string> fileList, subList, wndList;
        if (!Pieces(files, count, &fileList) || !Pieces(subChannels, count, &subList) ||
            !Pieces(wnds, count, &wndList))
            return 1;
        // The tables start zeroed, so rows past count stay empty and each used row gets its NUL
        // from the copy.
        char table[AVPLAY_MAX_TEXT_ENTRIES][MAX_PATH] = {};
        int subTable[AVPLAY_MAX_TEXT_ENTRIES] = {};
        HWND wndTable[AVPLAY_MAX_TEXT_ENTRIES] = {};
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            // A name of MAX_PATH bytes or more leaves no room for its NUL, and it fails the whole
            // open before any channel is touched.
            if (fileList[i].size() >= MAX_PATH) return 1;
            // size()+1 copies the terminating NUL as well.
            std::memcpy(table[i], fileList[i].c_str(), fileList[i].size() + 1);
            // atoi gives 0 for text that is not a number, so a malformed sub-channel is taken as 0
            // rather than refused.
            subTable[i] = std::atoi(subList[i].c_str());
            // A window is given by its id; it is only ever looked up.
            long long id = 0;
            // An empty piece leaves id at 0, which is a null window, so that channel has no
            // window. Any other text must be a whole decimal number: "1234" gives window 1234, but
            // "12ab" fails the open.
            if (!wndList[i].empty() && !ParseDecimal(wndList[i], &id)) return 1;
            wndTable[i] = reinterpret_cast<HWND>(static_cast<intptr_t>(id));
        }
        // This path passes no passwords and asks for no password check.
        return OpenGroup(plugin, table, subTable, wndTable, count, nullptr, 0, 0, out);
    });
}

TALVORE_API int __stdcall AVPLAY_CloseFile(CMulPlay* h)
{
    return Guarded(1, "AVPLAY_CloseFile", [&] {
        // Remove must succeed first, so a second close of the same handle answers 1 instead of
        // deleting twice, and other exports stop finding the group before it is torn down.
        if (h == nullptr || !GroupHandles().Remove(h)) return 1;
        CloseGroup(h);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_GetFileInfo(CMulPlay* h, _tagRecFileInfo* out)
{
    return WithGroup(h, "AVPLAY_GetFileInfo", [&](CMulPlay& group) { return group.GetFileInfo(out); });
}

TALVORE_API int __stdcall AVPLAY_GetFileInfoEx(CMulPlay* h, char* out)
{
    return WithGroup(h, "AVPLAY_GetFileInfoEx", [&](CMulPlay& group) {
        if (out == nullptr) return 1;
        _tagRecFileInfo info{};
        // GetFileInfo's answer is not looked at; info is zeroed beforehand.
        group.GetFileInfo(&info);
        const SYSTEMTIME start = info.start;
        // The six start fields are joined with no separator or padding, so the first piece varies
        // in length with their values; the remaining fields are comma-separated. Brace conversion
        // refuses narrowing at compile time, and snprintf truncates the text to
        // AVPLAY_FILEINFO_TEXT_BYTES.
        std::snprintf(out, AVPLAY_FILEINFO_TEXT_BYTES, "%d%d%d%d%d%d,%d,%d,%d,%" PRId64 ",%" PRId64, start.wYear,
                      start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond, int{info.durationMs},
                      int{info.channel}, int{info.alarm}, int64_t{info.beginPts}, int64_t{info.endPts});
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_GetTerminalInfo(CMulPlay* h, _tagTerminalInfo* out)
{
    // Terminal information always comes from channel 0's file; a channel without a file, or a null
    // out, answers 1.
    return WithChannel(h, 0, "AVPLAY_GetTerminalInfo", [&](CPlayer& player) {
        CAVFile* file = player.GetFile();
        return file != nullptr && out != nullptr ? file->GetTerminalInfo(out) : 1;
    });
}

TALVORE_API int __stdcall AVPLAY_GetIOName(CMulPlay* h, _tagIOName* out)
{
    return WithChannel(h, 0, "AVPLAY_GetIOName", [&](CPlayer& player) {
        CAVFile* file = player.GetFile();
        return file != nullptr && out != nullptr ? file->GetIOName(out) : 1;
    });
}

TALVORE_API int __stdcall AVPLAY_GetVideoSize(CMulPlay* h, int channel, int* width, int* height)
{
    return WithGroup(h, "AVPLAY_GetVideoSize", [&](CMulPlay& group) {
        // Unlike WithChannel, this answers 0 for an in-range channel whose slot is empty, and it
        // leaves *width and *height as they were.
        if (channel < 0 || channel >= kMaxPlayChannels || width == nullptr || height == nullptr) return 1;
        CPlayer* player = group.GetPlayer(channel);
        return player != nullptr ? player->GetVideoSize(width, height) : 0;
    });
}

TALVORE_API int __stdcall AVPLAY_ReadFirstGPSInfo(CMulPlay* h, int channel, int maxFrames, void* gps)
{
    return WithChannel(h, channel, "AVPLAY_ReadFirstGPSInfo",
                       [&](CPlayer& player) { return player.ReadFirstGPSInfo(maxFrames, gps); });
}

TALVORE_API int __stdcall AVPLAY_Play(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_Play", [](CMulPlay& group) { return group.Play(); });
}

TALVORE_API int __stdcall AVPLAY_Stop(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_Stop", [](CMulPlay& group) { return group.Stop(); });
}

TALVORE_API int __stdcall AVPLAY_Pause(CMulPlay* h, int pause)
{
    return WithGroup(h, "AVPLAY_Pause", [&](CMulPlay& group) { return group.Pause(pause); });
}

TALVORE_API int __stdcall AVPLAY_IsPause(CMulPlay* h)
{
    return WithGroup(
        h, "AVPLAY_IsPause", [](CMulPlay& group) { return group.IsPaused(); }, 0);
}

TALVORE_API int __stdcall AVPLAY_SetPlayRate(CMulPlay* h, int rateCode)
{
    return WithGroup(h, "AVPLAY_SetPlayRate", [&](CMulPlay& group) { return group.SetPlayRate(rateCode); });
}

TALVORE_API int __stdcall AVPLAY_SetFrameMode(CMulPlay* h, int direction)
{
    return WithGroup(h, "AVPLAY_SetFrameMode", [&](CMulPlay& group) { return group.SetFrameMode(direction); });
}

TALVORE_API int __stdcall AVPLAY_SetPlayMode(CMulPlay* h, int mainChannel, int mode)
{
    return WithGroup(h, "AVPLAY_SetPlayMode",
                     [&](CMulPlay& group) { return group.SetPlayMode(mainChannel, mode); });
}

TALVORE_API int __stdcall AVPLAY_GetPlayTime(CMulPlay* h, int* ms)
{
    return WithGroup(h, "AVPLAY_GetPlayTime",
                     [&](CMulPlay& group) { return ms != nullptr ? group.GetPlayTime(ms) : 1; });
}

TALVORE_API int __stdcall AVPLAY_SetPlayTime(CMulPlay* h, int ms)
{
    return WithGroup(h, "AVPLAY_SetPlayTime", [&](CMulPlay& group) { return group.SetPlayTime(ms); });
}

TALVORE_API int __stdcall AVPLAY_PlayFirstFrame(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_PlayFirstFrame", [](CMulPlay& group) { return group.PlayFirstFrame(); });
}

TALVORE_API int __stdcall AVPLAY_PlayOneFrame(CMulPlay* h, int keyStep, int keyFrames)
{
    return WithGroup(h, "AVPLAY_PlayOneFrame",
                     [&](CMulPlay& group) { return group.PlayOneFrame(keyStep, keyFrames); });
}

TALVORE_API int __stdcall AVPLAY_QuickSeekMode(CMulPlay* h, int on)
{
    return WithGroup(h, "AVPLAY_QuickSeekMode", [&](CMulPlay& group) {
        group.SetQuickSeekMode(on);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_ReadInfoFrame(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_ReadInfoFrame", [](CMulPlay& group) { return group.ReadInfoFrame(); });
}

TALVORE_API int __stdcall AVPLAY_SetMsgInitDraw(CMulPlay* h, HWND wnd, UINT msg)
{
    return WithGroup(h, "AVPLAY_SetMsgInitDraw", [&](CMulPlay& group) {
        group.SetMsgInitDraw(wnd, msg);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_PlaySound(CMulPlay* h, int channel)
{
    return WithGroup(h, "AVPLAY_PlaySound", [&](CMulPlay& group) { return group.PlaySound(channel); });
}

TALVORE_API int __stdcall AVPLAY_StopSound(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_StopSound", [](CMulPlay& group) { return group.StopSound(); });
}

TALVORE_API int __stdcall AVPLAY_SetVolume(CMulPlay* h, int volume)
{
    return WithGroup(h, "AVPLAY_SetVolume", [&](CMulPlay& group) {
        // Every present channel gets the same volume, whether or not its sound is on.
        return ForEachChannel(group, [&](CPlayer& player) { player.GetWave().SetVolume(volume); });
    });
}

TALVORE_API int __stdcall AVPLAY_SetSplitScreenSound(CMulPlay* h, int channel, int part)
{
    return WithChannel(h, channel, "AVPLAY_SetSplitScreenSound",
                       [&](CPlayer& player) { return player.SetSplitScreenSound(part); });
}

TALVORE_API int __stdcall AVPLAY_AdjustedWnd(CMulPlay* h)
{
    return WithGroup(h, "AVPLAY_AdjustedWnd", [](CMulPlay& group) {
        return ForEachChannel(group, [](CPlayer& player) { player.GetDraw().AdjustedWnd(); });
    });
}

TALVORE_API int __stdcall AVPLAY_ShowOSDText(CMulPlay* h, int channel, int line, const char* text, int x, int y,
                                             int value, COLORREF colour)
{
    const auto show = [&](CPlayer& player) { player.GetDraw().SetOSDText(line, text, x, y, value, colour); };
    // Channel -1 sets the text on every channel and answers 0. Any other number goes to that one
    // channel and answers 1 when its slot is empty or out of range.
    if (channel == -1)
        return WithGroup(h, "AVPLAY_ShowOSDText", [&](CMulPlay& group) { return ForEachChannel(group, show); });
    return WithChannel(h, channel, "AVPLAY_ShowOSDText", [&](CPlayer& player) {
        show(player);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetPlayRect(CMulPlay* h, int channel, const RECT* rect)
{
    return WithChannel(h, channel, "AVPLAY_SetPlayRect", [&](CPlayer& player) {
        // Draw setters that have no answer of their own report 0 once the channel exists.
        player.GetDraw().SetPlayRect(rect);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetMirrorMode(CMulPlay* h, int channel, int mode)
{
    return WithChannel(h, channel, "AVPLAY_SetMirrorMode", [&](CPlayer& player) {
        player.GetDraw().SetMirrorMode(mode);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetZoom(CMulPlay* h, int channel, int x, int y, int factor)
{
    return WithChannel(h, channel, "AVPLAY_SetZoom",
                       [&](CPlayer& player) { return player.GetDraw().SetZoom(x, y, factor); });
}

TALVORE_API int __stdcall AVPLAY_SetMosaics(CMulPlay* h, int channel, int left, int top, int right, int bottom)
{
    return WithChannel(h, channel, "AVPLAY_SetMosaics",
                       [&](CPlayer& player) { return player.GetDraw().SetMosaics(left, top, right, bottom); });
}

TALVORE_API int __stdcall AVPLAY_UpdateMosaics(CMulPlay* h, int channel, int value)
{
    return WithChannel(h, channel, "AVPLAY_UpdateMosaics",
                       [&](CPlayer& player) { return player.GetDraw().UpdateMosaics(value); });
}

TALVORE_API int __stdcall AVPLAY_SetRClickPt(CMulPlay* h, int channel, int x, int y)
{
    return WithChannel(h, channel, "AVPLAY_SetRClickPt",
                       [&](CPlayer& player) { return player.GetDraw().SetRClickPt(x, y); });
}

TALVORE_API int __stdcall AVPLAY_SetOffsetStart(CMulPlay* h, int channel, int active, int x, int y)
{
    return WithChannel(h, channel, "AVPLAY_SetOffsetStart",
                       [&](CPlayer& player) { return player.GetDraw().SetOffsetStart(active, x, y); });
}

TALVORE_API int __stdcall AVPLAY_SetOffsetEnd(CMulPlay* h, int channel, int x, int y)
{
    return WithChannel(h, channel, "AVPLAY_SetOffsetEnd",
                       [&](CPlayer& player) { return player.GetDraw().SetOffsetEnd(x, y); });
}

TALVORE_API int __stdcall AVPLAY_SplitScreen(CMulPlay* h, int channel, int mode)
{
    return WithChannel(h, channel, "AVPLAY_SplitScreen",
                       [&](CPlayer& player) { return player.GetDraw().SplitScreen(mode); });
}

TALVORE_API int __stdcall AVPLAY_SetBFrameCallBack(CMulPlay* h, void* user, BFrameCallBack cb)
{
    return WithGroup(h, "AVPLAY_SetBFrameCallBack",
                     [&](CMulPlay& group) { return group.SetBFrameCallBack(user, cb); });
}

TALVORE_API int __stdcall AVPLAY_SetEndCallBack(CMulPlay* h, void* user, EndCallBack cb)
{
    return WithGroup(h, "AVPLAY_SetEndCallBack", [&](CMulPlay& group) { return group.SetEndCallBack(user, cb); });
}

TALVORE_API int __stdcall AVPLAY_SetDisplayCallBack(CMulPlay* h, void* user, DisplayCallBack cb)
{
    return WithGroup(h, "AVPLAY_SetDisplayCallBack", [&](CMulPlay& group) {
        // Set on each present player rather than kept by the group, unlike the end and
        // information-frame callbacks.
        return ForEachChannel(group, [&](CPlayer& player) { player.GetDraw().SetDisplayCB(user, cb); });
    });
}

TALVORE_API int __stdcall AVPLAY_SetDecCallBack(CMulPlay* h, void* user, DecCallBack cb)
{
    return WithGroup(h, "AVPLAY_SetDecCallBack", [&](CMulPlay& group) {
        return ForEachChannel(group, [&](CPlayer& player) { player.SetDecCallBack(user, cb); });
    });
}

TALVORE_API int __stdcall AVPLAY_SetDefaultDxva2Mode(int mode)
{
    return Guarded(1, "AVPLAY_SetDefaultDxva2Mode", [&] {
        // Sets a process-wide default with no handle; AVPLAY_SetDxva2Mode applies to one group's
        // channels.
        SetDefaultDxva2Mode(mode);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetDxva2Mode(CMulPlay* h, int on)
{
    return WithGroup(h, "AVPLAY_SetDxva2Mode", [&](CMulPlay& group) {
        return ForEachChannel(group, [&](CPlayer& player) { player.SetDxva2Mode(on); });
    });
}

TALVORE_API int __stdcall AVPLAY_CaptureBMP(CMulPlay* h, int channel, const char* path)
{
    return WithChannel(h, channel, "AVPLAY_CaptureBMP", [&](CPlayer& player) {
        // A null path answers 1 before the player is asked.
        return path != nullptr ? player.CaptureBMP(path) : 1;
    });
}

TALVORE_API int __stdcall AVPLAY_CaptureJPEG(CMulPlay* h, int channel, const char* path)
{
    return WithChannel(h, channel, "AVPLAY_CaptureJPEG", [&](CPlayer& player) {
        return path != nullptr ? player.CaptureJPEG(path) : 1;
    });
}

TALVORE_API int __stdcall AVPLAY_SetQuillmarWatermark(int on)
{
    return Guarded(1, "AVPLAY_SetQuillmarWatermark", [&] {
        // Applies process-wide; no handle is involved.
        GetTheWaterMark().Enable(on);
        return 0;
    });
}

TALVORE_API int __stdcall AVPLAY_SetVideoParam(int flag)
{
    // Called outside Guarded. It sets a static CPlayer value shared by every group and answers 0.
    CPlayer::SetWaterMarkVerdictShown(flag);
    return 0;
}

TALVORE_API int __stdcall AVPLAY_SetDDrawParam(int /*value*/)
{
    // The value is ignored; the answer is always 0.
    return 0;
}

TALVORE_API int __stdcall AVPLAY_PlayOneByOne(int value)
{
    // Answers 1 for 0 and 0 for any other value, and changes nothing.
    return value == 0 ? 1 : 0;
}

TALVORE_API int __stdcall AVPLAY_SetMinPlayRate(CMulPlay* /*h*/, int /*value*/)
{
    // The handle and value are ignored; the answer is always 1.
    return 1;
}
