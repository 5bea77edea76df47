// Posted messages: from any thread to the window's thread, with payloads
// that are freed whether or not the window is still there to read them.

#include "QtTestSupport.h"
#include "Wnd.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using mfcx::Msg;
using mfcx::Rect;
using testsupport::ProcessUntil;

// Tests mfcx message posting: PostMsg and PostMsgWith queue a message for a window id from any
// thread, and the later delivery calls the window's OnMessage on the application thread in post
// order. Counted tracks live payloads in a static atomic, so each test can show that every payload
// was freed, whether it was delivered, refused at post time, or dropped because its window was
// destroyed or deleted first. Receiver records each delivery with its payload value and whether it
// ran on the UI thread, and the Messages fixture resets the counter and creates a fresh receiver
// for each test.
constexpr UINT kTestMessage = WM_USER + 4102;

// A payload that counts the copies alive.
struct Counted : mfcx::MsgPayload
{
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() override { --alive; }
    int value;
    // Raised in the constructor and lowered in the destructor, so it reads zero after a test only
    // if every payload was destroyed.
    static inline std::atomic<int> alive{0};
};

struct Received
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int payload; // -1 without one
    bool onUiThread;
};

class Receiver : public mfcx::Wnd
{
public:
    std::vector<Received> received;

protected:
    LRESULT OnMessage(Msg& msg) override
    {
        // dynamic_cast yields null both with no payload and with a payload of another type; such
        // deliveries record -1.
        const auto* counted = dynamic_cast<Counted*>(msg.payload.get());
        received.push_back({msg.message, msg.wParam, msg.lParam, counted != nullptr ? counted->value : -1,
                            QThread::currentThread() == qApp->thread()});
        // Returns twice wParam so that the result of SendMsg can be checked: 21 gives 42.
        return static_cast<LRESULT>(msg.wParam) * 2;
    }
};

class Messages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // alive is static and shared by all tests, so it is zeroed before each one.
        Counted::alive = 0;
        ASSERT_TRUE(m_receiver.Create(nullptr, Rect(0, 0, 10, 10), 1, false));
    }

    Receiver m_receiver;
};

