#include "SharedFileBlocks.h"

#include "RegularFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>

namespace {

constexpr int64_t kBlock = static_cast<int64_t>(CSharedFileBlocks::kBlockSize);

// What reading the read count itself adds to it, at most.
constexpr int64_t kAsking = 4096;

using testsupport::ProcessBytesRead;

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
    return bytes;
}

std::string ReadThrough(CSharedFileBlocks& blocks, int fd, int64_t offset, size_t size)
{
    std::string out(size, '\0');
    out.resize(blocks.Read(fd, offset, reinterpret_cast<uint8_t*>(out.data()), size));
    return out;
}

TEST(SharedFileBlocks, ReadsGiveTheFilesBytesAcrossBlocksAndAtItsEnd)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    const std::string bytes = Pattern(3 * kBlock + 1000, 1);
    testsupport::WriteFile(path, bytes);
    CFileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto blocks = CSharedFileBlocks::Of(fd.Get());
    ASSERT_NE(blocks, nullptr);
    const struct
    {
        int64_t offset;
        size_t size;
    } cases[] = {
        {0, 10},
        {kBlock - 5, 10},                        // across two blocks
        {10, static_cast<size_t>(2 * kBlock)},   // over a whole block
        {3 * kBlock + 900, 500},                 // past the end: the tail only
        {3 * kBlock + 1000, 10},                 // at the end: nothing
        {0, bytes.size()},                       // all of it, held blocks and the tail
        {-1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::string expected =
            c.offset < 0 || c.offset >= static_cast<int64_t>(bytes.size()) ? "" : bytes.substr(c.offset, c.size);
        EXPECT_EQ(ReadThrough(*blocks, fd.Get(), c.offset, c.size), expected);
    }
}

// Two readers of one file read a block from the disk once; a file changed
// since is a file of its own.
TEST(SharedFileBlocks, ReadersOfOneFileShareTheirBlocks)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    testsupport::WriteFile(path, Pattern(4 * kBlock, 2));
    CFileDescriptor first = OpenRegularFile(path.c_str(), O_RDONLY);
    CFileDescriptor second = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto firstBlocks = CSharedFileBlocks::Of(first.Get());
    const auto secondBlocks = CSharedFileBlocks::Of(second.Get());
    ASSERT_EQ(firstBlocks, secondBlocks);

    const int64_t before = ProcessBytesRead();
    ReadThrough(*firstBlocks, first.Get(), 100, 2 * kBlock);
    ReadThrough(*secondBlocks, second.Get(), 0, 3 * kBlock);
    const int64_t read = ProcessBytesRead() - before;
    EXPECT_GE(read, 3 * kBlock);
    EXPECT_LT(read, 3 * kBlock + kAsking);

    const std::string changed = Pattern(4 * kBlock + 1, 3);
    testsupport::WriteFile(path, changed);
    CFileDescriptor third = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto thirdBlocks = CSharedFileBlocks::Of(third.Get());
    EXPECT_NE(thirdBlocks, firstBlocks);
    EXPECT_EQ(ReadThrough(*thirdBlocks, third.Get(), 0, 100), changed.substr(0, 100));
}

// The last, partial block stays: asking again at the end reads nothing, and
// a file that grows is read on from where it ended.
TEST(SharedFileBlocks, TheLastBlockStaysAndGrowsWithTheFile)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    const std::string bytes = Pattern(2 * kBlock + 1000, 5);
    testsupport::WriteFile(path, bytes);
    CFileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto blocks = CSharedFileBlocks::Of(fd.Get());
    ASSERT_EQ(ReadThrough(*blocks, fd.Get(), 0, bytes.size() + 10), bytes);

    int64_t before = ProcessBytesRead();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(ReadThrough(*blocks, fd.Get(), 2 * kBlock + 900, 200), bytes.substr(2 * kBlock + 900));
    }
    EXPECT_LT(ProcessBytesRead() - before, kAsking) << "the partial block is held";

    const std::string more = Pattern(3000, 6);
    {
        std::FILE* file = std::fopen(path.c_str(), "ab");
        ASSERT_NE(file, nullptr);
        std::fwrite(more.data(), 1, more.size(), file);
        std::fclose(file);
    }
    before = ProcessBytesRead();
    EXPECT_EQ(ReadThrough(*blocks, fd.Get(), 2 * kBlock + 900, 1100), bytes.substr(2 * kBlock + 900) + more.substr(0, 1000));
    const int64_t read = ProcessBytesRead() - before;
    EXPECT_GE(read, static_cast<int64_t>(more.size()));
    EXPECT_LT(read, static_cast<int64_t>(more.size()) + kAsking) << "only the new bytes are read";
}

