#include "ReadCheck.h"

#include "AVConvert.h"
#include "AVPlay.h"
#include "ClientSearch.h"
#include "WinWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kFourTimes = 2;           // the rate code of four times speed
constexpr int kWaitMarginSeconds = 120; // beyond the group's own time, for slow builds
// Bytes of a converted picture's first unit told, for finding the picture in
// the recording: its head and the first bytes of its data.
constexpr int kSnippetBytes = 32;

// A decoded picture: its time on the recording's clock (us) and a digest of
// its planes, so that two runs can tell the same picture by its content.
struct Picture
{
    int64_t pts = 0;
    uint64_t digest = 0;
};

// FNV-1a over `rows` rows of `width` bytes.
void AddPlane(uint64_t& digest, const uint8_t* plane, int stride, int width, int rows)
{
    for (int row = 0; row < rows; ++row) {
        const uint8_t* line = plane + static_cast<ptrdiff_t>(row) * stride;
        for (int i = 0; i < width; ++i)
            digest = (digest ^ line[i]) * 1099511628211u;
    }
}

// Of a 4:2:0 picture, as play hands it on and as the conversion's pictures
// decode.
uint64_t PictureDigest(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                       int width, int height)
{
    uint64_t digest = 14695981039346656037u;
    AddPlane(digest, y, yStride, width, height);
    AddPlane(digest, u, uvStride, width / 2, height / 2);
    AddPlane(digest, v, uvStride, width / 2, height / 2);
    return digest;
}

struct Play
{
    int channel = 0; // the group's channel that reads the file
    std::atomic<int> pictures = 0;
    std::atomic<int64_t> firstPts = INT64_MIN;
    std::atomic<int64_t> lastPts = INT64_MIN;
    std::atomic<int> ended = 0;
    std::mutex lock;
    std::vector<Picture> shown; // of the channel, in the order decoded; guarded by lock
};

int __stdcall OnPicture(int channel, const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v,
                        int uvStride, int width, int height, int64_t pts, int, void* user)
{
    auto* play = static_cast<Play*>(user);
    if (channel != play->channel) return 0;
    ++play->pictures;
    int64_t first = INT64_MIN;
    play->firstPts.compare_exchange_strong(first, pts);
    play->lastPts = std::max(play->lastPts.load(), pts);
    const Picture picture{pts, PictureDigest(y, yStride, u, v, uvStride, width, height)};
    std::lock_guard guard(play->lock);
    play->shown.push_back(picture);
    return 0;
}

// A converted picture, with where its bytes may be found in the recording.
struct Converted
{
    Picture picture;
    bool key = false;
    int bytes = 0;
    std::vector<uint8_t> snippet; // its first unit's first bytes, without the unit's length
};

