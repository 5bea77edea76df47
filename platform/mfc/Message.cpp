#include "Message.h"

#include "MsgEvent.h"

#include <QCoreApplication>
#include <QWidget>

namespace mfcx {

QEvent::Type MsgEvent::Type()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

BOOL PostMsg(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam, std::unique_ptr<MsgPayload> payload)
{
    auto event = std::make_unique<MsgEvent>(Msg{message, wParam, lParam, std::move(payload)});
    // Posted while the registry is held: the window cannot unregister, and
    // so cannot be deleted, between the look-up and the post. Once posted,
    // Qt owns the event and frees it with the window if it is never sent.
    bool posted = false;
    VisitWindowNative(wnd, [&](void* native) {
        if (native == nullptr) return;
        QCoreApplication::postEvent(static_cast<QWidget*>(native), event.release());
        posted = true;
    });
    return posted ? TRUE : FALSE;
}

void InstallMessageDelivery()
{
    SetMessageWaker([] {
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr)
            QMetaObject::invokeMethod(
                app, [] { DispatchPostedMessages(); }, Qt::QueuedConnection);
    });
}

} // namespace mfcx