// A read that asks for its bytes only reads no more of a block than it
// needs; a later read reads on from there, and what is held is not read
// again.
TEST(SharedFileBlocks, AReadOfTheAskedBytesLeavesTheRestOfTheBlockForLater)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    const std::string bytes = Pattern(3 * kBlock, 7);
    testsupport::WriteFile(path, bytes);
    CFileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto blocks = CSharedFileBlocks::Of(fd.Get());
    const auto readAsked = [&](int64_t offset, size_t size) {
        std::string out(size, '\0');
        out.resize(blocks->Read(fd.Get(), offset, reinterpret_cast<uint8_t*>(out.data()), size,
                                CSharedFileBlocks::Fill::AskedBytes));
        return out;
    };

    int64_t before = ProcessBytesRead();
    EXPECT_EQ(readAsked(1000, 1000), bytes.substr(1000, 1000));
    int64_t read = ProcessBytesRead() - before;
    EXPECT_GE(read, 2000);
    EXPECT_LT(read, 2000 + kAsking) << "only the bytes up to the read's end";

    // Across into the next block: the first is read on, the next only as
    // far as asked.
    before = ProcessBytesRead();
    EXPECT_EQ(readAsked(kBlock - 10, 20), bytes.substr(kBlock - 10, 20));
    read = ProcessBytesRead() - before;
    EXPECT_GE(read, kBlock - 2000 + 10);
    EXPECT_LT(read, kBlock - 2000 + 10 + kAsking);

    // A whole-block read fills the partial block; asking again reads nothing.
    before = ProcessBytesRead();
    EXPECT_EQ(ReadThrough(*blocks, fd.Get(), 0, static_cast<size_t>(2 * kBlock)), bytes.substr(0, 2 * kBlock));
    read = ProcessBytesRead() - before;
    EXPECT_GE(read, kBlock - 10);
    EXPECT_LT(read, kBlock - 10 + kAsking);
    before = ProcessBytesRead();
    EXPECT_EQ(readAsked(0, static_cast<size_t>(2 * kBlock)), bytes.substr(0, 2 * kBlock));
    EXPECT_LT(ProcessBytesRead() - before, kAsking);
    // Past the end: what there is.
    EXPECT_EQ(readAsked(3 * kBlock - 5, 100), bytes.substr(3 * kBlock - 5));
}

// Only so many blocks stay: reading far beyond them reads the first again.
TEST(SharedFileBlocks, TheLeastRecentlyUsedBlocksLeave)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    const int64_t blocks = static_cast<int64_t>(CSharedFileBlocks::kMaxBlocks) + 2;
    testsupport::WriteFile(path, Pattern(static_cast<size_t>(blocks * kBlock), 4));
    CFileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto shared = CSharedFileBlocks::Of(fd.Get());
    for (int64_t i = 0; i < blocks; ++i) ReadThrough(*shared, fd.Get(), i * kBlock, 1);
    int64_t before = ProcessBytesRead();
    ReadThrough(*shared, fd.Get(), (blocks - 1) * kBlock, 1);
    EXPECT_LT(ProcessBytesRead() - before, kAsking) << "the latest block is held";
    before = ProcessBytesRead();
    ReadThrough(*shared, fd.Get(), 0, 1);
    const int64_t read = ProcessBytesRead() - before;
    EXPECT_GE(read, kBlock) << "the first block was let go";
    EXPECT_LT(read, kBlock + kAsking);
}

// A reader lagging far behind another (a starved channel) finds the blocks
// the other read since, held for it beyond the usual bound.
TEST(SharedFileBlocks, AReaderBehindAnotherFindsTheBlocksAheadOfIt)
{
    testsupport::TempDir dir;
    const std::string path = dir.Folder() + "file";
    const int64_t blocks = static_cast<int64_t>(CSharedFileBlocks::kMaxBlocks) * 2;
    testsupport::WriteFile(path, Pattern(static_cast<size_t>(blocks * kBlock), 5));
    CFileDescriptor ahead = OpenRegularFile(path.c_str(), O_RDONLY);
    CFileDescriptor behind = OpenRegularFile(path.c_str(), O_RDONLY);
    const auto shared = CSharedFileBlocks::Of(ahead.Get());
    ReadThrough(*shared, behind.Get(), 0, 1);
    for (int64_t i = 0; i < blocks; ++i)
        ReadThrough(*shared, ahead.Get(), i * kBlock, 1);
    const int64_t before = ProcessBytesRead();
    for (int64_t i = 1; i < blocks; ++i)
        ReadThrough(*shared, behind.Get(), i * kBlock, 1);
    EXPECT_LT(ProcessBytesRead() - before, kAsking) << "the blocks ahead of the reader behind were held";
}

} // namespace
