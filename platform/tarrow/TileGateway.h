#pragma once

// The street map's tiles on their way from the tile service. Marble's
// downloader names itself, not the program, in its requests, and tile
// services ask each program to name itself; so the street theme points
// Marble at this gateway on loopback, which fetches each tile it is asked
// for from the service with the program's own User-Agent and hands it back.
// Marble still decides what to fetch (only tiles in view and not in its
// cache) and keeps the cache. Only a GET of a tile in range under the
// gateway's random path token is served, so other users of the machine
// cannot use it; the service's redirects are followed only within its own
// scheme, host and port, so it cannot send the program to another address.
//
// Any local program may connect, so the gateway holds at most
// kMaxConnections at once and drops a connection whose request head has not
// come whole within kHeadTimeoutMs. When the connections run out, the oldest
// one that has had kStrangerGraceMs to show the token and has not goes
// first: Marble's requests carry the token from their first bytes, so its
// tiles keep coming while strangers flood the port. While every connection
// held is a request or still within that grace, the gateway takes no more:
// the next ones wait in the system's queue, which costs the program no
// descriptor. User-interface thread; nothing waits.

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
        std::chrono::steady_clock::time_point since; // when it was taken
        bool headRead = false;                       // its one request was read
    };

    // Takes the connections waiting while there is room, then takes no more
    // until there is room again.
    void Accept();
    // Whether another connection may be held, making room when it can.
    bool MakeRoom();
    void Read(QTcpSocket* socket);
    void Fetch(QTcpSocket* socket, const TileAddress& tile);
    // Closes the oldest connection past its grace whose head is still to
    // come and does not begin with the token; false when there is none.
    bool DropStranger();
    // Whether what the connection has sent so far begins a request under
    // the token (read from the socket's buffer and the system's, without
    // taking it).
    bool ShowsToken(QTcpSocket* socket) const;
    // Closes the connection at once.
    void Drop(QTcpSocket* socket);
    // The connection is no longer held.
    void Forget(QTcpSocket* socket);
    Held* Find(QTcpSocket* socket);

    QString m_upstream;
    QUrl m_origin;      // where redirects may lead
    QByteArray m_token; // random, hex
    // Open connections, oldest first. These three outlive the server,
    // whose connections leave them as they go.
    std::list<Held> m_held;
    bool m_paused = false; // the server takes no connection for now
    QTimer m_retry;        // takes connections again once there may be room
    QTcpServer m_server;
    QNetworkAccessManager m_network;
};
