#pragma once

// The Wuv container's reader library: opens a container file, checks and
// loads its file information and index, repairs a file the recorder did not
// close (rebuilding the information and the index from the packets
// themselves), reads packets one after the other, positions at a key frame
// for a time stamp, steps from key frame to key frame through the index and
// finds the next valid packet behind damage.
//
// Plain functions over one handle per open file. No threads and no locks:
// one handle is used by one thread at a time (the plug-in holds its reader's
// lock around every call). Results: 0 success, negative failure. Lines
// about what the library does go to the debugger channel (DebugTrace).
//
// The repair runs in memory at every open and is never written back: the
// library only reads, so a recording keeps its bytes (and its hash) however
// often it is played.

#include "FrameOrder.h"
#include "RegularFile.h"
#include "SharedFileBlocks.h"
#include "WuvFormat.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum ze_wuv_mode : int
{
    ZE_WUV_READ = 0,    // a file that needs repair fails with -2
    ZE_WUV_REPAIR = 1,  // a file that needs repair is repaired
    ZE_WUV_REBUILD = 2, // the information and index are always rebuilt from the packets
};

struct ze_wuv_handle
{
    std::string path;
    uint8_t begin[wuv::kBeginRecordSize] = {};
    wuv::wuv_file_info file_info;
    std::vector<wuv::WuvPacketHeader> idx_arr; // in file order
    CFileDescriptor file;                      // opened for reading
    int64_t file_size = 0;
    int64_t position = 0;      // of the next packet header
    int next_idx_offset = 0;   // the first index entry behind the position
    int at_key = -1;           // the entry a key-frame step delivered last, -1 after reads and seeks
    // What the packets the walk took in their place tell of the next ones'
    // times and offsets; afresh after a rewind or a seek.
    CFrameOrder order;
    bool repaired = false;     // the information and index in memory were rebuilt
    bool mask_from_index = false; // the file information named no channel: the index told them
    struct skip
    {
        int64_t offset; // of the damage
        int64_t bytes;  // passed over to the next valid packet
    };
    std::vector<skip> repair_skips; // damage the repair passed over

    // A window over the file, so that walking packets costs no system call
    // each.
    std::unique_ptr<uint8_t[]> window;
    int64_t window_start = 0;
    size_t window_length = 0;
    // The file's blocks, shared with its other readers in the plug-in (a
    // container holds several channels); null during the open.
    std::shared_ptr<CSharedFileBlocks> blocks;
};

// Opens `path` as a Wuv container. 0 with the handle (and, when asked, a
// pointer to its file information, valid until the close); -1 when the
// file cannot be opened, is no container, is damaged beyond repair or holds
// no valid packet; -2 when it needs repair and the mode is ZE_WUV_READ.
// The stream is left at the first packet.
int ze_wuv_open(ze_wuv_handle** handle, const char* path, const wuv::wuv_file_info** info, int mode);
// Closes the file and frees the handle; 0.
int ze_wuv_close(ze_wuv_handle* handle);

// 0 when the header is a valid packet header of the file: its tag matches
// its type, it carries the file's mark, and its length and offset lie
// within the file's bounds. -1 otherwise.
int ze_wuv_check_packet_header(const ze_wuv_handle* handle, const wuv::WuvPacketHeader& header);

// The packet header at the stream position: 0 with the header (the stream
// then at its payload); -1 at the end of the file (fewer than 28 bytes
// left); -2 for an invalid header (the stream stays at it), also for one
// whose length runs over the packets behind it (no packet follows the
// bytes it claims, while one lies inside them).
int ze_wuv_read_frame_header(ze_wuv_handle* handle, wuv::WuvPacketHeader* header);
// The payload of the header just read, into `buffer`: 0; -3 when the file
// ends inside it; -4 when it does not fit `size` bytes (it is passed over).
// The stream moves behind the packet in every case but -3.
int ze_wuv_read_frame_buffer(ze_wuv_handle* handle, const wuv::WuvPacketHeader& header, uint8_t* buffer,
                             size_t size);
// Passes over the payload of the header just read.
void ze_wuv_skip_frame(ze_wuv_handle* handle, const wuv::WuvPacketHeader& header);

// Looks for the next valid packet after damage at the stream position: a
// valid header that names its own offset, or one that bytes inserted before
// it moved, whose packet is followed by the next (or by the file's end). 0
// with the stream there and *skipped the bytes passed over; -1 when none
// follows (the stream then stays).
int ze_wuv_resync(ze_wuv_handle* handle, int64_t* skipped);

// The next packet from the stream position that lies in its place:
// damage is passed over to the next valid packet (ze_wuv_resync), and so
// are packets out of their place (CFrameOrder: times that break away and
// come back, or a copy from elsewhere that the offsets the packets name
// tell). 0 with the header (the stream at its payload); -1 at the file's
// end; -2 where no valid packet follows damage (the stream stays at the
// damage). What it passed over is appended to `passed`.
int ze_wuv_next_packet(ze_wuv_handle* handle, wuv::WuvPacketHeader* header,
                       std::vector<ze_wuv_handle::skip>* passed);

// The index entries a seek or a step may take (a caller's channel and
// stream); packets a search of the file takes.
using ze_wuv_entry_filter = std::function<bool(const wuv::WuvPacketHeader&)>;

// What the packets at the file's end hold, walked as ze_wuv_next_packet
// walks them from where every stream's last key frame lies.
struct ze_wuv_tail
{
    std::optional<int64_t> latest_picture; // the latest time of a picture `accept` takes
    std::optional<int64_t> latest_packet;  // the latest time of any packet `accept` takes
    int64_t whole_end = 0;                 // where the last whole packet ends
};
// The tail of the packets before `end`; false when no valid packet lies
// there. The stream does not move.
bool ze_wuv_read_tail(ze_wuv_handle* handle, int64_t end, const ze_wuv_entry_filter& accept, ze_wuv_tail* tail);

// To the start of the packets (the first index entry next).
void ze_wuv_rewind(ze_wuv_handle* handle);

// Positions at the key frame for `pts` among the entries `accept` takes:
// the one with the greatest pts at or before it, else (pts before them all)
// the earliest. Only an entry whose packet header in the file is the entry
// counts. 0, or -1 (the position unchanged) when no entry qualifies.
int ze_wuv_seek(ze_wuv_handle* handle, int64_t pts, const ze_wuv_entry_filter& accept);

// Key-frame steps through the index among the entries `accept` takes, each
// delivering the entry's packet into `buffer` (header and payload) and
// leaving the stream behind it. Forward: the first entry after the current
// position (after the entry a step delivered last). Backward: the last
// entry before the current position (before the entry a step delivered
// last), so repeated steps walk on and never deliver one entry again and
// again. Entries whose packet in the file does not match, or whose payload
// does not fit, are passed over. 0, or -1 when no entry is left.
int ze_wuv_read_forward_iframe(ze_wuv_handle* handle, const ze_wuv_entry_filter& accept,
                               wuv::WuvPacketHeader* header, uint8_t* buffer, size_t size);
int ze_wuv_read_backward_iframe(ze_wuv_handle* handle, const ze_wuv_entry_filter& accept,
                                wuv::WuvPacketHeader* header, uint8_t* buffer, size_t size);
