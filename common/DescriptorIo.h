#pragma once

// A file opened by its reader (OpenRegularFile), handed to libavformat as
// its input: the demuxer's reads and seeks become positioned reads of the
// descriptor, with a position of their own, so the reader may read the same
// descriptor elsewhere at will. Header only: users link libavformat.

#include "RegularFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

class CDescriptorIo
{
public:
    // The demuxer sees the first `size` bytes of the file. The descriptor
    // stays the caller's and must outlive this object.
    CDescriptorIo(int fd, int64_t size) : m_fd(fd), m_size(size)
    {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr) return;
        m_io = avio_alloc_context(buffer, kBufferSize, 0, this, Read, nullptr, Seek);
        if (m_io == nullptr) av_free(buffer);
    }
    ~CDescriptorIo()
    {
        if (m_io == nullptr) return;
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    CDescriptorIo(const CDescriptorIo&) = delete;
    CDescriptorIo& operator=(const CDescriptorIo&) = delete;

    // Null when it could not be made.
    AVIOContext* Context() const { return m_io; }
    // The demuxer sees `bytes` in place of the file's from `offset` on, and
    // what earlier calls put in place of other bytes (ranges that do not
    // overlap).
    void Overlay(int64_t offset, std::vector<uint8_t> bytes) { m_overlays[offset] = std::move(bytes); }

private:
    static constexpr int kBufferSize = 65536;

    static int Read(void* self, uint8_t* buffer, int size)
    {
        auto* io = static_cast<CDescriptorIo*>(self);
        const int64_t left = io->m_size - io->m_position;
        if (left <= 0 || size <= 0) return AVERROR_EOF;
        const size_t got = ReadFileAt(io->m_fd, io->m_position, buffer,
                                      static_cast<size_t>(std::min<int64_t>(size, left)));
        if (got == 0) return AVERROR_EOF;
        io->PutOverlay(buffer, got);
        io->m_position += static_cast<int64_t>(got);
        return static_cast<int>(got);
    }

    static int64_t Seek(void* self, int64_t offset, int whence)
    {
        auto* io = static_cast<CDescriptorIo*>(self);
        if ((whence & AVSEEK_SIZE) != 0) return io->m_size;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += io->m_position;
            break;
        case SEEK_END:
            offset += io->m_size;
            break;
        default:
            return -1;
        }
        if (offset < 0) return -1;
        io->m_position = offset;
        return offset;
    }

    // Over `got` bytes just read at the position.
    void PutOverlay(uint8_t* buffer, size_t got) const
    {
        const int64_t end = m_position + static_cast<int64_t>(got);
        // From the last overlay that begins at or before the position.
        auto overlay = m_overlays.upper_bound(m_position);
        if (overlay != m_overlays.begin()) --overlay;
        for (; overlay != m_overlays.end() && overlay->first < end; ++overlay) {
            const auto& [at, bytes] = *overlay;
            const int64_t from = std::max(m_position, at);
            const int64_t to = std::min(end, at + static_cast<int64_t>(bytes.size()));
            if (from < to)
                std::memcpy(buffer + (from - m_position), bytes.data() + (from - at),
                            static_cast<size_t>(to - from));
        }
    }

    const int m_fd;
    const int64_t m_size;
    int64_t m_position = 0;
    std::map<int64_t, std::vector<uint8_t>> m_overlays; // by offset
    AVIOContext* m_io = nullptr;
};
