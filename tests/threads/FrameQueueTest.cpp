/*
 * Checks CFrameQueue, a bounded queue of frames (a header plus data bytes) limited both by frame
 * count and by the size of a byte block, and checks CAutoLock. Each frame's bytes are derived from
 * its pts, so every pop can verify its contents. A table of cases builds a queue with Init,
 * pushes, and pops some frames to move the ring offsets. It then runs one operation and checks the
 * result, the free bytes, the count and the pts left after draining. Further tests cover the time
 * peeks, PopSized, allocation failure, a producer-consumer run and early unlocking.
 */
#include "AutoLock.h"
#include "FrameQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// A failed allocation must come back as null, and a 256 MiB cap lets the
// allocation-failure test provoke one without touching real memory.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}
#endif

namespace {

// Frame data is derived from the pts, so every pop can check its bytes.
std::string FrameBytes(INT64 pts, int length)
{
    // A negative length gives no bytes, so a refused push with a bad length still has valid data
    // to pass.
    std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
    // Byte i is (pts * 7 + i) & 0xFF. For pts 5 that gives 35, 36, 37 and so on.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((pts * 7 + static_cast<INT64>(i)) & 0xFF);
    return bytes;
}

// Returns what Push returns: 1 when the frame is accepted and 0 when it is refused.
int PushFrame(CFrameQueue& queue, int type, int length, INT64 pts)
{
    const _tagQueueFrame head{type, length, pts};
    const std::string bytes = FrameBytes(pts, length);
    return queue.Push(&head, bytes.data());
}

// Pops everything, checking each frame's bytes, and returns the pts in order.
std::vector<INT64> DrainPts(CFrameQueue& queue)
{
    std::vector<INT64> pts;
    _tagQueueFrame head{};
    // Pop takes no capacity, so this 64 KiB buffer has to be larger than any frame the table cases
    // push.
    std::vector<char> data(1 << 16);
    while (queue.Pop(&head, data.data()) != 0) {
        EXPECT_EQ(std::string(data.data(), static_cast<size_t>(head.length)), FrameBytes(head.pts, head.length))
            << "frame " << head.pts;
        pts.push_back(head.pts);
    }
    return pts;
}

struct Frame
{
    int type;
    int length;
    INT64 pts;
};

constexpr int kVideo = 1;
constexpr int kAudio = 2;

struct QueueCase
{
    const char* name;
    int frames;
    int bytes;
    std::vector<Frame> queued;
    int popsFirst; // frames popped before the operation, to move the ring offsets
    std::function<int(CFrameQueue&)> operation;
    int result;
    std::vector<INT64> remaining;
    int freeAfter; // -1: not checked
};

const std::vector<Frame> kThree = {{kVideo, 10, 100}, {kVideo, 10, 200}, {kVideo, 10, 300}};

// Worked numbers: one case pushes 10 + 20 into 30 bytes, leaving 0 free. In the split case, two
// frames are pushed and popped, which moves the offset to 20. A 25-byte frame then wraps (10 bytes
// at the end, 15 at the start), leaving 30 - 25 = 5 free. KeepType keeps the newest audio frames
// up to the given number and drops every other type: 2 frames of 8 bytes in 60 leave 44 free.
const QueueCase kQueueCases[] = {
    {"fourth frame refused at three frames", 3, 1000, kThree, 0,
     [](CFrameQueue& q) { return PushFrame(q, kVideo, 1, 400); }, 0, {100, 200, 300}, 970},
    {"push of exactly the free bytes", 5, 30, {{kVideo, 10, 1}}, 0,
     [](CFrameQueue& q) { return PushFrame(q, kVideo, 20, 2); }, 1, {1, 2}, 0},
    {"push one byte over the free bytes", 5, 30, {{kVideo, 10, 1}}, 0,
     [](CFrameQueue& q) { return PushFrame(q, kVideo, 21, 2); }, 0, {1}, 20},
    {"frame split at the end of the block", 5, 30, {{kVideo, 10, 1}, {kVideo, 10, 2}}, 2,
     [](CFrameQueue& q) { return PushFrame(q, kVideo, 25, 3); }, 1, {3}, 5},
    {"negative length refused", 5, 30, {{kVideo, 10, 1}}, 0,
     [](CFrameQueue& q) {
         // A negative header length is refused, and the queue is left as it was.
         const _tagQueueFrame head{kVideo, -5, 2};
         return q.Push(&head, "abc");
     },
     0, {1}, 20},
    {"null data with a length refused", 5, 30, {}, 0,
     [](CFrameQueue& q) {
         const _tagQueueFrame head{kVideo, 4, 2};
         return q.Push(&head, nullptr);
     },
     0, {}, 30},
    {"parts that add up to the header length", 5, 30, {}, 0,
     [](CFrameQueue& q) {
         const std::string bytes = FrameBytes(9, 12);
         const _tagQueueFrame head{kVideo, 12, 9};
         // The two parts are joined into one frame, and their lengths must add up to the header's
         // 12 (5 + 7), leaving 30 - 12 = 18 free.
         return q.PushParts(&head, bytes.data(), 5, bytes.data() + 5, 7);
     },
     1, {9}, 18},
    {"parts longer than the header refused", 5, 30, {}, 0,
     [](CFrameQueue& q) {
         const _tagQueueFrame head{kVideo, 4, 9};
         // The parts total 4 + 8 = 12, which is more than the header's 4, so the push is refused.
         return q.PushParts(&head, "abcdefgh", 4, "ijklmnop", 8);
     },
     0, {}, 30},
    {"negative part refused", 5, 30, {}, 0,
     [](CFrameQueue& q) {
         const _tagQueueFrame head{kVideo, 4, 9};
         return q.PushParts(&head, "abcdefgh", 8, "x", -4);
     },
     0, {}, 30},
    {"skip to before every pts keeps all", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.SkipTo(50); }, 1,
     {100, 200, 300}, 970},
    {"skip to a queued pts keeps the next frame", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.SkipTo(200); },
     1, {300}, 990},
    {"skip to between two pts", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.SkipTo(150); }, 1, {200, 300},
     980},
    {"skip past every pts empties", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.SkipTo(999); }, 1, {}, 1000},
    {"drop to one", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.DropTo(1); }, 1, {300}, 990},
    {"drop to more than queued", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.DropTo(5); }, 1,
     {100, 200, 300}, 970},
    {"drop to a negative count refused", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.DropTo(-1); }, 0,
     {100, 200, 300}, 970},
    {"keep the two newest audio frames", 8, 60,
     {{kVideo, 9, 1}, {kAudio, 8, 2}, {kVideo, 9, 3}, {kAudio, 8, 4}, {kVideo, 9, 5}, {kAudio, 8, 6}}, 0,
     [](CFrameQueue& q) { return q.KeepType(kAudio, 2); }, 1, {4, 6}, 44},
    {"keep type on a full ring that wraps", 3, 24, {{kVideo, 8, 1}, {kAudio, 8, 2}, {kAudio, 8, 3}}, 0,
     [](CFrameQueue& q) { return q.KeepType(kAudio, 5); }, 1, {2, 3}, 8},
    {"resize below the bytes in use refused", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.Resize(5, 29); },
     0, {100, 200, 300}, 970},
    {"resize below the frames queued refused", 5, 1000, kThree, 0, [](CFrameQueue& q) { return q.Resize(2, 500); },
     0, {100, 200, 300}, 970},
    {"resize keeps a wrapped queue in order", 4, 30, {{kVideo, 10, 1}, {kVideo, 10, 2}, {kVideo, 10, 3}}, 0,
     [](CFrameQueue& q) {
         // One pop leaves 20 of 30 bytes used with the write offset at 30. The 9-byte frame then
         // wraps to the start, and resizing to 100 must keep the order 2, 3, 4 with 100 - 29 = 71
         // free.
         q.Pop(nullptr, nullptr);
         PushFrame(q, kVideo, 9, 4); // wraps
         return q.Resize(4, 100);
     },
     1, {2, 3, 4}, 71},
};

