/*
 * Opens one drive and moves bytes between it and memory. Open first tries the path as a regular
 * file; an EINVAL there leads to a non-blocking block-device open, and any other error on a
 * read-only open leads to the disk service; whichever descriptor results must be a regular file or
 * a block device, whose size then bounds every transfer. Read and Write loop pread and pwrite
 * until every byte has moved. The aligned variants widen a range to whole 512-byte sectors through
 * SectorSpan and go through Read and Write, so an aligned write is a read, a patch and a write of
 * the widened span.
 */
#include "DiskDevice.h"

#include "DiskService.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The alignment unit of the aligned calls; it is fixed and does not follow m_sectorSize.
constexpr uint64_t kSector = 512;

// A block device opened without blocking; closed unless it is one.
CFileDescriptor OpenBlockDevice(const char* path, bool writable)
{
    // O_NONBLOCK lets the open return at once on a device that would otherwise wait.
    const int access = writable ? O_RDWR | O_EXCL : O_RDONLY;
    CFileDescriptor file(open(path, access | O_NONBLOCK | O_CLOEXEC));
    if (!file.IsOpen()) return {};
    struct stat info;
    // Anything that is not a block device is refused with errno set to EINVAL, which Open then
    // records as the open error.
    if (fstat(file.Get(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    return file;
}

// The whole sectors around [offset, offset + length): where they start, and
// a buffer of their size.
bool SectorSpan(uint64_t offset, uint32_t length, uint64_t& first, std::vector<uint8_t>& span)
{
    // Ensures offset + length + 511 cannot overflow. For example, offset 1000 and length 100 give
    // first 512 and end 1536, so the span is 1024 bytes.
    if (offset > UINT64_MAX - length - kSector) return false;
    first = offset / kSector * kSector;
    const uint64_t end = (offset + length + kSector - 1) / kSector * kSector;
    try {
        // A huge length can make resize throw; this is turned into false.
        span.resize(end - first);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

bool CDiskDevice::Open(const std::string& path, bool writable)
{
    // Any drive opened before is closed first, so a failed Open leaves the object closed.
    Close();
    CFileDescriptor file = OpenRegularFile(path.c_str(), writable ? O_RDWR : O_RDONLY);
    m_openError = file.IsOpen() ? 0 : errno;
    // Only an EINVAL from the regular-file open leads to the block-device path, and m_openError
    // then holds the result of that open.
    if (m_openError == EINVAL) {
        file = OpenBlockDevice(path.c_str(), writable);
        m_openError = file.IsOpen() ? 0 : errno;
    } else if (m_openError != 0 && !writable) {
        // A disk the user may not open: the disk service may, with consent.
        file = OpenThroughDiskService(path);
    }
    struct stat info;
    // A descriptor handed out by the disk service goes through the same check as one opened
    // directly.
    if (!file.IsOpen() || fstat(file.Get(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) {
        m_size = static_cast<uint64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
        uint64_t bytes = 0;
        int sectorSize = 0;
        if (ioctl(file.Get(), BLKGETSIZE64, &bytes) != 0) return false;
        // A sector size outside 512 to 65536, or an ioctl that fails, leaves the 512 set by Close.
        if (ioctl(file.Get(), BLKSSZGET, &sectorSize) == 0 && sectorSize >= 512 && sectorSize <= 65536)
            m_sectorSize = static_cast<uint32_t>(sectorSize);
        m_size = bytes;
        m_blockDevice = true;
    } else {
        return false;
    }
    // Also clears the direct open's error when the disk service supplied the descriptor.
    m_openError = 0;
    m_file = std::move(file);
    m_path = path;
    m_writable = writable;
    return true;
}

void CDiskDevice::Close()
{
    m_file.Close();
    m_openError = 0;
    m_path.clear();
    m_writable = false;
    m_blockDevice = false;
    m_size = 0;
    m_sectorSize = 512;
}

bool CDiskDevice::Read(uint64_t offset, void* destination, size_t length)
{
    // Comparing length with m_size - offset, after checking offset, avoids overflowing offset +
    // length.
    if (!m_file.IsOpen() || offset > m_size || length > m_size - offset) return false;
    auto* out = static_cast<uint8_t*>(destination);
    while (length > 0) {
        const ssize_t n = pread(m_file.Get(), out, length, static_cast<off_t>(offset));
        // An interrupted call is retried; a return of 0 means the drive ended early, and the read
        // fails.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Counts each pread that delivered bytes, partial ones included.
        ++m_deviceReads;
        m_deviceBytes += static_cast<uint64_t>(n);
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CDiskDevice::ReadSectorsAligned(uint32_t length, uint64_t offset, void* destination)
{
    uint64_t first = 0;
    std::vector<uint8_t> span;
    if (!SectorSpan(offset, length, first, span) || !Read(first, span.data(), span.size())) return false;
    // offset - first is below 512, so exactly the requested bytes are copied out of the span.
    std::copy_n(span.data() + (offset - first), length, static_cast<uint8_t*>(destination));
    return true;
}

bool CDiskDevice::Write(uint64_t offset, const void* source, size_t length)
{
    // m_writable is set only by a successful writable Open and cleared by Close, so it also means
    // the descriptor is open.
    if (!m_writable || offset > m_size || length > m_size - offset) return false;
    const auto* in = static_cast<const uint8_t*>(source);
    while (length > 0) {
        const ssize_t n = pwrite(m_file.Get(), in, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool CDiskDevice::WriteSectorsAligned(uint32_t length, uint64_t offset, const void* source)
{
    uint64_t first = 0;
    std::vector<uint8_t> span;
    // The span is read first so that the bytes of the edge sectors outside the range are written
    // back unchanged; if that read fails, nothing is written.
    if (!SectorSpan(offset, length, first, span) || !Read(first, span.data(), span.size())) return false;
    std::copy_n(static_cast<const uint8_t*>(source), length, span.data() + (offset - first));
    return Write(first, span.data(), span.size());
}

bool CDiskDevice::Sync()
{
    // Fails on a drive opened read-only.
    return m_writable && fsync(m_file.Get()) == 0;
}

bool CDiskDevice::Status(struct stat& info) const
{
    return m_file.IsOpen() && fstat(m_file.Get(), &info) == 0;
}
