#include "TileGateway.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr int kMaxHead = 8192;
constexpr int kFetchTimeoutMs = 30000;
// A request that has not been answered by then goes; longer than a fetch.
constexpr int kConnectionLimitMs = 2 * kFetchTimeoutMs;
constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;
// Redirects followed within the service for one tile.
constexpr int kMaxRedirects = 5;
// What the network thread reads of an answer ahead of the gateway.
constexpr qint64 kReadAheadBytes = 256 * 1024;

std::optional<int> ReadNumber(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 7) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Equal without telling by its time how much of the token matched.
bool SameToken(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference = static_cast<char>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

QByteArray Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Bad Gateway";
    }
}

// One answer per connection: Marble opens another for the next tile.
void Answer(QTcpSocket* socket, int status, const QByteArray& body = {}, const QByteArray& type = {})
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

// The system's proxies (the desktop's settings, else http_proxy and the
// like, with no_proxy); none to this machine, as with Qt's process-wide
// choice.
class SystemProxies final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        QHostAddress address;
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (address.setAddress(host) && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

std::optional<TileAddress> ParseTileRequest(const QByteArray& head, const QByteArray& token, int maxLevel)
{
    const int end = head.indexOf("\r\n");
    const QList<QByteArray> line = head.left(end).split(' ');
    if (end < 0 || line.size() != 3 || line[0] != "GET" || !line[2].startsWith("HTTP/1.")) return std::nullopt;
    const QList<QByteArray> parts = line[1].split('/');
    if (parts.size() != 5 || !parts[0].isEmpty() || !SameToken(parts[1], token) || !parts[4].endsWith(".png"))
        return std::nullopt;
    const std::optional<int> level = ReadNumber(parts[2]);
    const std::optional<int> x = ReadNumber(parts[3]);
    const std::optional<int> y = ReadNumber(parts[4].chopped(4));
    if (!level || !x || !y || *level > maxLevel) return std::nullopt;
    const int side = 1 << *level;
    if (*x >= side || *y >= side) return std::nullopt;
    return TileAddress{*level, *x, *y};
}

bool SameOrigin(const QUrl& upstream, const QUrl& target)
{
    const auto defaultPort = [](const QUrl& url) {
        return url.scheme() == QLatin1String("https") ? 443 : 80;
    };
    return target.isValid() && target.scheme() == upstream.scheme() &&
           target.host().compare(upstream.host(), Qt::CaseInsensitive) == 0 &&
           target.port(defaultPort(target)) == upstream.port(defaultPort(upstream));
}

CTileGateway::CTileGateway(const QString& upstream, QObject* parent)
    : QObject(parent), m_upstream(upstream), m_origin(upstream)
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    m_token = QByteArray(reinterpret_cast<const char*>(random.data()), sizeof(random)).toHex();
    // The service is reached through the system's proxy where one is set,
    // as fleets' networks often ask: the gateway's own fetches only, the
    // rest of the process keeps its own proxy choice.
    m_network.setProxyFactory(new SystemProxies);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
    // Qt takes connections ahead of the gateway up to this many; each holds
    // a descriptor.
    m_server.setMaxPendingConnections(1);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { Accept(); });
    // Qt listens with a queue of 50 connections not yet taken, which a
    // flood fills at once while the gateway takes no more, so that
    // Marble's next connection is refused; the system's deepest queue
    // keeps room for it.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A connection is taken only once its first bytes have come, or once it
    // has waited the grace without them (as a request or a stranger to drop
    // at once): a flood of idle connections waits in the system's queue
    // while Marble's requests, which come with their bytes, go ahead of it.
    const int graceSeconds = std::max(1, kStrangerGraceMs / 1000);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &graceSeconds, sizeof graceSeconds) != 0 ||
        listen(listener, SOMAXCONN) != 0 || !m_server.setSocketDescriptor(listener)) {
        if (listener >= 0) close(listener);
    }
}

QString CTileGateway::Address() const
{
    if (!m_server.isListening()) return {};
    return QStringLiteral("http://127.0.0.1:%1/%2/{zoomLevel}/{x}/{y}.png")
        .arg(m_server.serverPort())
        .arg(QString::fromLatin1(m_token));
}

QByteArray CTileGateway::UserAgent()
{
    QString agent = QCoreApplication::applicationName();
    if (!QCoreApplication::applicationVersion().isEmpty())
        agent += QLatin1Char('/') + QCoreApplication::applicationVersion();
    return agent.toUtf8() + " (street map of a vehicle recording player)";
}

