#include "TileGateway.h"

#include "TileRelay.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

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

CTileGateway::CTileGateway(const QString& upstream, QObject* parent, Log log, int answerLimitMs)
    : QObject(parent), m_upstream(upstream)
{
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    m_token = QByteArray(reinterpret_cast<const char*>(random.data()), sizeof(random)).toHex();
    // Qt listens with a queue of 50 connections not yet taken, which a
    // flood fills at once while the relay takes no more, so that Marble's
    // next connection is refused; the system's deepest queue keeps room for
    // it.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A connection is taken only once its first bytes have come, or once it
    // has waited the grace without them (as a request or a stranger to drop
    // at once): a flood of idle connections waits in the system's queue
    // while Marble's requests, which come with their bytes, go ahead of it.
    const int graceSeconds = std::max(1, kStrangerGraceMs / 1000);
    const bool listening =
        listener >= 0 && bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        setsockopt(listener, IPPROTO_TCP, TCP_DEFER_ACCEPT, &graceSeconds, sizeof graceSeconds) == 0 &&
        listen(listener, SOMAXCONN) == 0 &&
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (!listening) {
        if (listener >= 0) close(listener);
        return;
    }
    m_port = ntohs(address.sin_port);
    // The relay is made on its thread, so that its sockets and timers are
    // that thread's; the thread's end deletes it. What it is made of is
    // handed over before the thread starts.
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_home, &QObject::deleteLater);
    // The listening socket until the relay takes it; closed when it never
    // does (the gateway gone before its thread ran).
    const std::shared_ptr<int> held(new int(listener), [](int* fd) {
        if (*fd >= 0) close(*fd);
        delete fd;
    });
    QMetaObject::invokeMethod(m_home, [home = m_home, held, upstream, token = m_token, agent = UserAgent(),
                                       log = std::move(log), answerLimitMs] {
        new CTileRelay(std::exchange(*held, -1), upstream, token, agent, log, answerLimitMs, home);
    });
    m_thread.setObjectName(QStringLiteral("tile gateway"));
    m_thread.start();
}

CTileGateway::~CTileGateway()
{
    m_thread.quit();
    m_thread.wait();
}

QString CTileGateway::Address() const
{
    if (m_port == 0) return {};
    return QStringLiteral("http://127.0.0.1:%1/%2/{zoomLevel}/{x}/{y}.png")
        .arg(m_port)
        .arg(QString::fromLatin1(m_token));
}

QByteArray CTileGateway::UserAgent()
{
    QString agent = QCoreApplication::applicationName();
    if (!QCoreApplication::applicationVersion().isEmpty())
        agent += QLatin1Char('/') + QCoreApplication::applicationVersion();
    return agent.toUtf8() + " (street map of a vehicle recording player)";
}
