#include "TileRelay.h"

#include "TileFetch.h"
#include "TileGateway.h"

#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kMaxHead = 8192;
// Redirects followed within the service for one tile.
constexpr int kMaxRedirects = 5;

QByteArray Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 504:
        return "Gateway Timeout";
    default:
        return "Bad Gateway";
    }
}

} // namespace

CTileRelay::CTileRelay(int listener, const QString& upstream, const QByteArray& token,
                       const QByteArray& userAgent, CTileGateway::Log log, int answerLimitMs, QObject* parent)
    : QObject(parent), m_upstream(upstream), m_origin(upstream), m_token(token), m_userAgent(userAgent),
      m_log(std::move(log)), m_answerLimitMs(answerLimitMs)
{
    // The user named a login for the service: it goes with each request, as
    // the service expects; the log tells whose, never the password.
    if (!m_origin.userName().isEmpty())
        Write("Tiles from " + m_origin.host().toUtf8() + " are asked for as the user \"" +
              m_origin.userName().toUtf8() + "\" of the tile address" +
              (m_origin.scheme() == QLatin1String("https") ? QByteArray(".")
                                                            : QByteArray(", unencrypted (http).")));
    connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    // Qt takes connections ahead of the relay up to this many; each holds a
    // descriptor.
    m_server.setMaxPendingConnections(1);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { Accept(); });
    if (!m_server.setSocketDescriptor(listener)) close(listener);
}

void CTileRelay::Accept()
{
    while (MakeRoom()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (socket == nullptr) {
            if (m_paused) m_server.resumeAccepting();
            m_paused = false;
            return;
        }
        // One that comes without a byte has had its grace in the system's
        // queue already.
        const auto now = std::chrono::steady_clock::now();
        const bool silent = Shows(socket) == Sent::Nothing;
        m_held.push_back(
            {socket, silent ? now - std::chrono::milliseconds(CTileGateway::kStrangerGraceMs) : now, false, false, {}, {}});
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Forget(socket);
            socket->deleteLater();
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        QTimer::singleShot(CTileGateway::kHeadTimeoutMs, socket, [this, socket] {
            const Held* held = Find(socket);
            if (held != nullptr && !held->headRead) Drop(socket);
        });
    }
    // Full: the next connections wait in the system's queue until a
    // connection goes (Forget) or a stranger's grace has passed.
    if (!m_paused) m_server.pauseAccepting();
    m_paused = true;
    if (!m_retry.isActive()) m_retry.start(CTileGateway::kStrangerGraceMs);
}

bool CTileRelay::MakeRoom()
{
    return static_cast<int>(m_held.size()) < CTileGateway::kMaxConnections || DropStranger();
}

CTileRelay::Held* CTileRelay::Find(QTcpSocket* socket)
{
    const auto found =
        std::find_if(m_held.begin(), m_held.end(), [socket](const Held& h) { return h.socket == socket; });
    return found == m_held.end() ? nullptr : &*found;
}

void CTileRelay::Forget(QTcpSocket* socket)
{
    m_held.remove_if([socket](const Held& h) { return h.socket == socket; });
    // Room again: the waiting connections are taken on the next turn, not
    // from within the one that dropped this.
    if (m_paused) m_retry.start(0);
}

void CTileRelay::Drop(QTcpSocket* socket)
{
    Forget(socket);
    socket->abort();
    socket->deleteLater();
}

CTileRelay::Sent CTileRelay::Shows(QTcpSocket* socket) const
{
    const QByteArray prefix = "GET /" + m_token + '/';
    QByteArray sent = socket->peek(prefix.size());
    if (sent.size() < prefix.size()) {
        QByteArray more(prefix.size() - sent.size(), '\0');
        const ssize_t n = recv(static_cast<int>(socket->socketDescriptor()), more.data(),
                               static_cast<size_t>(more.size()), MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) sent += more.left(static_cast<int>(n));
    }
    if (sent.isEmpty()) return Sent::Nothing;
    if (!prefix.startsWith(sent)) return Sent::Other;
    return sent == prefix ? Sent::Token : Sent::TokenSoFar;
}

