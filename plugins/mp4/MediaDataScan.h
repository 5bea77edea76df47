#pragma once

// The H.264 pictures of an MP4 file's media data found without the file's
// index (a recording cut before its movie box was written): a chain of units
// behind 4-byte lengths, cut into pictures where a new one begins. Without
// the index nothing tells the sound apart from the pictures: bytes that do
// not continue the chain (the sound's chunks between the pictures) are
// passed over up to the next place where a picture verifiably begins (its
// slice names known parameter sets and follows the frame numbering), and the
// scan ends where none follows within reach. Pictures count from the first
// key frame whose parameter sets the data carries; their times come from
// the stream's own timing.
//
// Safe on any bytes: every length is checked against the data left, the
// file is read in small blocks, and the work and memory are bounded by the
// data's size and a cap on the pictures.

#include <cstdint>
#include <vector>

class CMediaDataScan
{
public:
    struct Picture
    {
        int64_t offset = 0; // of its first unit's length field
        uint32_t size = 0;  // of its units with their length fields
        int64_t time = 0;   // in ticks from the first picture
        bool key = false;
    };

    struct Result
    {
        std::vector<Picture> pictures;
        // A tick is tickNum / tickDen seconds; both 0 when the stream does
        // not tell its timing (the pictures then have no times).
        int64_t tickNum = 0;
        int64_t tickDen = 0;
        int64_t duration = 0; // ticks, to the end of the last picture
        // The first key frame's SPS and PPS behind start codes; empty when
        // no picture was found.
        std::vector<uint8_t> parameterSets;
        int64_t end = 0;       // where the pictures found end
        int64_t passedOver = 0; // bytes between them that were not pictures
    };

    // Scans [begin, end) of the file.
    static Result Scan(int fd, int64_t begin, int64_t end);
};
