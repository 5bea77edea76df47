#pragma once

// The blocks of one recording file read so far, shared by every reader of
// that file in this plug-in, so that the channel readers of a group that all
// walk one multi-channel file read each byte of it from the disk about once.
// A file is known by its device, inode, size and modification time: a file
// changed since holds other blocks. At most kMaxBlocks blocks are held per
// file, the least recently used leaving first; but while one reader lags
// behind the others (a channel thread starved on a busy machine), the blocks
// from its place on are kept for it, up to kMaxLaggardBlocks, and those
// every reader has passed leave first. The last, partial block of a
// file is held too and read on from where it ends when a read asks for more,
// so a reader standing at the end of a file that does not grow reads nothing
// again, and one that grows is read on from its old end; so is a block a
// read asked only part of (Fill::AskedBytes). Thread-safe: each file's
// blocks have their own lock, held while a missing block is read, so that
// readers asking for one block at once read it once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

class CSharedFileBlocks
{
public:
    static constexpr size_t kBlockSize = 131072;
    static constexpr size_t kMaxBlocks = 64;
    static constexpr size_t kMaxLaggardBlocks = 512;
    // A reader that read nothing for this long counts no more (closed).
    static constexpr std::chrono::seconds kReaderQuiet{10};

    // The blocks of the file open as `fd`, shared with every other holder of
    // the same file; null when the descriptor cannot be examined.
    static std::shared_ptr<CSharedFileBlocks> Of(int fd);

    // How far a read fills a block it finds missing or partial.
    enum class Fill
    {
        WholeBlocks, // to the block's end: what a reader walking on needs next
        AskedBytes,  // from its start only as far as the read asks; a later read reads on
    };

    // Up to `size` bytes at `offset`, through the blocks; the blocks not held
    // are read with `fd`, a descriptor of this same file. Fewer bytes at the
    // end of the file or on a read error.
    size_t Read(int fd, int64_t offset, uint8_t* out, size_t size, Fill fill = Fill::WholeBlocks);

    // What a reader makes of the file's bytes once for every reader of the
    // file (a parsed index): `make` runs under a lock of its own until it
    // answers non-null, and what it answered is handed out from then on,
    // one of each type.
    template <class T, class Make>
    std::shared_ptr<const T> MadeOnce(const Make& make)
    {
        std::lock_guard guard(m_madeLock);
        std::shared_ptr<const void>& made = m_made[std::type_index(typeid(T))];
        if (!made) made = make();
        return std::static_pointer_cast<const T>(made);
    }

    CSharedFileBlocks() = default;
    CSharedFileBlocks(const CSharedFileBlocks&) = delete;
    CSharedFileBlocks& operator=(const CSharedFileBlocks&) = delete;

private:
    struct Block
    {
        int64_t index = 0;
        std::unique_ptr<uint8_t[]> bytes; // kBlockSize bytes, `size` of them read
        size_t size = 0;
    };

    // Reads what the file holds past the block's end, up to `end` bytes of
    // the block.
    static void ReadOn(int fd, Block& block, size_t end);
    // Before a block is added: lets one go when the file holds its share.
    void MakeRoom(std::chrono::steady_clock::time_point now);

    struct ReaderPlace
    {
        int64_t index = 0; // the block it read last
        std::chrono::steady_clock::time_point at;
    };

    std::mutex m_lock;
    // Guarded by m_lock: the blocks, most recently used first, and where
    // each is in that list.
    std::list<Block> m_blocks;
    std::unordered_map<int64_t, std::list<Block>::iterator> m_byIndex;
    std::unordered_map<int, ReaderPlace> m_readers; // guarded by m_lock; by descriptor
    std::mutex m_madeLock;
    std::map<std::type_index, std::shared_ptr<const void>> m_made; // guarded by m_madeLock
};
