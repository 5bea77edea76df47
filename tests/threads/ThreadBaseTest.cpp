/*
 * Tests CThreadBase, which runs either a given procedure or, when none is given, its virtual Run
 * on one worker thread, and stops it through a stop event that the worker polls. Worker records
 * what a polling or a returning procedure saw, and the test reads it after the stop. StartThread
 * returns 1 when it starts a worker and 0 while it still holds one, even one whose procedure has
 * already returned. StopThread returns 0 when there is nothing to stop and 1 otherwise. A stop
 * that times out detaches the worker, keeps the old event working for it, and gives the owner a
 * fresh, unset event.
 */
#include "DebugOutput.h"
#include "ThreadBase.h"
#include "TestSupport.h"
#include "WinEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What a worker saw; the owner's side of the test reads it after the stop.
struct Worker
{
    CThreadBase* owner = nullptr;
    std::atomic<int> passes{0};
    std::atomic<bool> sawEventUnsignalled{false};
    std::atomic<bool> ended{false};
};

// The owners' convention: poll the stop event with a zero wait, one step per pass.
DWORD __stdcall PollingProcedure(void* parameter)
{
    Worker* worker = static_cast<Worker*>(parameter);
    // This is checked before the loop, so a start that left the event set from an earlier stop
    // would show up here.
    worker->sawEventUnsignalled = WaitForSingleObject(worker->owner->GetStopEvent(), 0) == WAIT_TIMEOUT;
    // A zero timeout makes each check immediate, and the loop ends on the first pass that finds
    // the event signalled.
    while (WaitForSingleObject(worker->owner->GetStopEvent(), 0) == WAIT_TIMEOUT) {
        ++worker->passes;
        // The sleep keeps the pass count small and gives the owner's thread time to run.
        std::this_thread::sleep_for(1ms);
    }
    worker->ended = true;
    return 0;
}

DWORD __stdcall ReturningProcedure(void* parameter)
{
    static_cast<Worker*>(parameter)->ended = true;
    return 0;
}

TEST(ThreadBase, StartsOnceAndStopsOnItsEvent)
{
    CThreadBase thread;
    Worker worker{&thread};
    // With no worker started yet, StopThread has nothing to stop and returns 0.
    EXPECT_EQ(thread.StopThread(INFINITE), 0) << "nothing to stop yet";
    ASSERT_EQ(thread.StartThread(PollingProcedure, &worker), 1);
    const DWORD firstId = thread.GetThreadId();
    EXPECT_NE(firstId, 0u);
    EXPECT_TRUE(thread.HasThread());

    Worker intruder{&thread};
    // While a worker is held, a second start is refused and its procedure never runs.
    EXPECT_EQ(thread.StartThread(ReturningProcedure, &intruder), 0);
    // Three passes prove the worker is polling before the intruder is checked, so the intruder has
    // had time to run if it was wrongly started.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker.passes >= 3; }));
    EXPECT_FALSE(intruder.ended) << "the running worker keeps its procedure";

    EXPECT_EQ(thread.StopThread(INFINITE), 1);
    EXPECT_TRUE(worker.ended);
    EXPECT_TRUE(worker.sawEventUnsignalled);
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    // The event stays signalled until the next StartThread resets it.
    EXPECT_EQ(WaitForSingleObject(thread.GetStopEvent(), 0), WAIT_OBJECT_0) << "the event stays set after a stop";

    // Started again, the new worker finds the event reset and gets a new id.
    Worker second{&thread};
    ASSERT_EQ(thread.StartThread(PollingProcedure, &second), 1);
    EXPECT_NE(thread.GetThreadId(), firstId);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return second.passes >= 1; }));
    EXPECT_EQ(thread.StopThread(INFINITE), 1);
    EXPECT_TRUE(second.sawEventUnsignalled);
}

