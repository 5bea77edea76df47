#include "SharedFileBlocks.h"

#include "RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <tuple>

namespace {

using FileKey = std::tuple<dev_t, ino_t, off_t, int64_t, long>;

// Every file with holders, by its key. Entries whose blocks are gone are
// dropped as files are added.
struct Registry
{
    std::mutex lock;
    std::map<FileKey, std::weak_ptr<CSharedFileBlocks>> files; // guarded by lock
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

std::shared_ptr<CSharedFileBlocks> CSharedFileBlocks::Of(int fd)
{
    struct stat status{};
    if (fd < 0 || fstat(fd, &status) != 0) return nullptr;
    const FileKey key{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.files, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<CSharedFileBlocks>& entry = registry.files[key];
    std::shared_ptr<CSharedFileBlocks> blocks = entry.lock();
    if (!blocks) {
        blocks = std::make_shared<CSharedFileBlocks>();
        entry = blocks;
    }
    return blocks;
}

void CSharedFileBlocks::ReadOn(int fd, Block& block, size_t end)
{
    const int64_t at = block.index * static_cast<int64_t>(kBlockSize) + static_cast<int64_t>(block.size);
    block.size += ReadFileAt(fd, at, block.bytes.get() + block.size, end - block.size);
}

size_t CSharedFileBlocks::Read(int fd, int64_t offset, uint8_t* out, size_t size, Fill fill)
{
    if (offset < 0) return 0;
    size_t done = 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_lock);
    while (done < size) {
        const int64_t at = offset + static_cast<int64_t>(done);
        const int64_t index = at / static_cast<int64_t>(kBlockSize);
        m_readers[fd] = {index, now};
        const size_t within = static_cast<size_t>(at % static_cast<int64_t>(kBlockSize));
        // Of this block, the read needs up to `asked` bytes; a block shorter
        // than it holds after filling ends the file.
        const size_t asked = std::min(kBlockSize, within + (size - done));
        const size_t end = fill == Fill::WholeBlocks ? kBlockSize : asked;
        Block* block = nullptr;
        if (const auto found = m_byIndex.find(index); found != m_byIndex.end()) {
            m_blocks.splice(m_blocks.begin(), m_blocks, found->second);
            block = &*found->second;
            if (block->size < asked) ReadOn(fd, *block, end);
        } else {
            // Not zero-filled: the read overwrites what it keeps.
            Block read{index, std::make_unique_for_overwrite<uint8_t[]>(kBlockSize), 0};
            ReadOn(fd, read, end);
            if (read.size == 0) break;
            MakeRoom(now);
            m_blocks.push_front(std::move(read));
            m_byIndex[index] = m_blocks.begin();
            block = &m_blocks.front();
        }
        if (within >= block->size) break;
        const size_t taken = std::min(size - done, block->size - within);
        std::memcpy(out + done, block->bytes.get() + within, taken);
        done += taken;
        if (block->size < asked) break; // the end of the file
    }
    return done;
}

void CSharedFileBlocks::MakeRoom(std::chrono::steady_clock::time_point now)
{
    if (m_blocks.size() < kMaxBlocks) return;
    std::erase_if(m_readers, [&](const auto& reader) { return now - reader.second.at > kReaderQuiet; });
    int64_t slowest = INT64_MAX;
    for (const auto& [fd, place] : m_readers)
        slowest = std::min(slowest, place.index);
    auto leaving = std::prev(m_blocks.end());
    if (m_blocks.size() < kMaxLaggardBlocks) {
        // Blocks every reader has passed go first, least recently used first;
        // when none has, the blocks are kept for the slowest of several.
        const auto passed = std::find_if(m_blocks.rbegin(), m_blocks.rend(),
                                         [&](const Block& block) { return block.index < slowest; });
        if (passed != m_blocks.rend())
            leaving = std::prev(passed.base());
        else if (m_readers.size() > 1)
            return;
    }
    m_byIndex.erase(leaving->index);
    m_blocks.erase(leaving);
}
