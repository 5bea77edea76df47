#pragma once

// One tile fetched from the tile service for the tile gateway, over a
// connection of its own (HTTP/1.1, over TLS for https), with the program's
// User-Agent and no content coding asked for, through the system's proxy
// where one is set (none to this machine). A login in the address goes to
// the service as HTTP's basic authorization, never to a proxy. The answer
// is read within the bounds of CTileAnswer; the socket reads no more than
// 256 KiB ahead of it. The fetch has no time limit of its own: its owner
// ends it (the gateway answers each tile within its bound). Lives on the
// thread that makes it (the gateway's); nothing waits.

#include "TileAnswer.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QAbstractSocket;

class CTileFetch final : public QObject
{
public:
    struct Result
    {
        CTileAnswer::Outcome outcome = CTileAnswer::Outcome::Failed; // never Reading
        QByteArray body;                                             // of a tile
        QByteArray type;                                             // of a tile: its Content-Type
        QUrl location;                                               // of a redirect, as the answer gave it
        QByteArray failure;                                          // of a failure: why, for the log
    };
    using Done = std::function<void(const Result&)>;

    // Starts from the event loop. `done` is called once, from the event
    // loop, after which the fetch deletes itself (later); deleting it first
    // ends it without a call.
    CTileFetch(const QUrl& address, const QByteArray& userAgent, Done done, QObject* parent);

    // How far the answer has come, for the log of one that did not come
    // whole in time.
    QByteArray Progress() const;

private:
    void Start(const QByteArray& userAgent);
    // Reads what has come into the answer.
    void Take();
    // The service closed the connection.
    void Ended();
    void Finish(CTileAnswer::Outcome outcome, const QByteArray& failure = {});

    QUrl m_address;
    Done m_done;
    QAbstractSocket* m_socket = nullptr; // a child
    CTileAnswer m_answer;
    bool m_sent = false; // the request went
    bool m_finished = false;
};
