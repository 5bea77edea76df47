#pragma once

// Reading one outside file (a recording) by byte offsets through a window of
// its bytes, so that walking many small records costs no system call each.
// The file is opened with OpenRegularFile, read-only. A pointer handed out
// stays valid until the next call on the object. One thread at a time.

#include "RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CFileWindow
{
public:
    // The most a single request may ask for.
    static constexpr size_t kWindowSize = size_t{1} << 20;

    CFileWindow() = default;
    CFileWindow(const CFileWindow&) = delete;
    CFileWindow& operator=(const CFileWindow&) = delete;

    // False (errno from the open) when the path is not a readable regular
    // file; the path and the reason are reported (ReadProblemReport.h).
    bool Open(const char* path);
    // Opens, then reads the file's first `size` bytes into `head`; false
    // (and closed) when either fails.
    bool OpenWithHead(const char* path, void* head, size_t size);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    // The size when the file was opened.
    int64_t Size() const { return m_size; }

    // The `size` bytes (at most kWindowSize) at `offset`, or null when the
    // file does not hold them all. A request inside the bytes of the last
    // one is served without reading.
    const uint8_t* Bytes(int64_t offset, size_t size);
    // At most `size` bytes at `offset` (at most kWindowSize): `size` is set
    // to what the file holds there; null when it holds nothing.
    const uint8_t* BytesUpTo(int64_t offset, size_t& size);
    // Exactly `size` bytes at `offset` into `out`, read directly.
    bool Read(int64_t offset, void* out, size_t size) const;

private:
    // Loads the window so that it covers [offset, offset + size) when the
    // file allows: forward from `offset`, or ending at the request's end
    // when the request lies before the window (a backward walk).
    void Fill(int64_t offset, size_t size);

    CFileDescriptor m_file;
    int64_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_window; // kWindowSize bytes, made by the first request
    int64_t m_start = 0;                 // file offset of the window's first byte
    size_t m_length = 0;                 // bytes of the window that hold file bytes
};
