#pragma once

// The street map's tiles on their way from the tile service. Marble's
// downloader names itself, not the program, in its requests, and tile
// services ask each program to name itself; so the street theme points
// Marble at this gateway on loopback, which fetches each tile it is asked
// for from the service with the program's own User-Agent and hands it back.
// Marble still decides what to fetch (only tiles in view and not in its
// cache) and keeps the cache. Only a GET of a tile in range under the
// gateway's random path token is served, so other users of the machine
// cannot use it. User-interface thread; nothing waits.

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTcpServer>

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

class CTileGateway final : public QObject
{
public:
    // The deepest level the street theme asks for.
    static constexpr int kMaxLevel = 19;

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
    void Accept();
    void Read(QTcpSocket* socket);
    void Fetch(QTcpSocket* socket, const TileAddress& tile);

    QString m_upstream;
    QByteArray m_token; // random, hex
    QTcpServer m_server;
    QNetworkAccessManager m_network;
};