bool CTileRelay::DropStranger()
{
    const auto graceEnded =
        std::chrono::steady_clock::now() - std::chrono::milliseconds(CTileGateway::kStrangerGraceMs);
    const auto stranger = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) {
        if (h.headRead) return false;
        const Sent sent = Shows(h.socket);
        return sent == Sent::Other || (sent != Sent::Token && h.since <= graceEnded);
    });
    if (stranger == m_held.end()) return false;
    Drop(stranger->socket);
    return true;
}

void CTileRelay::Read(QTcpSocket* socket)
{
    Held* held = Find(socket);
    if (held == nullptr) return;
    // The head so far waits in the socket until it is complete; one
    // request is read from each connection.
    const QByteArray head = socket->peek(kMaxHead + 1);
    const bool complete = head.contains("\r\n\r\n");
    if (!complete && head.size() <= kMaxHead) return;
    held->headRead = true;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (!complete) {
        Answer(socket, 400);
        return;
    }
    const std::optional<TileAddress> tile = ParseTileRequest(head, m_token, CTileGateway::kMaxLevel);
    if (!tile) {
        Answer(socket, 404);
        return;
    }
    held->tile = QByteArray::number(tile->level) + '/' + QByteArray::number(tile->x) + '/' +
                 QByteArray::number(tile->y);
    // Answered by then, however the service's answer trickles on.
    QTimer::singleShot(m_answerLimitMs, socket, [this, socket] { TimeOut(socket); });
    Fetch(socket, *tile);
}

void CTileRelay::Answer(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& type,
                        const QByteArray& why)
{
    Held* held = Find(socket);
    if (held != nullptr) {
        if (held->answered) return;
        held->answered = true;
        if (!why.isEmpty())
            Write("Tile " + held->tile + " from " + m_origin.host().toUtf8() + ": " + why + "; answered " +
                  QByteArray::number(status) + '.');
    }
    // One answer per connection: Marble opens another for the next tile.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

void CTileRelay::TimeOut(QTcpSocket* socket)
{
    Held* held = Find(socket);
    if (held == nullptr || held->answered) return;
    const QByteArray came = held->fetch ? held->fetch->Progress() : QByteArray("nothing");
    // Ended without a call, so that its answer can come no more.
    delete held->fetch;
    Answer(socket, 504, {}, {},
           "not answered whole within " + QByteArray::number(m_answerLimitMs / 1000.0) + " s (" + came + ')');
}

void CTileRelay::Write(const QByteArray& line) const
{
    if (m_log) m_log(line);
}

void CTileRelay::Fetch(QTcpSocket* socket, const TileAddress& tile)
{
    QString address = m_upstream;
    address.replace(QLatin1String("{zoomLevel}"), QString::number(tile.level));
    address.replace(QLatin1String("{x}"), QString::number(tile.x));
    address.replace(QLatin1String("{y}"), QString::number(tile.y));
    Get(socket, QUrl(address), kMaxRedirects);
}

void CTileRelay::Get(QTcpSocket* socket, const QUrl& address, int redirectsLeft)
{
    Held* held = Find(socket);
    if (held == nullptr || held->answered) return;
    // The fetch goes with the connection when Marble gives up on the tile.
    held->fetch = new CTileFetch(
        address, m_userAgent,
        [this, socket, address, redirectsLeft](const CTileFetch::Result& result) {
            switch (result.outcome) {
            case CTileAnswer::Outcome::Tile:
                Answer(socket, 200, result.body, result.type);
                break;
            case CTileAnswer::Outcome::Missing:
                // A tile the service does not have stays missing.
                Answer(socket, 404);
                break;
            case CTileAnswer::Outcome::Redirect: {
                // A redirect is followed a few hops, only within the service:
                // anywhere else (the machine's own services, a local network)
                // it would carry the program's requests where the service
                // points them.
                QUrl target = address.resolved(result.location);
                if (redirectsLeft > 0 && SameOrigin(m_origin, target)) {
                    // The service's own address: the login goes along.
                    target.setUserInfo(m_origin.userInfo());
                    Get(socket, target, redirectsLeft - 1);
                } else {
                    Answer(socket, 502, {}, {},
                           redirectsLeft > 0 ? "a redirect away from the service" : "redirects on and on");
                }
                break;
            }
            case CTileAnswer::Outcome::Reading:
            case CTileAnswer::Outcome::Failed:
                Answer(socket, 502, {}, {}, result.failure);
                break;
            }
        },
        socket);
}