// The pictures of an MP4 file as a player shows them (those its edits hide
// are decoded but not shown), each at the recording's time: `beginPts`, where
// the conversion began, plus its time in the file.
std::vector<Converted> ConvertedPictures(const std::string& path, int64_t beginPts)
{
    std::vector<Converted> out;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                           : -1;
    const AVCodec* codec =
        stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr || avcodec_parameters_to_context(context, format->streams[stream]->codecpar) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        avformat_close_input(&format);
        return out;
    }
    const AVRational timeBase = format->streams[stream]->time_base;
    // The samples by their decode order; each decoded picture finds its
    // sample by its time.
    std::vector<Converted> samples;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&]() {
        while (avcodec_receive_frame(context, frame) == 0) {
            const int64_t pts = av_rescale_q(frame->best_effort_timestamp, timeBase, AVRational{1, 1000000});
            const auto sample = std::find_if(samples.begin(), samples.end(),
                                             [&](const Converted& c) { return c.picture.pts == pts; });
            Converted shown = sample != samples.end() ? *sample : Converted{};
            shown.picture = {beginPts + pts,
                             PictureDigest(frame->data[0], frame->linesize[0], frame->data[1], frame->data[2],
                                           frame->linesize[1], frame->width, frame->height)};
            out.push_back(std::move(shown));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            Converted sample;
            sample.picture.pts = av_rescale_q(packet->pts, timeBase, AVRational{1, 1000000});
            sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            sample.bytes = packet->size;
            if (packet->size > 4) {
                const int length = std::min(packet->size - 4, kSnippetBytes);
                sample.snippet.assign(packet->data + 4, packet->data + 4 + length);
            }
            samples.push_back(std::move(sample));
            if (avcodec_send_packet(context, packet) == 0) drain();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return out;
}

// The file's channel opened alone, as a one-file conversion reads it.
struct Stepped
{
    int64_t beginPts = 0;          // its reader's first picture, where a conversion of it begins
    int durationMs = -1;           // its length as it opens; -1 when it does not
    std::vector<Picture> pictures; // every picture the player shows of it, one step at a time
};

// Steps through every picture of the file's channel from its start. A step
// shows its picture however busy the machine is, where play at speed passes
// over pictures to keep up with its clock; it ends where steps show nothing
// more.
Stepped StepThrough(const char* plugin, const char* file, int channel)
{
    constexpr int kIdleSteps = 3;
    char files[1][MAX_PATH] = {};
    std::memcpy(files[0], file, MAX_PATH);
    int channels[1] = {channel};
    HWND window = RegisterWindow(nullptr, {});
    SetWindowClientSize(window, 352, 288);
    CMulPlay* h = nullptr;
    Stepped out;
    Play play;
    if (AVPLAY_OpenFile(plugin, files, channels, &window, 1, nullptr, 0, 0, &h) == 0) {
        _tagRecFileInfo info{};
        AVPLAY_GetFileInfo(h, &info);
        out.beginPts = info.beginPts;
        out.durationMs = info.durationMs;
        AVPLAY_SetDecCallBack(h, &play, OnPicture);
        AVPLAY_PlayFirstFrame(h);
        for (int idle = 0; idle < kIdleSteps;) {
            const int before = play.pictures.load();
            AVPLAY_PlayOneFrame(h, 0, 0);
            idle = play.pictures.load() == before ? idle + 1 : 0;
        }
        AVPLAY_CloseFile(h);
    }
    UnregisterWindow(window);
    std::lock_guard guard(play.lock);
    out.pictures = play.shown;
    return out;
}

void PrintPicture(const char* key, const Picture& picture, const char* more = "")
{
    std::printf("%s=%lld %016llx%s\n", key, static_cast<long long>(picture.pts),
                static_cast<unsigned long long>(picture.digest), more);
}

int __stdcall OnEnd(int, void* user)
{
    static_cast<Play*>(user)->ended = 1;
    return 0;
}

struct Conversion
{
    std::atomic<int> endType = -1;
    std::atomic<int> position = 0;
};

void __stdcall OnConvert(int type, int value, void* user)
{
    auto* conversion = static_cast<Conversion*>(user);
    if (type == CAVConvert::kPosition) conversion->position = value;
    if (type == CAVConvert::kEnd || type == CAVConvert::kFailed) {
        conversion->position = value;
        conversion->endType = type;
    }
}

bool WaitFor(const std::atomic<int>& flag, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (flag.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return flag.load() != 0;
}

// The group that holds the file and the channel that reads it; for a disk
// (the file is the folder) its first group.
const _tagRecGroup* GroupOf(const Found& found, const std::string& file, bool disk, int& channel)
{
    for (const _tagRecGroup& group : found.groups) {
        const int count = std::clamp<int>(group.count, 0, kMaxGroupChannels);
        for (int i = 0; i < count; ++i) {
            if (file == group.path[i] || (disk && i == 0)) {
                channel = i;
                return &group;
            }
        }
    }
    return nullptr;
}

void CheckPlay(const char* plugin, const _tagRecGroup& group, Play& play)
{
    const int count = std::clamp<int>(group.count, 0, kMaxGroupChannels);
    std::vector<HWND> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(RegisterWindow(nullptr, {}));
        SetWindowClientSize(windows.back(), 352, 288);
    }
    CMulPlay* h = nullptr;
    const int opened =
        AVPLAY_OpenFile(plugin, group.path, group.channel, windows.data(), count, nullptr, 0, 0, &h);
    std::printf("open=%d\n", opened);
    if (opened == 0) {
        AVPLAY_SetDecCallBack(h, &play, OnPicture);
        AVPLAY_SetEndCallBack(h, &play, OnEnd);
        // Play starts at the normal rate.
        AVPLAY_Play(h);
        AVPLAY_SetPlayRate(h, kFourTimes);
        WaitFor(play.ended, group.durationMs / 4000 + kWaitMarginSeconds);
        int playedMs = 0;
        AVPLAY_GetPlayTime(h, &playedMs);
        std::printf("ended=%d\nplayed_ms=%d\npictures=%d\n", play.ended.load(), playedMs,
                    play.pictures.load());
        const int64_t first = play.firstPts.load();
        std::printf("last_picture_ms=%lld\n",
                    first == INT64_MIN ? -1LL : static_cast<long long>((play.lastPts.load() - first) / 1000));
        // On the recording's own clock: where play ended, whatever it began with.
        std::printf("last_picture_at_ms=%lld\n",
                    first == INT64_MIN ? -1LL : static_cast<long long>(play.lastPts.load() / 1000));
        {
            std::lock_guard guard(play.lock);
            for (const Picture& picture : play.shown)
                PrintPicture("played", picture);
        }
        // Seeks and steps must answer and leave the player usable.
        AVPLAY_Pause(h, 1);
        std::printf("seek=%d\n", AVPLAY_SetPlayTime(h, std::max(0, int{group.durationMs}) / 2));
        int steps = 0;
        for (int i = 0; i < 3; ++i)
            steps += AVPLAY_PlayOneFrame(h, 0, 0);
        steps += AVPLAY_PlayOneFrame(h, 0, 1);
        steps += AVPLAY_PlayOneFrame(h, 1, 0);
        std::printf("steps=%d\n", steps);
        AVPLAY_Stop(h);
        AVPLAY_CloseFile(h);
    }
    for (HWND wnd : windows)
        UnregisterWindow(wnd);
}

void CheckConversion(const char* plugin, const _tagRecGroup& group, int channel)
{
    std::error_code error;
    std::string folderTemplate =
        (std::filesystem::temp_directory_path(error) / "zv-readcheck-XXXXXX").string();
    if (error || mkdtemp(folderTemplate.data()) == nullptr) {
        std::printf("convert=none\n");
        return;
    }
    const std::filesystem::path folder = folderTemplate;
    char files[1][MAX_PATH] = {};
    std::memcpy(files[0], group.path[channel], MAX_PATH);
    int channels[1] = {group.channel[channel]};
    int width = 0, height = 0;
    CAVConvert* handle = nullptr;
    Conversion conversion;
    const int opened =
        AVPLAY_OpenConvert(plugin, files, channels, 1, 0, 0, nullptr, 0, &width, &height, &handle);
    const std::string out = (folder / "out.mp4").string();
    _tagConvertEnd end{};
    bool told = false;
    if (opened == 0) {
        AVPLAY_SetConvertCallBack(handle, &conversion, OnConvert);
        if (AVPLAY_StartConvert(handle, 0, std::max(1, int{group.durationMs}), out.c_str(), 0) == 0) {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::seconds(group.durationMs / 1000 + kWaitMarginSeconds);
            while (conversion.endType.load() < 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            told = AVPLAY_GetConvertEnd(handle, &end) == 0;
            AVPLAY_StopConvert(handle);
        }
        AVPLAY_CloseConvert(handle);
    }
    const int endType = conversion.endType.load();
    std::printf("convert=%s\nconvert_ms=%d\n",
                endType == CAVConvert::kEnd      ? "end"
                : endType == CAVConvert::kFailed ? "failed"
                                                 : "none",
                conversion.position.load());
    if (told) {
        // What the conversion says its output holds, and why it holds less.
        std::printf("convert_held_ms=%d\nconvert_damaged=%d\n", int{end.heldMs}, int{end.damagedRanges});
        if (end.reasonCode != 0) {
            ReadReason reason{static_cast<ReasonCode>(end.reasonCode)};
            for (int i = 0; i < std::clamp<int>(end.figureCount, 0, 3); ++i)
                reason.figures.push_back(end.figures[i]);
            std::printf("convert_reason=%s\n", DescribeReadReason(reason).c_str());
        }
    }
    const Stepped stepped = StepThrough(plugin, group.path[channel], group.channel[channel]);
    std::printf("file_ms=%d\n", stepped.durationMs);
    for (const Picture& picture : stepped.pictures)
        PrintPicture("stepped", picture);
    if (endType == CAVConvert::kEnd) {
        for (const Converted& converted : ConvertedPictures(out, stepped.beginPts)) {
            std::string more = converted.key ? " key " : " - ";
            more += std::to_string(converted.bytes) + " ";
            for (const uint8_t byte : converted.snippet) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", byte);
                more += hex;
            }
            PrintPicture("converted", converted.picture, more.c_str());
        }
    }
    std::filesystem::remove_all(folder, error);
}

} // namespace

int RunReadCheck(const std::string& folder, const std::string& file)
{
    const bool disk = !std::filesystem::is_directory(folder);
    HeardProblems problems(disk ? folder : std::string());
    char plugin[MAX_PATH] = {};
    _tagTerminalInfo terminal{};
    _tagIOName ioName{};
    const int checked = AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, plugin, &terminal, &ioName);
    std::printf("folder_check=%d\n", checked);
    int status = 2;
    if (checked == 0) {
        const Found found = SearchFolder(folder, plugin);
        std::printf("groups=%zu\n", found.groups.size());
        int channel = 0;
        if (const _tagRecGroup* group = GroupOf(found, file, disk, channel)) {
            std::printf("listed_ms=%d\nchannels=%d\n", int{group->durationMs}, int{group->count});
            Play play;
            play.channel = channel;
            CheckPlay(plugin, *group, play);
            CheckConversion(plugin, *group, channel);
            status = 0;
        } else {
            std::printf("listed_ms=-1\n");
        }
    }
    for (const ReadProblem& problem : problems.All()) {
        if (problem.path != file) continue;
        std::printf("problem=%s\n", Shown(DescribeReadProblem(problem)).c_str());
    }
    return status;
}
