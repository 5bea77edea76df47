#pragma once

// The street map's tiles on their way from the tile service. Marble's
// downloader names itself, not the program, in its requests, and tile
// services ask each program to name itself; so the street theme points
// Marble at this gateway on loopback, which fetches each tile it is asked
// for from the service with the program's own User-Agent and hands it back.
// Marble still decides what to fetch (only tiles in view and not in its
// cache) and keeps the cache. Only a GET of a tile in range under the
// gateway's random path token is served, so other users of the machine
// cannot use it; the service's redirects are followed a few hops, only
// within its own scheme, host and port, so it cannot send the program to
// another address. A tile's answer is read no further than 4 MiB.
//
// Any local program may connect, so the gateway holds at most
// kMaxConnections at once and drops a connection whose request head has not
// come whole within kHeadTimeoutMs. The system hands a connection over only
// once its first bytes have come or kStrangerGraceMs has passed without
// them, so Marble's requests, which carry the token from their first bytes,
// go ahead of idle connections. When the connections run out, the oldest
// one that shows something other than the token, or has had that grace to
// show it and has not, goes first, so Marble's tiles keep coming while
// strangers flood the port. While every connection held is a request or
// still within that grace, the gateway takes no more: the next ones wait in
// the system's queue, which costs the program no descriptor.
// User-interface thread; nothing waits.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <list>
#include <optional>

class QTcpSocket;

struct TileAddress
{
    int level = 0;
    int x = 0;
    int y = 0;
};

// The tile a request head asks for: "GET /<token>/<level>/<x>/<y>.png
// HTTP/1.x" with the level within 0..maxLevel and x and y within the
// level; nothing for any other request.
std::optional<TileAddress> ParseTileRequest(const QByteArray& head, const QByteArray& token, int maxLevel);

// Whether a redirect to `target` stays with the service at `upstream`: the
// same scheme, host and port (the scheme's default where none is given).
bool SameOrigin(const QUrl& upstream, const QUrl& target);

class CTileGateway final : public QObject
{
public:
    // The deepest level the street theme asks for.
    static constexpr int kMaxLevel = 19;
    // Connections held at once; Marble opens two.
    static constexpr int kMaxConnections = 64;
    // A connection must have sent its whole request head by then.
    static constexpr int kHeadTimeoutMs = 5000;
    // A connection is given that long to show the token before it may make
    // room for another: a client sends its request as soon as it is
    // connected, but a loaded machine may take a while to run it.
    static constexpr int kStrangerGraceMs = 1000;

    // upstream: the service's address with {zoomLevel}, {x} and {y}
    // (MarbleTileTemplate). Listens at once on a free loopback port.
    CTileGateway(const QString& upstream, QObject* parent);

    const QString& Upstream() const { return m_upstream; }
    // Marble's address template for the gateway; empty when no port could
    // be opened.
    QString Address() const;
    // The application's name and version and what it fetches.
    static QByteArray UserAgent();

private:
    struct Held
    {
        QTcpSocket* socket = nullptr;
        std::chrono::steady_clock::time_point since; // when it was made
        bool headRead = false;                       // its one request was read
    };

    // Takes the connections waiting while there is room, then takes no more
    // until there is room again.
    void Accept();
    // Whether another connection may be held, making room when it can.
    bool MakeRoom();
    void Read(QTcpSocket* socket);
    void Fetch(QTcpSocket* socket, const TileAddress& tile);
    // Asks the service for the connection's tile at the address, following
    // up to `redirectsLeft` more redirects.
    void Get(QTcpSocket* socket, const QUrl& address, int redirectsLeft);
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

    QString m_upstream;
    QUrl m_origin;      // where redirects may lead
    QByteArray m_token; // random, hex
    // First, so it goes last: each fetch's reply belongs to the connection
    // it answers (it goes when Marble gives up), so the connections, which
    // the server takes with it, must go while the network access is there.
    QNetworkAccessManager m_network;
    // Open connections, oldest first. These three outlive the server,
    // whose connections leave them as they go.
    std::list<Held> m_held;
    bool m_paused = false; // the server takes no connection for now
    QTimer m_retry;        // takes connections again once there may be room
    QTcpServer m_server;
};
