#pragma once

// A raster tile service on loopback for the street map's tests: every tile
// is magenta with a dark frame, and each address asked for is counted with
// the User-Agent that asked. User-interface thread. Also how the tests
// find the tiles and the vehicle's marker in a picture of the map.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace testsupport {

// Whether a pixel within `radius` of the point satisfies the test.
template <typename Test> bool NearPixel(const QImage& image, QPointF at, int radius, Test test)
{
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int x = static_cast<int>(std::lround(at.x())) + dx;
            const int y = static_cast<int>(std::lround(at.y())) + dy;
            if (image.valid(x, y) && test(image.pixel(x, y))) return true;
        }
    }
    return false;
}

inline bool IsMarkerRed(QRgb pixel)
{
    return qRed(pixel) > 170 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

class TileServer
{
public:
    TileServer()
    {
        QImage tile(256, 256, QImage::Format_RGB32);
        tile.fill(QColor(255, 0, 255));
        QPainter painter(&tile);
        painter.setPen(QPen(QColor(40, 0, 40), 4));
        painter.drawRect(tile.rect());
        painter.end();
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        tile.save(&buffer, "PNG");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { Serve(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // The tile address, with the key where the service wants it.
    QString Template() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png?k={key}").arg(m_server.serverPort());
    }
    // The same as the map's parameter text holds it.
    std::wstring Address() const { return QString::fromLatin1(QUrl::toPercentEncoding(Template())).toStdWString(); }
    // Gone, with the connections a client keeps open for later requests.
    void Stop()
    {
        m_server.close();
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) socket->abort();
    }
    // From now on every request not under "/moved/" is sent on (302) to
    // `origin` + "/moved" + its path; the server there serves "/moved/..."
    // as a tile.
    void RedirectTo(const QByteArray& origin) { m_redirect = origin; }
    QByteArray Origin() const { return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()); }
    int Requests() const { return m_requests; }
    const std::map<QByteArray, int>& Paths() const { return m_paths; }
    const std::set<QByteArray>& Agents() const { return m_agents; }

    static bool IsTileMagenta(QRgb pixel) { return qRed(pixel) > 220 && qGreen(pixel) < 40 && qBlue(pixel) > 220; }

private:
    void Serve()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                ++m_requests;
                ++m_paths[request.split(' ').value(1)];
                for (const QByteArray& line : request.split('\n'))
                    if (line.toLower().startsWith("user-agent:")) m_agents.insert(line.mid(11).trimmed());
                const QByteArray path = request.split(' ').value(1);
                if (!m_redirect.isEmpty() && !path.startsWith("/moved/")) {
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + m_redirect + "/moved" + path +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                } else {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                }
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArray m_png;
    QByteArray m_redirect;
    int m_requests = 0;
    std::map<QByteArray, int> m_paths;
    std::set<QByteArray> m_agents;
};

} // namespace testsupport
