#pragma once

// The event that carries a posted message to its window (inside the layer).

#include "Message.h"

#include <QEvent>

namespace mfcx {

class MsgEvent final : public QEvent
{
public:
    explicit MsgEvent(Msg msg) : QEvent(Type()), m_msg(std::move(msg)) {}

    static QEvent::Type Type();
    Msg& GetMsg() { return m_msg; }

private:
    Msg m_msg;
};

} // namespace mfcx