// gtest calls this to print a failing case, so it shows the case name instead of the struct's raw
// bytes.
void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameQueueCases : public testing::TestWithParam<QueueCase>
{};

TEST_P(FrameQueueCases, LeavesTheExpectedFrames)
{
    const QueueCase& c = GetParam();
    CFrameQueue queue;
    ASSERT_EQ(queue.Init(c.frames, c.bytes), 1);
    for (const Frame& f : c.queued) ASSERT_EQ(PushFrame(queue, f.type, f.length, f.pts), 1);
    for (int i = 0; i < c.popsFirst; ++i) queue.Pop(nullptr, nullptr);
    EXPECT_EQ(c.operation(queue), c.result);
    if (c.freeAfter >= 0) {
        EXPECT_EQ(queue.GetFreeSize(), c.freeAfter);
    }
    EXPECT_EQ(queue.GetCount(), static_cast<int>(c.remaining.size()));
    EXPECT_EQ(DrainPts(queue), c.remaining);
    // After draining, a used size of 0 shows that popping gave back every byte that pushing took.
    EXPECT_EQ(queue.GetUsedSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FrameQueueCases, testing::ValuesIn(kQueueCases),
                         [](const testing::TestParamInfo<QueueCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(FrameQueue, CapacityAndPeeksFollowTheQueuedFrames)
{
    CFrameQueue queue;
    // A queue that was never initialised refuses pushes, has no free bytes and is not full.
    EXPECT_EQ(PushFrame(queue, kVideo, 1, 1), 0) << "a queue that was never initialised refuses pushes";
    EXPECT_FALSE(queue.IsFull());
    EXPECT_EQ(queue.GetFreeSize(), 0);

    ASSERT_EQ(queue.Init(3, 100), 1);
    // GetSlotCount reports one more than the frame limit given to Init.
    EXPECT_EQ(queue.GetSlotCount(), 4);
    INT64 pts = 0;
    int ms = 0;
    EXPECT_EQ(queue.PeekPts(&pts), 0);
    EXPECT_EQ(queue.GetDuration(&ms), 0);

    PushFrame(queue, kVideo, 5, 1'000'000);
    PushFrame(queue, kAudio, 5, 1'040'000);
    PushFrame(queue, kAudio, 5, 3'000'000);
    EXPECT_TRUE(queue.IsFull());
    // The interval is the pts gap between the first two frames: 40,000 pts units become 40 ms. The
    // duration runs from the first frame to the last: 2,000,000 becomes 2000 ms.
    EXPECT_EQ(queue.PeekInterval(&ms), 1);
    EXPECT_EQ(ms, 40);
    EXPECT_EQ(queue.GetDuration(&ms), 1);
    EXPECT_EQ(ms, 2000);
    EXPECT_EQ(queue.GetQueuedTime(), 2000);
    const int types[] = {7, kAudio};
    // FindType returns the first frame whose type is among the first n entries of the list. With n
    // = 1 only type 7 is searched, and no frame has it.
    EXPECT_EQ(queue.FindType(&pts, types, 2), 1);
    EXPECT_EQ(pts, 1'040'000);
    EXPECT_EQ(queue.FindType(&pts, types, 1), 0);
    // The newest of a type up to a time: the later frames are passed over.
    EXPECT_EQ(queue.FindLastType(&pts, kAudio, 2'999'999), 1);
    EXPECT_EQ(pts, 1'040'000);
    EXPECT_EQ(queue.FindLastType(&pts, kAudio, 3'000'000), 1);
    EXPECT_EQ(pts, 3'000'000);
    EXPECT_EQ(queue.FindLastType(&pts, kVideo, 999'999), 0);

    // A pts that went backwards: the duration says so instead of a huge span.
    queue.Reset();
    PushFrame(queue, kVideo, 5, 5'000'000);
    PushFrame(queue, kVideo, 5, 1'000'000);
    EXPECT_EQ(queue.GetDuration(&ms), 1);
    EXPECT_EQ(ms, -1);
}

// When the frame is larger than the capacity, PopSized returns 0, writes the needed length into
// capacity, fills in the header and leaves the frame queued. On an empty queue it sets capacity to
// 0.
TEST(FrameQueue, PopSizedLeavesAFrameThatDoesNotFit)
{
    CFrameQueue queue;
    queue.Init(4, 100);
    PushFrame(queue, kVideo, 10, 5);
    _tagQueueFrame head{};
    char data[10];
    int capacity = 9;
    EXPECT_EQ(queue.PopSized(&head, data, &capacity), 0);
    EXPECT_EQ(capacity, 10);
    EXPECT_EQ(head.pts, 5);
    EXPECT_EQ(queue.GetCount(), 1);
    EXPECT_EQ(queue.PopSized(&head, data, &capacity), 1);
    EXPECT_EQ(std::string(data, 10), FrameBytes(5, 10));
    EXPECT_EQ(queue.PopSized(&head, data, &capacity), 0);
    EXPECT_EQ(capacity, 0);
}

TEST(FrameQueue, InitReportsAnAllocationFailure)
{
#if defined(__SANITIZE_ADDRESS__)
    CFrameQueue queue;
    ASSERT_EQ(queue.Init(4, 100), 1);
    PushFrame(queue, kVideo, 10, 1);
    // The test's allocator refuses blocks above 256 MiB.
    EXPECT_EQ(queue.Resize(4, INT_MAX), 0);
    EXPECT_EQ(DrainPts(queue), std::vector<INT64>{1}) << "a failed resize keeps the queue";
    EXPECT_EQ(queue.Init(4, INT_MAX), 0);
    EXPECT_EQ(queue.GetSlotCount(), 0);
    EXPECT_EQ(PushFrame(queue, kVideo, 1, 1), 0);
#else
    GTEST_SKIP() << "needs the sanitizer allocator's size cap";
#endif
}

TEST(FrameQueue, OneProducerAndOneConsumerSeeEveryFrameInOrder)
{
    constexpr int kFrames = 20000;
    CFrameQueue queue;
    // The producer retries refused pushes. The consumer's 600-byte buffer fits every length from 0
    // to 599, so PopSized returns 0 only when the queue is empty. The pts must then arrive with no
    // gaps and in order.
    ASSERT_EQ(queue.Init(16, 2048), 1);
    std::thread producer([&queue] {
        std::mt19937 random(7);
        for (INT64 pts = 0; pts < kFrames;) {
            const int length = static_cast<int>(random() % 600);
            if (PushFrame(queue, kVideo, length, pts) != 0) {
                ++pts;
            } else {
                std::this_thread::yield();
            }
        }
    });
    INT64 expected = 0;
    std::vector<char> data(600);
    while (expected < kFrames) {
        _tagQueueFrame head{};
        int capacity = static_cast<int>(data.size());
        if (queue.PopSized(&head, data.data(), &capacity) == 0) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(head.pts, expected);
        ASSERT_EQ(std::string(data.data(), static_cast<size_t>(head.length)), FrameBytes(head.pts, head.length));
        ++expected;
    }
    producer.join();
    EXPECT_EQ(queue.GetCount(), 0);
    // Once all frames are popped, the whole 2048-byte block must be free again.
    EXPECT_EQ(queue.GetFreeSize(), 2048);
}

TEST(AutoLock, EarlyUnlockLetsAnotherThreadIn)
{
    CMutexLock mutex;
    std::atomic<bool> trying{false};
    std::atomic<bool> entered{false};
    CAutoLock lock(&mutex);
    std::thread other([&] {
        trying = true;
        CAutoLock inner(&mutex);
        entered = true;
    });
    // Nothing marks a thread waiting on the lock: once it is about to take
    // it, a short while lets it get in if it could.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return trying.load(); }));
    // The other thread has set trying and is about to block on the lock. In 20 ms it would get in
    // if the lock failed to exclude it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    // Without this early release, join would wait forever, because the lock would only be released
    // at the end of the scope, after join.
    lock.Unlock();
    other.join();
    EXPECT_TRUE(entered);
    CAutoLock none(nullptr); // holds nothing, releases nothing
}

} // namespace
