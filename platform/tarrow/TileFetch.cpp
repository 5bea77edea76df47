/*
 * Fetches one tile over a socket of its own. The constructor defers Start to the event loop; Start
 * builds the HTTP/1.1 request, picks the proxy and the socket, and writes the request only once
 * the connection, or its TLS handshake, is up. Each readyRead feeds what the socket holds into
 * m_answer, and the connection's close ends the answer. Finish runs at most once, guarded by
 * m_finished: it aborts the socket, copies the body, type or location the outcome calls for,
 * schedules the object's deletion and only then calls done.
 */
#include "TileFetch.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// What the socket reads of an answer ahead of the fetch.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// The system's proxy for the service (the desktop's settings, else
// http_proxy and the like with no_proxy), as fleets' networks often ask;
// none to this machine. The gateway's own fetches only: the rest of the
// process keeps its own proxy choice.
QNetworkProxy ProxyFor(const QUrl& address)
{
    // Only an IP literal passes setAddress, so a host name other than localhost is never tested
    // for loopback.
    const QString host = address.host();
    QHostAddress ip;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        (ip.setAddress(host) && ip.isLoopback()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(address));
    // The first proxy the system gives wins; an empty list means a direct connection.
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

} // namespace

CTileFetch::CTileFetch(const QUrl& address, const QByteArray& userAgent, Done done, QObject* parent)
    : QObject(parent), m_address(address), m_done(std::move(done))
{
    // Deferred so that done is never called from within the constructor, even for an address
    // refused at once.
    QTimer::singleShot(0, this, [this, userAgent] { Start(userAgent); });
}

QByteArray CTileFetch::Progress() const
{
    if (!m_sent) return "no connection to the service";
    if (m_answer.Taken() == 0) return "no answer";
    if (!m_answer.HeadRead()) return QByteArray::number(m_answer.Taken()) + " bytes of the answer's head";
    return QByteArray::number(m_answer.BodyBytes()) + " bytes of the tile";
}

void CTileFetch::Start(const QByteArray& userAgent)
{
    const bool secure = m_address.scheme() == QLatin1String("https");
    if ((!secure && m_address.scheme() != QLatin1String("http")) || m_address.host().isEmpty() ||
        (secure && !QSslSocket::supportsSsl())) {
        Finish(CTileAnswer::Outcome::Failed, "an address the gateway cannot fetch from");
        return;
    }
    QString host = m_address.host(QUrl::FullyEncoded);
    auto port = static_cast<quint16>(m_address.port(secure ? 443 : 80));
    // An IPv6 host is bracketed for the Host line: ::1 gives [::1].
    QByteArray authority = host.contains(QLatin1Char(':')) ? '[' + host.toLatin1() + ']' : host.toLatin1();
    if (m_address.port() != -1) authority += ':' + QByteArray::number(m_address.port());
    QByteArray target =
        m_address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) target = "/";
    QByteArray loginLines;
    // User u with password p gives "Authorization: Basic dTpw", the base64 of "u:p".
    if (!m_address.userName().isEmpty())
        loginLines = "Authorization: Basic " +
                     (m_address.userName(QUrl::FullyDecoded) + QLatin1Char(':') + m_address.password(QUrl::FullyDecoded))
                         .toUtf8()
                         .toBase64() +
                     "\r\n";
    QByteArray proxyLines;

    // A plain request goes to an HTTP proxy whole, as proxies expect it (many
    // allow tunnels only to 443); anything else through a proxy is tunnelled
    // by the socket.
    QNetworkProxy proxy = ProxyFor(m_address);
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        // A caching proxy is used as a plain HTTP proxy, which the socket can tunnel through for
        // https.
        proxy.setType(QNetworkProxy::HttpProxy);
        if (!secure) {
            host = proxy.hostName();
            port = proxy.port();
            // Plain http goes straight to the proxy with the absolute address as its target,
            // without the login, and the socket itself uses no proxy.
            target = m_address.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
            if (!proxy.user().isEmpty())
                proxyLines = "Proxy-Authorization: Basic " +
                             (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64() +
                             "\r\n";
            proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        }
        break;
    case QNetworkProxy::Socks5Proxy:
        break;
    default:
        // Any other kind of proxy, or none, means a direct connection.
        proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        break;
    }
    // Connection: close, so that an answer with neither length nor chunks
    // ends with the connection.
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + authority +
                               "\r\nUser-Agent: " + userAgent +
                               "\r\nAccept-Encoding: identity\r\nConnection: close\r\n" + loginLines + proxyLines +
                               "\r\n";

    QSslSocket* tls = secure ? new QSslSocket(this) : nullptr;
    m_socket = tls != nullptr ? static_cast<QAbstractSocket*>(tls) : new QTcpSocket(this);
    // The process's own proxy choice is not the gateway's.
    m_socket->setProxy(proxy);
    // Bounds what the socket buffers ahead of Take, which drains it in pieces of the same size.
    m_socket->setReadBufferSize(kReadAheadBytes);
    const auto send = [this, request] {
        m_socket->write(request);
        m_sent = true;
    };
    if (tls != nullptr) {
        connect(tls, &QSslSocket::encrypted, this, send);
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, send);
    }
    connect(m_socket, &QAbstractSocket::readyRead, this, [this] { Take(); });
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] { Ended(); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The service closing the connection is the end of the answer, which is whole when the
        // body had neither length nor chunks.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            Ended();
        } else {
            Finish(CTileAnswer::Outcome::Failed, m_socket->errorString().toUtf8());
        }
    });
    if (tls != nullptr) {
        tls->connectToHostEncrypted(host, port);
    } else {
        m_socket->connectToHost(host, port);
    }
}

void CTileFetch::Take()
{
    // Stops as soon as the answer is decided, leaving any further bytes unread.
    while (m_answer.Result() == CTileAnswer::Outcome::Reading && m_socket->bytesAvailable() > 0)
        m_answer.Take(m_socket->read(kReadAheadBytes));
    if (m_answer.Result() != CTileAnswer::Outcome::Reading) Finish(m_answer.Result(), m_answer.Failure());
}

void CTileFetch::Ended()
{
    if (m_finished) return;
    // Bytes still buffered when the connection closed are read first, so End sees the whole
    // answer.
    Take();
    if (!m_finished) Finish(m_answer.End(), m_answer.Failure());
}

void CTileFetch::Finish(CTileAnswer::Outcome outcome, const QByteArray& failure)
{
    if (m_finished) return;
    m_finished = true;
    // Aborted first, so that no signal of the socket reaches the fetch after done.
    if (m_socket != nullptr) m_socket->abort();
    // Moved to a local so that done can run only once.
    const Done done = std::move(m_done);
    Result result{outcome, {}, {}, {}, failure};
    if (outcome == CTileAnswer::Outcome::Tile) {
        result.body = m_answer.Body();
        result.type = m_answer.Type();
    } else if (outcome == CTileAnswer::Outcome::Redirect) {
        result.location = QUrl::fromEncoded(m_answer.Location());
    }
    deleteLater();
    done(result);
}
