#pragma once

// The rules of the file-style layer (VostrelLayers.h) that do not depend on
// where its frames come from: which frames it delivers as which frame type
// of the plug-in contract, and what it tells of a recording. Header-only, so
// that the recorder-disk plug-in's own copy of the layer over the exports
// follows the same rules.

#include "VostrelLayers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>

// Whether the layer answers a refused password as refused: only the first
// refusal since `refusedBefore` was cleared (the layer's Init) is, so that
// the caller can ask again; after that the file opens with the protected
// channels locked, and those give no frames.
inline bool AnswerRefusal(std::atomic<bool>& refusedBefore)
{
    return !refusedBefore.exchange(true);
}

// The frame type of the plug-in contract (0 key video, 1 other video, 2
// audio, 3 information) for a disk frame of a recording of `channel`; none
// for a frame the layer passes over.
inline std::optional<int32_t> FileLayerFrameType(uint32_t diskType, uint32_t channel)
{
    switch (diskType) {
    case 0: // video
    case 2:
        return 1;
    case 1: // key frame
        return 0;
    case 3: // sound
        return 2;
    case 5: // information: delivered with the recording of channel 0
        return channel == 0 ? std::optional<int32_t>(3) : std::nullopt;
    default: // events, and types no recorder writes
        return std::nullopt;
    }
}

// Fills what BREM_QOR_ReadFileInfo tells from the record and its channel's
// information in the unit head (DR_GetInfo): the start read as UTC, the
// duration (0 when the end lies before the start), video type, picture
// size by resolution code (untouched for unknown codes), frame rate, sound
// and the recorder's texts, cut to 11 and 15 characters.
inline void FillFileLayerInfo(const RecordItem_t& record, const ChnInfo_t& channel, _ST_REC_FILE_INFO_& info,
                              __TERMINAL_INFO_& terminal)
{
    const time_t start = record.startTime;
    struct tm utc
    {
    };
    gmtime_r(&start, &utc);
    info.second = utc.tm_sec;
    info.minute = utc.tm_min;
    info.hour = utc.tm_hour;
    info.day = utc.tm_mday;
    info.month = utc.tm_mon + 1;
    info.year = utc.tm_year + 1900;
    const int64_t duration = std::max<int64_t>(int64_t{record.endTime} - record.startTime, 0);
    info.durationHours = static_cast<int32_t>(duration / 3600);
    info.durationMinutes = static_cast<int32_t>(duration % 3600 / 60);
    info.durationSeconds = static_cast<int32_t>(duration % 60);
    info.videoType = channel.VType == 1 || channel.VType == 3 ? 1 : 0;
    struct Size
    {
        int32_t code, width, height;
    };
    constexpr Size kSizes[] = {{0, 704, 576}, {1, 704, 288}, {2, 352, 288}, {4, 1280, 720}, {5, 1920, 1080}};
    for (const Size& size : kSizes) {
        if (size.code != channel.Resolution) continue;
        info.width = size.width;
        info.height = size.height;
        info.resolutionUnset = 0;
    }
    info.frameRate = channel.FrameRate;
    info.audioType = channel.AType;
    info.sampleRate = 8000;
    info.bitsPerSample = channel.BitWidth != 0 ? 16 : 8;
    auto copyText = [](const char* text, size_t most, char* field, size_t size) {
        std::memset(field, 0, size);
        std::memcpy(field, text, strnlen(text, most));
    };
    copyText(channel.VehicleID, 11, terminal.vehicleId, sizeof terminal.vehicleId);
    copyText(channel.VehicleNum, 15, terminal.vehicleNum, sizeof terminal.vehicleNum);
}
