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
// another address. What a service can make the gateway hold is bounded
// where it is read (CTileAnswer): the answer's head in size and lines, its
// body at 4 MiB and never inflated. Each tile is answered within
// kAnswerLimitMs of its request, whatever the service does: 504 when the
// service's answer has not come whole by then. Why a tile was not served
// goes to the log given, as does a login in the service's address (sent as
// the service expects, its password never written).
//
// The gateway's work (CTileRelay: Marble's connections, a flood of other
// programs' ones, the fetches) runs on a thread of its own, "tile gateway",
// so that no answer of the service holds the user-interface thread. The
// object itself belongs to the thread that makes it, which only asks for
// the address; its end stops the thread and waits for it, which nothing
// there holds up.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <optional>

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
    // A tile is answered by then: what a user waits for a tile to show.
    static constexpr int kAnswerLimitMs = 20000;

    // One line for the log; called on the gateway's thread.
    using Log = std::function<void(const QByteArray& line)>;

    // upstream: the service's address with {zoomLevel}, {x} and {y}
    // (MarbleTileTemplate). Listens at once on a free loopback port.
    CTileGateway(const QString& upstream, QObject* parent, Log log = {}, int answerLimitMs = kAnswerLimitMs);
    ~CTileGateway() override;

    const QString& Upstream() const { return m_upstream; }
    // Marble's address template for the gateway; empty when no port could
    // be opened.
    QString Address() const;
    // The application's name and version and what it fetches.
    static QByteArray UserAgent();

private:
    // Set once by the constructor.
    QString m_upstream;
    QByteArray m_token; // random, hex
    quint16 m_port = 0; // 0 when no port could be opened
    QThread m_thread;
    // Lives on m_thread, which deletes it as it ends; holds the relay.
    QObject* m_home = nullptr;
};