TEST(ThreadBase, AWorkerThatReturnedStillCountsUntilStopped)
{
    CThreadBase thread;
    Worker worker{&thread};
    ASSERT_EQ(thread.StartThread(ReturningProcedure, &worker), 1);
    // The procedure has returned, but the owner still holds the thread, so HasThread stays true
    // and the next start is refused.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker.ended.load(); }));
    EXPECT_TRUE(thread.HasThread());
    EXPECT_EQ(thread.StartThread(ReturningProcedure, &worker), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(thread.StopThread(5000), 1);
    // The worker is already finished, so the 5000 ms limit is never used up.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_FALSE(thread.HasThread());
}

class CountingThread : public CThreadBase
{
public:
    std::atomic<int> runs{0};

protected:
    DWORD Run() override
    {
        ++runs;
        return 0;
    }
};

TEST(ThreadBase, WithoutAProcedureTheVirtualRunIsTheBody)
{
    CountingThread thread;
    // With a null procedure, the virtual Run becomes the thread body; CountingThread's Run counts
    // its calls.
    ASSERT_EQ(thread.StartThread(nullptr, nullptr), 1);
    EXPECT_EQ(thread.StopThread(INFINITE), 1);
    // Run ran exactly once before StopThread joined the worker.
    EXPECT_EQ(thread.runs, 1);
}

TEST(ThreadBase, AStopThatTimesOutLeavesTheWorkerItsOwnEvent)
{
    struct Stubborn
    {
        CThreadBase* owner = nullptr;
        std::promise<void> started;
        std::promise<void> release;
        std::promise<bool> sawStop;
    };
    // A lambda without captures converts to the plain function pointer that StartThread takes.
    DWORD (*const ignoresTheEvent)(void*) = [](void* parameter) -> DWORD {
        Stubborn* stubborn = static_cast<Stubborn*>(parameter);
        // A worker reads its event from its owner while the owner lives: the
        // owner stops only after this.
        const HANDLE event = stubborn->owner->GetStopEvent();
        // This handshake makes the owner stop only after the worker has read its event.
        stubborn->started.set_value();
        // The worker stays blocked here past the 50 ms stop limit and past the owner's
        // destruction.
        stubborn->release.get_future().wait();
        // The owner is gone by now; the event it handed out must still work.
        stubborn->sawStop.set_value(WaitForSingleObject(event, 0) == WAIT_OBJECT_0);
        return 0;
    };

    std::string trace;
    std::mutex traceLock;
    // Debug text is collected under a lock so that it can be searched after the stop; the lock
    // serialises appends to trace.
    SetDebugOutputSink([&](std::string_view text) {
        std::lock_guard guard(traceLock);
        trace += text;
    });
    Stubborn stubborn;
    std::future<bool> sawStop = stubborn.sawStop.get_future();
    {
        CThreadBase thread;
        stubborn.owner = &thread;
        ASSERT_EQ(thread.StartThread(ignoresTheEvent, &stubborn), 1);
        stubborn.started.get_future().wait();
        const HANDLE oldEvent = thread.GetStopEvent();
        const auto before = std::chrono::steady_clock::now();
        // The stop still returns 1 when the worker misses the 50 ms limit; it gives up the worker
        // instead of waiting for it.
        EXPECT_EQ(thread.StopThread(50), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
        EXPECT_FALSE(thread.HasThread());
        EXPECT_EQ(thread.GetThreadId(), 0u);
        EXPECT_NE(thread.GetStopEvent(), oldEvent) << "a later start must not reset the detached worker's event";
        // The owner's fresh event starts unset, while the detached worker keeps the old, signalled
        // one.
        EXPECT_EQ(WaitForSingleObject(thread.GetStopEvent(), 0), WAIT_TIMEOUT);
    }
    // The worker is released only after the owner's scope has ended, so its wait uses an event
    // that no owner holds any more.
    stubborn.release.set_value();
    ASSERT_EQ(sawStop.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(sawStop.get());
    // The sink is cleared before trace is read, so no later write can race with the search.
    SetDebugOutputSink({});
    EXPECT_NE(trace.find("did not end within 50 ms"), std::string::npos) << trace;
}

// A poll answers at once and, like a timed wait, takes the signal of an
// auto-reset event but leaves a manual-reset one set.
TEST(WinEvent, APollTakesAnAutoResetSignalOnly)
{
    // The same steps run for both event kinds; only the second poll after SetEvent tells them
    // apart.
    for (const BOOL manualReset : {TRUE, FALSE}) {
        SCOPED_TRACE(manualReset ? "manual reset" : "auto reset");
        const HANDLE event = CreateEventA(nullptr, manualReset, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        ASSERT_EQ(SetEvent(event), TRUE);
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event, 0), manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        // A 1 ms timed wait behaves like the zero-wait poll in both cases.
        EXPECT_EQ(WaitForSingleObject(event, 1), manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        EXPECT_EQ(CloseHandle(event), TRUE);
    }
    // A null handle makes the wait fail instead of timing out.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

} // namespace