TEST_F(Messages, AWorkerPostsInOrderAndTheWindowThreadReceives)
{
    const HWND wnd = m_receiver.GetSafeHwnd();
    std::thread worker([wnd] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(mfcx::PostMsg(wnd, kTestMessage, static_cast<WPARAM>(i), -i,
                                      std::make_unique<Counted>(10 + i)));
        EXPECT_TRUE(mfcx::PostMsg(wnd, kTestMessage + 1, 7, 8));
    });
    // Joining before any processing means all four posts are queued before one runs, which is what
    // makes the order check meaningful.
    worker.join();
    EXPECT_TRUE(m_receiver.received.empty()) << "nothing runs on the posting thread";
    ASSERT_TRUE(ProcessUntil([&] { return m_receiver.received.size() == 4; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_receiver.received[i].message, kTestMessage);
        EXPECT_EQ(m_receiver.received[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(m_receiver.received[i].lParam, -i);
        EXPECT_EQ(m_receiver.received[i].payload, 10 + i);
        EXPECT_TRUE(m_receiver.received[i].onUiThread);
    }
    EXPECT_EQ(m_receiver.received[3].payload, -1);
    EXPECT_EQ(Counted::alive, 0) << "each payload is freed once its handler returned";
}

TEST_F(Messages, ATypedPayloadTravelsByValue)
{
    struct GpsBlock
    {
        double longitude;
        double latitude;
    };
    std::optional<GpsBlock> seen;
    class Typed : public mfcx::Wnd
    {
    public:
        std::optional<GpsBlock>* seen = nullptr;

    protected:
        LRESULT OnMessage(Msg& msg) override
        {
            if (const GpsBlock* block = msg.Payload<GpsBlock>()) *seen = *block;
            // Payload<T> returns null when the stored payload is not a T, as here with int.
            EXPECT_EQ(msg.Payload<int>(), nullptr) << "another type is not found";
            return 0;
        }
    } typed;
    typed.seen = &seen;
    ASSERT_TRUE(typed.Create(nullptr, Rect(0, 0, 1, 1), 2, false));
    // The GpsBlock is a temporary, so delivery can only see it if the post keeps its own copy.
    ASSERT_TRUE(mfcx::PostMsgWith(typed.GetSafeHwnd(), kTestMessage, 0, 0, GpsBlock{113.9, 22.5}));
    ASSERT_TRUE(ProcessUntil([&] { return seen.has_value(); }));
    EXPECT_DOUBLE_EQ(seen->longitude, 113.9);
    EXPECT_DOUBLE_EQ(seen->latitude, 22.5);
}

TEST_F(Messages, PayloadsForWindowsThatAreGoneAreFreed)
{
    // Gone before the post: refused, freed at once.
    Receiver gone;
    ASSERT_TRUE(gone.Create(nullptr, Rect(0, 0, 1, 1), 2, false));
    const HWND goneId = gone.GetSafeHwnd();
    gone.DestroyWindow();
    // A post to a destroyed id returns false, and the payload is destroyed right away, leaving
    // alive at 0.
    EXPECT_FALSE(mfcx::PostMsg(goneId, kTestMessage, 0, 0, std::make_unique<Counted>(1)));
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_FALSE(mfcx::PostMsg(nullptr, kTestMessage, 0, 0, std::make_unique<Counted>(1)));
    EXPECT_EQ(Counted::alive, 0);

    // Destroyed between the post and the delivery: not delivered, freed.
    Receiver closing;
    ASSERT_TRUE(closing.Create(nullptr, Rect(0, 0, 1, 1), 3, false));
    ASSERT_TRUE(mfcx::PostMsg(closing.GetSafeHwnd(), kTestMessage, 0, 0, std::make_unique<Counted>(2)));
    // The queued payload stays alive until the queue is processed.
    EXPECT_EQ(Counted::alive, 1);
    closing.DestroyWindow();
    // Processing drops the message for the destroyed window and frees its payload.
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(closing.received.empty());
    EXPECT_EQ(Counted::alive, 0);

    // Deleted between the post and the delivery, posted from a worker.
    auto* deleted = new Receiver;
    ASSERT_TRUE(deleted->Create(nullptr, Rect(0, 0, 1, 1), 4, false));
    const HWND deletedId = deleted->GetSafeHwnd();
    std::thread([deletedId] {
        EXPECT_TRUE(mfcx::PostMsg(deletedId, kTestMessage, 0, 0, std::make_unique<Counted>(3)));
    }).join();
    delete deleted;
    // Deleting the window frees its queued payload at once, before the queue is even processed.
    EXPECT_EQ(Counted::alive, 0);
    ASSERT_TRUE(testsupport::ProcessPosted());
}

TEST_F(Messages, PostsRacingAClosingWindowNeverReachAFreedWindow)
{
    // A worker keeps posting while the window thread deletes the window:
    // every post either lands before the delete or is refused.
    auto* racing = new Receiver;
    ASSERT_TRUE(racing->Create(nullptr, Rect(0, 0, 1, 1), 5, false));
    const HWND id = racing->GetSafeHwnd();
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::thread worker([&] {
        while (!stop) {
            // Each post makes a new payload; a refused post frees its payload immediately, and the
            // refused count shows the delete was seen.
            if (!mfcx::PostMsg(id, kTestMessage, 0, 0, std::make_unique<Counted>(0))) ++refused;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Waits for more than 20 deliveries, so posts are still flowing when the delete happens.
    ASSERT_TRUE(ProcessUntil([&] { return racing->received.size() > 20; }));
    delete racing;
    // Posting goes on until at least one post fails, which shows the id is no longer accepted.
    ASSERT_TRUE(ProcessUntil([&] { return refused > 0; }));
    stop = true;
    worker.join();
    // Drains posts queued just before the delete; their payloads must be freed without reaching
    // the deleted Receiver.
    ASSERT_TRUE(testsupport::ProcessPosted());
    EXPECT_EQ(Counted::alive, 0);
}

TEST_F(Messages, QueuedPostsOfThePlaybackCoreArriveThroughTheSameHandler)
{
    // The core posts plain messages to the id through the registry's queue.
    std::thread core(
        [wnd = m_receiver.GetSafeHwnd()] { EXPECT_TRUE(PostMessage(wnd, WM_USER + 4115, 3, 0)); });
    // The plain PostMessage carries no payload and still reaches OnMessage on the UI thread.
    core.join();
    ASSERT_TRUE(ProcessUntil([&] { return !m_receiver.received.empty(); }));
    EXPECT_EQ(m_receiver.received[0].message, WM_USER + 4115);
    EXPECT_EQ(m_receiver.received[0].wParam, 3u);
    EXPECT_TRUE(m_receiver.received[0].onUiThread);
}

TEST_F(Messages, ASentMessageIsHandledAtOnce)
{
    // SendMsg calls OnMessage at once and returns its result, 2 × 21.
    EXPECT_EQ(m_receiver.SendMsg(kTestMessage, 21), 42);
    ASSERT_EQ(m_receiver.received.size(), 1u);
    EXPECT_EQ(m_receiver.received[0].payload, -1);
}

} // namespace
