#pragma once

// The tile gateway's work on its own thread: takes Marble's connections on
// the gateway's loopback port, reads each one's request, fetches the tile
// from the service (CTileFetch) and answers once per connection.
//
// Any local program may connect, so the relay holds at most
// CTileGateway::kMaxConnections at once and drops a connection whose request
// head has not come whole within kHeadTimeoutMs. The system hands a
// connection over only once its first bytes have come or kStrangerGraceMs
// has passed without them, so Marble's requests, which carry the token from
// their first bytes, go ahead of idle connections. When the connections run
// out, the oldest one that shows something other than the token, or has had
// that grace to show it and has not, goes first, so Marble's tiles keep
// coming while strangers flood the port. While every connection held is a
// request or still within that grace, the relay takes no more: the next
// ones wait in the system's queue, which costs the program no descriptor.
// Each tile asked for is answered within the gateway's answer limit: 504
// when the service's answer has not come whole by then, 502 when it fails;
// the log says why.
// Everything here runs on the thread the relay lives on; nothing waits.

#include "TileGateway.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <list>

class CTileFetch;
class QTcpSocket;

class CTileRelay final : public QObject
{
public:
    // listener: a listening socket the relay takes over (closed when it
    // cannot); upstream: the service's address template; token: the path
    // token of the gateway's requests; log: where the reasons of tiles not
    // served go (may be empty); answerLimitMs: the time each tile is
    // answered within.
    CTileRelay(int listener, const QString& upstream, const QByteArray& token, const QByteArray& userAgent,
               CTileGateway::Log log, int answerLimitMs, QObject* parent);

private:
    struct Held
    {
        QTcpSocket* socket = nullptr;
        std::chrono::steady_clock::time_point since; // when it was made
        bool headRead = false;                       // its one request was read
        bool answered = false;
        QByteArray tile;                             // "level/x/y", once read
        QPointer<CTileFetch> fetch;                  // the one under way, a child of the socket
    };

    // Takes the connections waiting while there is room, then takes no more
    // until there is room again.
    void Accept();
    // Whether another connection may be held, making room when it can.
    bool MakeRoom();
    void Read(QTcpSocket* socket);
    void Fetch(QTcpSocket* socket, const TileAddress& tile);
    // Asks the service for the connection's tile at the address, following
    // up to `redirectsLeft` more redirects within the service.
    void Get(QTcpSocket* socket, const QUrl& address, int redirectsLeft);
    // The connection's one answer; a tile not served is logged with why.
    void Answer(QTcpSocket* socket, int status, const QByteArray& body = {}, const QByteArray& type = {},
                const QByteArray& why = {});
    // The answer limit passed: 504, unless the tile was answered.
    void TimeOut(QTcpSocket* socket);
    void Write(const QByteArray& line) const;
    // Closes the oldest connection whose head is still to come and that
    // either shows something other than a request under the token or has
    // shown nothing of one within its grace; false when there is none.
    bool DropStranger();
    // What the connection has sent so far (read from the socket's buffer and
    // the system's, without taking it) against a request under the token.
    enum class Sent
    {
        Nothing,
        TokenSoFar, // the beginning of one
        Token,      // the whole path prefix with the token
        Other
    };
    Sent Shows(QTcpSocket* socket) const;
    // Closes the connection at once.
    void Drop(QTcpSocket* socket);
    // The connection is no longer held.
    void Forget(QTcpSocket* socket);
    Held* Find(QTcpSocket* socket);

    // Set once by the constructor.
    QString m_upstream;
    QUrl m_origin;      // where redirects may lead
    QByteArray m_token; // random, hex
    QByteArray m_userAgent;
    CTileGateway::Log m_log;
    int m_answerLimitMs = CTileGateway::kAnswerLimitMs;
    // Open connections, oldest first; each holds its fetch. These three
    // outlive the server, whose connections leave them as they go.
    std::list<Held> m_held;
    bool m_paused = false; // the server takes no connection for now
    QTimer m_retry;        // takes connections again once there may be room
    QTcpServer m_server;
};