void CTileGateway::Accept()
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
        m_held.push_back({socket, silent ? now - std::chrono::milliseconds(kStrangerGraceMs) : now, false});
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            Forget(socket);
            socket->deleteLater();
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { Forget(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        QTimer::singleShot(kHeadTimeoutMs, socket, [this, socket] {
            const Held* held = Find(socket);
            if (held != nullptr && !held->headRead) Drop(socket);
        });
    }
    // Full: the next connections wait in the system's queue until a
    // connection goes (Forget) or a stranger's grace has passed.
    if (!m_paused) m_server.pauseAccepting();
    m_paused = true;
    if (!m_retry.isActive()) m_retry.start(kStrangerGraceMs);
}

bool CTileGateway::MakeRoom()
{
    return static_cast<int>(m_held.size()) < kMaxConnections || DropStranger();
}

CTileGateway::Held* CTileGateway::Find(QTcpSocket* socket)
{
    const auto found =
        std::find_if(m_held.begin(), m_held.end(), [socket](const Held& h) { return h.socket == socket; });
    return found == m_held.end() ? nullptr : &*found;
}

void CTileGateway::Forget(QTcpSocket* socket)
{
    m_held.remove_if([socket](const Held& h) { return h.socket == socket; });
    // Room again: the waiting connections are taken on the next turn, not
    // from within the one that dropped this.
    if (m_paused) m_retry.start(0);
}

void CTileGateway::Drop(QTcpSocket* socket)
{
    Forget(socket);
    socket->abort();
    socket->deleteLater();
}

CTileGateway::Sent CTileGateway::Shows(QTcpSocket* socket) const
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

bool CTileGateway::DropStranger()
{
    const auto graceEnded = std::chrono::steady_clock::now() - std::chrono::milliseconds(kStrangerGraceMs);
    const auto stranger = std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) {
        if (h.headRead) return false;
        const Sent sent = Shows(h.socket);
        return sent == Sent::Other || (sent != Sent::Token && h.since <= graceEnded);
    });
    if (stranger == m_held.end()) return false;
    Drop(stranger->socket);
    return true;
}

void CTileGateway::Read(QTcpSocket* socket)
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
    const std::optional<TileAddress> tile = ParseTileRequest(head, m_token, kMaxLevel);
    if (!tile) {
        Answer(socket, 404);
        return;
    }
    // A connection that has not been answered by then goes.
    QTimer::singleShot(kConnectionLimitMs, socket, [this, socket] { Drop(socket); });
    Fetch(socket, *tile);
}

void CTileGateway::Fetch(QTcpSocket* socket, const TileAddress& tile)
{
    QString address = m_upstream;
    address.replace(QLatin1String("{zoomLevel}"), QString::number(tile.level));
    address.replace(QLatin1String("{x}"), QString::number(tile.x));
    address.replace(QLatin1String("{y}"), QString::number(tile.y));
    Get(socket, QUrl(address), kMaxRedirects);
}

void CTileGateway::Get(QTcpSocket* socket, const QUrl& address, int redirectsLeft)
{
    QNetworkRequest request{address};
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
    // The gateway follows redirects itself (below), as Qt's own following
    // fails after two hops.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kFetchTimeoutMs);
    // The reply goes with the connection when Marble gives up on the tile.
    QNetworkReply* reply = m_network.get(request);
    reply->setParent(socket);
    // The network thread reads no further ahead than this, and the body is
    // taken as it comes: an answer past the cap is dropped there, whatever
    // its length says and however many come at once.
    reply->setReadBufferSize(kReadAheadBytes);
    auto body = std::make_shared<QByteArray>();
    const auto take = [reply, body] {
        if (body->size() + reply->bytesAvailable() > kMaxTileBytes) {
            reply->abort();
            return false;
        }
        *body += reply->readAll();
        return true;
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxTileBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, take);
    connect(reply, &QNetworkReply::finished, socket, [this, socket, reply, body, take, redirectsLeft] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (reply->error() == QNetworkReply::NoError && location.isValid()) {
            // A redirect is followed a few hops, only within the service:
            // anywhere else (the machine's own services, a local network) it
            // would carry the program's requests where the service points
            // them.
            const QUrl target = reply->url().resolved(location.toUrl());
            if (redirectsLeft > 0 && SameOrigin(m_origin, target)) {
                Get(socket, target, redirectsLeft - 1);
            } else {
                Answer(socket, 502);
            }
        } else if (reply->error() == QNetworkReply::NoError && status == 200 && take()) {
            Answer(socket, 200, *body, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        } else {
            // A tile the service does not have stays missing; anything else
            // is the service failing.
            Answer(socket, status == 404 ? 404 : 502);
        }
    });
}
