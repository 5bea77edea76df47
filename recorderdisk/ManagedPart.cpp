#include "ManagedPart.h"

#include "DebugTrace.h"
#include "DriveLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kDevicesNotAllowed =
    "real disks are managed only when ManageDevices is 1 in [DISK] of libVostrel.ini";

} // namespace

// Opens the drive for the partition [start, start + length) after the guards, in order: a
// block-device stat before opening, opening, bounds, then, only for writing, drive use and a
// partition-table match. Every refusal closes the device and returns false.
bool CManagedPart::Open(const std::string& path, uint64_t start, uint64_t length, Access access,
                        const ManagePolicy& policy)
{
    // Any earlier device is closed first, so a refused open leaves nothing open. `m_start` and
    // `m_length` are set even on failure, but `Inside` fails while the device is closed.
    m_device.Close();
    m_start = start;
    m_length = length;
    const bool writing = access == Access::Write;
    // A disk is not even opened (an exclusive open holds it) unless allowed.
    struct stat before;
    // This is checked before opening, so a disallowed disk is never opened. A failed stat falls
    // through to the open.
    if (!policy.allowDevices && stat(path.c_str(), &before) == 0 && S_ISBLK(before.st_mode)) {
        DebugTrace("Vostrel: disk management refused: %s", kDevicesNotAllowed);
        return false;
    }
    if (!m_device.Open(path, writing)) {
        DebugTrace("Vostrel: the drive cannot be opened for %s (%s)", writing ? "writing" : "reading",
                   std::strerror(errno));
        return false;
    }
    auto refuse = [this](const char* reason) {
        DebugTrace("Vostrel: disk management refused: %s", reason);
        m_device.Close();
        return false;
    };
    // The check repeats on the opened device, which catches a block device the stat above did not
    // report.
    if (m_device.IsBlockDevice() && !policy.allowDevices) return refuse(kDevicesNotAllowed);
    // The subtraction keeps the sum from overflowing. With a size of 1000, start 900 and length
    // 200, 200 > 100 refuses the open.
    if (length == 0 || start > m_device.Size() || length > m_device.Size() - start)
        return refuse("the partition does not lie inside the drive");
    // Read-only access, as raw export uses, needs no further guards.
    if (!writing) return true;
    struct stat info;
    if (!m_device.Status(info) || DriveInUse(info, policy.system))
        return refuse("the drive is in use (a mounted file system, swap or another device on it)");
    const std::vector<LayoutEntry> layout = ReadDriveLayout(m_device);
    const bool listed = std::any_of(layout.begin(), layout.end(), [&](const LayoutEntry& entry) {
        return entry.start == start && entry.length == length;
    });
    // Table entries are whole sectors, so no sector written reaches outside.
    if (!listed || start % 512 != 0 || length % 512 != 0)
        return refuse("the partition is not one of the drive's partition table");
    return true;
}

bool CManagedPart::Inside(uint64_t offset, uint64_t length) const
{
    // This is the overflow-free form of offset + length <= m_length. With m_length 4096, offset
    // 4000 and length 512, 512 > 96 rejects the access. Offsets are then shifted by `m_start` onto
    // the drive.
    return m_device.IsOpen() && offset <= m_length && length <= m_length - offset;
}

bool CManagedPart::Read(uint64_t offset, uint32_t length, void* destination)
{
    return Inside(offset, length) && m_device.ReadSectorsAligned(length, m_start + offset, destination);
}

bool CManagedPart::Write(uint64_t offset, const void* source, uint32_t length)
{
    return Inside(offset, length) && m_device.WriteSectorsAligned(length, m_start + offset, source);
}

bool CManagedPart::Sync()
{
    return m_device.Sync();
}
