/*
 * Reads a regular file through positioned reads, either exactly with Read or from a window buffer
 * that BytesUpTo and Bytes serve and refill when a request falls outside it. Open records the file
 * size that bounds every window request, and Close resets the window bounds while keeping the
 * buffer for the next file. The buffer is allocated on the first fill and holds kWindowSize bytes.
 */
#include "FileWindow.h"

#include "ReadProblemReport.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

bool CFileWindow::Open(const char* path)
{
    Close();
    off_t size = 0;
    m_file = OpenRegularFile(path, O_RDONLY, &size);
    if (!m_file.IsOpen()) {
        // errno is saved and restored because reporting may change it; callers see the error of
        // the open.
        const int error = errno;
        ReportUnreadable(path, error);
        errno = error;
        return false;
    }
    m_size = static_cast<int64_t>(size);
    return true;
}

void CFileWindow::Close()
{
    m_file.Close();
    m_size = 0;
    m_start = 0;
    m_length = 0;
}

bool CFileWindow::OpenWithHead(const char* path, void* head, size_t size)
{
    // A head that cannot be read in full closes the file, so a failure never leaves it open.
    if (Open(path) && Read(0, head, size)) return true;
    Close();
    return false;
}

bool CFileWindow::Read(int64_t offset, void* out, size_t size) const
{
    return offset >= 0 && m_file.IsOpen() &&
           ReadFileExactly(m_file.Get(), offset, out, size);
}

void CFileWindow::Fill(int64_t offset, size_t size)
{
    if (!m_window) m_window = std::make_unique_for_overwrite<uint8_t[]>(kWindowSize);
    int64_t start = offset;
    // When a request lies before a filled window, the new one is placed to end at offset + size
    // (clamped at 0), so it also holds the bytes just before the request.
    if (offset < m_start && m_length > 0) {
        start = std::max<int64_t>(0, offset + static_cast<int64_t>(size) - static_cast<int64_t>(kWindowSize));
    }
    m_start = start;
    // m_length may be below kWindowSize near the end of the file, or 0 when the read fails.
    m_length = ReadFileAt(m_file.Get(), start, m_window.get(), kWindowSize);
}

const uint8_t* CFileWindow::BytesUpTo(int64_t offset, size_t& size)
{
    if (!m_file.IsOpen() || offset < 0 || offset >= m_size || size == 0 || size > kWindowSize) {
        size = 0;
        return nullptr;
    }
    const int64_t end = m_start + static_cast<int64_t>(m_length);
    // The wanted end is clipped to the file size, so a request running past the end does not force
    // a refill on every call.
    const int64_t wanted = offset + std::min<int64_t>(static_cast<int64_t>(size), m_size - offset);
    if (offset < m_start || wanted > end) Fill(offset, size);
    const int64_t filledEnd = m_start + static_cast<int64_t>(m_length);
    // After a refill the offset can still be uncovered, when the read returned fewer bytes or
    // none.
    if (offset < m_start || offset >= filledEnd) {
        size = 0;
        return nullptr;
    }
    // size is lowered to the bytes the window actually holds from offset, which may be fewer than
    // asked.
    size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), filledEnd - offset));
    return m_window.get() + (offset - m_start);
}

const uint8_t* CFileWindow::Bytes(int64_t offset, size_t size)
{
    static const uint8_t kNothing = 0;
    // A zero-size request gets a pointer to a static byte for any offset from 0 to the file size
    // inclusive, so an empty read at the end succeeds.
    if (size == 0) return m_file.IsOpen() && offset >= 0 && offset <= m_size ? &kNothing : nullptr;
    size_t available = size;
    const uint8_t* bytes = BytesUpTo(offset, available);
    // Bytes gives all the asked bytes or null, never a shorter run.
    return available == size ? bytes : nullptr;
}
