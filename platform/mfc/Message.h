#pragma once

// Messages between windows, worker threads and the libraries' callbacks.
// A window is addressed by its window id (an HWND of the platform layer's
// registry), never by a pointer, so a worker can post to a window that may
// be closing. A posted message may carry a payload that it owns: the payload
// is freed with the message, after the receiver's OnMessage returns, or
// unseen when the window is gone before delivery. No heap block is handed
// over by hand.
//
// Messages that plain posters (the playback core) put on the registry's
// queue with PostMessage arrive at the same OnMessage, without payload.

#include "WinWindow.h"

#include <memory>
#include <utility>

namespace mfcx {

// What a message may carry; derive from it or use PayloadOf.
struct MsgPayload
{
    virtual ~MsgPayload() = default;
};

template <typename T> struct PayloadOf final : MsgPayload
{
    explicit PayloadOf(T v) : value(std::move(v)) {}
    T value;
};

struct Msg
{
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::unique_ptr<MsgPayload> payload;

    // The carried value when it is a PayloadOf<T>, else null. Owned by the
    // message: valid until the handler returns.
    template <typename T> T* Payload() const
    {
        auto* carried = dynamic_cast<PayloadOf<T>*>(payload.get());
        return carried != nullptr ? &carried->value : nullptr;
    }
};

// Queues the message for the window's thread. The id names a window of this
// layer or another widget registered with its QWidget as the native object.
// Any thread; never waits for the receiver. FALSE when the id names no live window; the payload is then
// freed at once.
BOOL PostMsg(HWND wnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
             std::unique_ptr<MsgPayload> payload = nullptr);

template <typename T> BOOL PostMsgWith(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, T value)
{
    return PostMsg(wnd, message, wParam, lParam, std::make_unique<PayloadOf<T>>(std::move(value)));
}

// From now on the registry's queued messages are delivered on the Qt
// application's thread. Call once on that thread after the application
// object exists.
void InstallMessageDelivery();

} // namespace mfcx
