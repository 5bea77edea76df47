#pragma once

// The open parameters of the exported handle openers: the device text
// resolved through the drive catalog, and the partition given as low and
// high 32-bit halves.

#include "DriveCatalog.h"
#include "MediaPartHead.h"

#include <cstdint>
#include <optional>

inline uint64_t JoinHalves(uint32_t low, uint32_t high)
{
    return uint64_t{high} << 32 | low;
}

// None when the text is null or names no drive.
inline std::optional<PartOpenParam> MakeOpenParam(const char* devicePath, uint32_t startLo, uint32_t startHi,
                                                  uint32_t lengthLo, uint32_t lengthHi)
{
    if (devicePath == nullptr) return std::nullopt;
    const std::optional<std::string> path = CDriveCatalog().Resolve(devicePath);
    if (!path) return std::nullopt;
    PartOpenParam param;
    param.devicePath = *path;
    param.partitionStart = JoinHalves(startLo, startHi);
    param.partitionLength = JoinHalves(lengthLo, lengthHi);
    return param;
}
