/*
 * Tests a registry that hands out window handles for a native object and a procedure, queues
 * messages posted to those handles and delivers them only when DispatchPostedMessages runs.
 * Posting from another thread calls the waker set with SetMessageWaker once per message but runs
 * no procedure there. Dispatch then calls procedures in posting order and returns how many ran.
 * Unregistering drops a window's queued messages and makes its handle fail for posting, lookup and
 * size calls, and a freed handle is not handed out again.
 */
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// One captured call of a window procedure, kept so handle, message and both parameters can be
// checked after dispatch.
struct Received
{
    HWND wnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

TEST(WindowRegistry, PostedMessagesWaitForTheDispatcher)
{
    std::vector<Received> received;
    // Both windows share this recorder, so received holds the calls of both in the order dispatch
    // made them.
    const auto record = [&](HWND wnd, UINT message, WPARAM w, LPARAM l) {
        received.push_back({wnd, message, w, l});
    };
    const HWND first = RegisterWindow(nullptr, record);
    const HWND second = RegisterWindow(nullptr, record);
    ASSERT_NE(first, second);

    int wakes = 0;
    // The waker only counts; one wake is expected per posted message, two here.
    SetMessageWaker([&] { ++wakes; });
    std::thread poster([&] {
        EXPECT_TRUE(PostMessage(first, WM_USER + 1, 3, 0));
        EXPECT_TRUE(PostMessageA(second, WM_USER + 2, 4, -1));
    });
    poster.join();
    // Cleared before the count is read, so no later post can touch the local counter captured by
    // reference.
    SetMessageWaker({});
    EXPECT_EQ(wakes, 2);
    EXPECT_TRUE(received.empty()) << "nothing runs on the posting thread";

    // Dispatch returns the number delivered, two, in posting order: first's message with wParam 3
    // before second's with lParam -1.
    EXPECT_EQ(DispatchPostedMessages(), 2);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].wnd, first);
    EXPECT_EQ(received[0].message, WM_USER + 1);
    EXPECT_EQ(received[0].wParam, 3u);
    EXPECT_EQ(received[1].wnd, second);
    EXPECT_EQ(received[1].lParam, -1);

    UnregisterWindow(first);
    UnregisterWindow(second);
}

TEST(WindowRegistry, UnregisteredWindowsGetNothing)
{
    int calls = 0;
    const HWND wnd = RegisterWindow(nullptr, [&](HWND, UINT, WPARAM, LPARAM) { ++calls; });
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    // The message queued above is discarded with the window, so the dispatch below delivers
    // nothing and returns 0.
    UnregisterWindow(wnd);
    EXPECT_EQ(DispatchPostedMessages(), 0) << "queued messages go with the window";
    EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(calls, 0);
    // An empty procedure is accepted, and the new handle differs from the one just freed.
    const HWND next = RegisterWindow(nullptr, {});
    EXPECT_NE(next, wnd) << "ids are not reused";
    UnregisterWindow(next);
}

TEST(WindowRegistry, AProcedureThatPostsToItselfWaitsForTheNextDispatch)
{
    int calls = 0;
    HWND wnd = nullptr;
    // The procedure posts to itself while it runs; that message must wait for the next dispatch,
    // so each of the two dispatches below delivers exactly one.
    wnd = RegisterWindow(nullptr, [&](HWND self, UINT, WPARAM, LPARAM) {
        ++calls;
        PostMessage(self, WM_USER, 0, 0);
    });
    ASSERT_TRUE(PostMessage(wnd, WM_USER, 0, 0));
    EXPECT_EQ(DispatchPostedMessages(), 1);
    EXPECT_EQ(DispatchPostedMessages(), 1);
    EXPECT_EQ(calls, 2);
    UnregisterWindow(wnd);
}

TEST(WindowRegistry, KeepsTheNativeObjectAndClientSize)
{
    int widget = 0;
    const HWND wnd = RegisterWindow(&widget, {});
    EXPECT_EQ(GetWindowNative(wnd), &widget);
    // Starting at all ones shows GetClientRect overwrites the rectangle even before any size is
    // set.
    RECT rect{1, 1, 1, 1};
    ASSERT_TRUE(GetClientRect(wnd, &rect));
    EXPECT_EQ(rect.right, 0) << "no size reported yet";
    ASSERT_TRUE(SetWindowClientSize(wnd, 480, 270));
    ASSERT_TRUE(GetClientRect(wnd, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 480);
    EXPECT_EQ(rect.bottom, 270);
    EXPECT_FALSE(GetClientRect(wnd, nullptr));
    UnregisterWindow(wnd);
    EXPECT_EQ(GetWindowNative(wnd), nullptr);
    EXPECT_FALSE(GetClientRect(wnd, &rect));
    EXPECT_FALSE(SetWindowClientSize(wnd, 1, 1));
}

TEST(WindowRegistry, VisitsTheNativeObjectOfLiveWindowsOnly)
{
    int widget = 0;
    const HWND wnd = RegisterWindow(&widget, {});
    void* seen = nullptr;
    // The visitor gets the stored pointer, and the call returns true, only while the window is
    // registered.
    EXPECT_TRUE(VisitWindowNative(wnd, [&](void* native) { seen = native; }));
    EXPECT_EQ(seen, &widget);
    UnregisterWindow(wnd);
    seen = nullptr;
    EXPECT_FALSE(VisitWindowNative(wnd, [&](void* native) { seen = native; }));
    EXPECT_EQ(seen, nullptr) << "a window that is gone is not visited";
}

} // namespace
