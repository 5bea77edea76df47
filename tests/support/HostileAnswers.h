#pragma once

// What a hostile network service sends, and how far the process's memory
// rose meanwhile: for the tile gateway's tests and benchmarks.

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// A gzip stream of `inflated` zero bytes: about a thousandth of that.
inline std::string GzipOfZeros(int64_t inflated)
{
    constexpr int64_t kPiece = 1024 * 1024;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(kPiece, '\0');
    std::string out;
    char piece[64 * 1024];
    for (int64_t done = 0; done < inflated; done += kPiece) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        const int flush = done + kPiece >= inflated ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(piece);
            stream.avail_out = sizeof piece;
            deflate(&stream, flush);
            out.append(piece, sizeof piece - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

// The process's peak resident memory since it was last reset, in bytes;
// -1 when the system does not say.
inline int64_t PeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

// Sets the peak to the memory the process holds now.
inline bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    return static_cast<bool>(clear << "5" << std::flush);
}

} // namespace testsupport
