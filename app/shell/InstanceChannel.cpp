#include "InstanceChannel.h"

#include "LogMgr.h"
#include "MD5.h"
#include "SingleInstance.h"
#include "UserFolders.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kMessagePrefix[] = "WM_HANDOVER ";
constexpr int kMaxMessage = 64;
constexpr int kReadMilliseconds = 2000;

// The longest path a local socket can have.
constexpr size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// The socket lies beside the instance lock. A path too long for a socket
// (a long home without a runtime folder) gives way to the user's private
// folder under /tmp, named after the lock's folder, so that the instances
// of another home of the same user do not meet there. Empty with *problem
// when there is no such place.
QString SocketPath(std::string& problem)
{
    const std::string folder = SingleInstanceFolder();
    if (folder.empty()) {
        problem = "no private folder for the instance lock";
        return {};
    }
    const std::string besideLock = folder + "handover.sock";
    if (besideLock.size() <= kMaxSocketPath) return QString::fromStdString(besideLock);
    const std::string privateFolder =
        "/tmp/" + std::string(CUserFolders::kAppName) + "-" + std::to_string(geteuid()) + "/";
    if (!CUserFolders::MakeFolders(privateFolder, &problem)) return {};
    return QString::fromStdString(privateFolder + CMD5(folder).ToHexString().substr(0, 16) + ".sock");
}

// The peer runs as this process's user.
bool IsOwnUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == geteuid();
}

// "WM_HANDOVER 0" or "WM_HANDOVER 1" and a line feed; -1 for anything else.
int ParseMessage(const QByteArray& message)
{
    const QByteArray prefix(kMessagePrefix);
    if (message == prefix + "0\n") return 0;
    if (message == prefix + "1\n") return 1;
    return -1;
}

} // namespace

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel()
{
    Close();
}

bool CInstanceChannel::TakeLock()
{
    if (m_lock == nullptr) m_lock = CreateSingleInstanceMutex(kInstanceName);
    return m_lock != nullptr;
}

bool CInstanceChannel::Listen(HandOverHandler handler)
{
    if (m_lock == nullptr || m_server != nullptr) return false;
    std::string problem;
    const QString path = SocketPath(problem);
    if (path.isEmpty()) {
        CLogMgr::GetInstance()->Write(3, "Later starts cannot hand over to this one: %s", problem.c_str());
        return false;
    }
    m_handler = std::move(handler);
    // Holding the lock, no other instance of this user listens: a socket
    // file left there is a crashed instance's.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CInstanceChannel::OnConnection);
    if (m_server->listen(path)) {
        CLogMgr::GetInstance()->Write(2, "Later starts hand over through %s", path.toUtf8().constData());
        return true;
    }
    CLogMgr::GetInstance()->Write(3, "Later starts cannot hand over through %s: %s", path.toUtf8().constData(),
                                  m_server->errorString().toUtf8().constData());
    delete m_server;
    m_server = nullptr;
    return false;
}

void CInstanceChannel::OnConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!IsOwnUser(*socket)) {
            socket->abort();
            continue;
        }
        const auto read = [this, socket] {
            if (!socket->canReadLine() && socket->bytesAvailable() < kMaxMessage) return;
            const int wParam = ParseMessage(socket->readLine(kMaxMessage));
            socket->disconnectFromServer();
            if (wParam >= 0 && m_handler) m_handler(wParam);
        };
        connect(socket, &QLocalSocket::readyRead, socket, read);
        read();
        // A sender that says nothing is dropped after a while.
        QTimer::singleShot(kReadMilliseconds, socket, [socket] { socket->abort(); });
    }
}

void CInstanceChannel::Close()
{
    if (m_server != nullptr) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    CloseSingleInstanceMutex(m_lock);
    m_lock = nullptr;
}

std::unique_ptr<QLocalSocket> CInstanceChannel::ConnectToRunning(int milliseconds)
{
    std::string problem;
    const QString path = SocketPath(problem);
    if (path.isEmpty()) return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (!socket->waitForConnected(milliseconds)) return nullptr;
    return socket;
}

bool CInstanceChannel::SendHandOver(QLocalSocket& socket, int wParam)
{
    const QByteArray message = QByteArray(kMessagePrefix) + (wParam != 0 ? "1" : "0") + "\n";
    if (socket.write(message) != message.size() || !socket.waitForBytesWritten(kReadMilliseconds))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kReadMilliseconds);
    return true;
}
