// The street map's tile gateway on its own, against services on loopback:
// what a hostile service can make it hold and how long it can hold the
// window's thread, redirects within the service, and its end while fetches
// are still on their way.

#include "TileGateway.h"
#include "HostileAnswers.h"
#include "QtTestSupport.h"
#include "TileAnswer.h"

#include <gtest/gtest.h>

#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QTcpSocket>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::GzipOfZeros;
using testsupport::PeakMemory;
using testsupport::ProcessUntil;
using testsupport::ResetPeakMemory;

// Generous: fetches of large answers under the sanitizers on a busy machine.
constexpr int kWaitMs = 90000;
constexpr qint64 kMiB = 1024 * 1024;

// A tile service on loopback whose answers a test writes: each request is
// handed to `answer` on a thread of its own with a way to send bytes, which
// fails once the gateway has closed the connection or the service stops.
// Counts the requests and the most bytes one answer got out.
class Service
{
public:
    // Sends the bytes; false once they cannot go. Nothing to send: whether
    // the connection is still open, after a short wait.
    using Send = std::function<bool(const std::string&)>;
    using Answer = std::function<void(const std::string& path, const Send& send)>;

    explicit Service(Answer answer) : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~Service()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        if (m_acceptor.joinable()) m_acceptor.join();
        for (std::thread& thread : m_threads) thread.join();
        close(m_listener);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString Template() const { return Origin() + QStringLiteral("/{zoomLevel}/{x}/{y}.png"); }
    int Requests() const { return m_requests; }
    // The request heads received, in the order they came.
    std::vector<std::string> Heads() const
    {
        const std::lock_guard guard(m_headsLock);
        return m_heads;
    }
    qint64 MostSent() const { return m_mostSent; }
    // Every answer under way waits for the gateway to read more, or none is.
    bool Stalled() const { return m_blocked == m_answering; }

private:
    void Accept()
    {
        for (;;) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            m_threads.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection)
    {
        std::string head;
        char bytes[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(connection, bytes, sizeof bytes, 0);
            if (n <= 0) {
                close(connection);
                return;
            }
            head.append(bytes, static_cast<size_t>(n));
        }
        {
            const std::lock_guard guard(m_headsLock);
            m_heads.push_back(head);
        }
        ++m_requests;
        ++m_answering;
        const size_t start = head.find(' ') + 1;
        qint64 sent = 0;
        bool blocked = false; // the gateway reads nothing more for now
        const auto block = [&](bool now) {
            if (now != blocked) m_blocked += now ? 1 : -1;
            blocked = now;
        };
        const Send send = [&](const std::string& data) {
            if (data.empty()) {
                // Whether the connection is still open.
                pollfd entry{connection, POLLRDHUP, 0};
                return !m_stop && poll(&entry, 1, 100) >= 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
            }
            for (size_t done = 0; done < data.size();) {
                pollfd entry{connection, POLLOUT, 0};
                if (m_stop || poll(&entry, 1, 100) < 0) return false;
                if ((entry.revents & (POLLERR | POLLHUP)) != 0) return false;
                block((entry.revents & POLLOUT) == 0);
                if (blocked) continue;
                const ssize_t n = ::send(connection, data.data() + done, data.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return false;
                done += static_cast<size_t>(n);
                sent += n;
                qint64 most = m_mostSent;
                while (sent > most && !m_mostSent.compare_exchange_weak(most, sent)) {
                }
            }
            return true;
        };
        m_answer(head.substr(start, head.find(' ', start) - start), send);
        block(false);
        --m_answering;
        shutdown(connection, SHUT_WR);
        // The rest the gateway sends, until it closes.
        pollfd entry{connection, POLLIN, 0};
        while (!m_stop && poll(&entry, 1, 100) >= 0 && (entry.revents == 0 || recv(connection, bytes, sizeof bytes, 0) > 0))
            entry.revents = 0;
        close(connection);
    }

    Answer m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_answering{0}; // answers under way
    std::atomic<int> m_blocked{0};   // of those, the ones waiting for the gateway to read
    std::atomic<qint64> m_mostSent{0};
    mutable std::mutex m_headsLock;
    std::vector<std::string> m_heads; // guarded by m_headsLock
    std::thread m_acceptor;
    std::vector<std::thread> m_threads; // the acceptor's
};

// `bytes` of tile body, sent in pieces, either with its length, in chunks
// or until the connection closes.
enum class Framing
{
    Length,
    Chunked,
    UntilClose
};

void SendBody(const Service::Send& send, Framing framing, qint64 bytes)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
    if (framing == Framing::Length) head += "Content-Length: " + std::to_string(bytes) + "\r\n";
    if (framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
    if (!send(head + "\r\n")) return;
    const std::string piece(64 * 1024, 'p');
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    for (qint64 sent = 0; sent < bytes; sent += static_cast<qint64>(piece.size())) {
        const std::string data = framing == Framing::Chunked ? size + piece + "\r\n" : piece;
        if (!send(data)) return;
    }
    if (framing == Framing::Chunked) send("0\r\n\r\n");
}

// What the gateway answered one request: its status line and body size.
struct Answered
{
    QByteArray status;
    qint64 bodyBytes = 0;
    bool done = false;
};

// The gateway's log lines, written on its thread.
class LogLines
{
public:
    CTileGateway::Log Writer()
    {
        return [this](const QByteArray& line) {
            const std::lock_guard guard(m_lock);
            m_text += line.toStdString() + '\n';
        };
    }
    std::string Text() const
    {
        const std::lock_guard guard(m_lock);
        return m_text;
    }

private:
    mutable std::mutex m_lock;
    std::string m_text; // guarded by m_lock
};

// The gateway's port and path token, from its address.
std::pair<quint16, QByteArray> PortAndToken(const CTileGateway& gateway)
{
    const QRegularExpressionMatch address =
        QRegularExpression(QStringLiteral(":(\\d+)/([0-9a-f]+)/")).match(gateway.Address());
    return {static_cast<quint16>(address.captured(1).toUInt()), address.captured(2).toLatin1()};
}

// Requests sent to the gateway at once, as Marble sends them.
class Client
{
public:
    Client(const CTileGateway& gateway, const std::vector<QByteArray>& tiles) : m_answers(tiles.size())
    {
        const auto [port, token] = PortAndToken(gateway);
        for (size_t i = 0; i < tiles.size(); ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            QTcpSocket* raw = socket.get();
            Answered* answer = &m_answers[i];
            auto received = std::make_shared<QByteArray>();
            const QByteArray request = "GET /" + token + "/" + tiles[i] + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            QObject::connect(raw, &QTcpSocket::connected, [raw, request] { raw->write(request); });
            QObject::connect(raw, &QTcpSocket::readyRead, [raw, received, answer] {
                *received += raw->readAll();
                const int end = received->indexOf("\r\n\r\n");
                if (answer->status.isEmpty() && end >= 0) answer->status = received->left(received->indexOf("\r\n"));
                if (end >= 0) answer->bodyBytes = received->size() - end - 4;
            });
            QObject::connect(raw, &QTcpSocket::disconnected, [answer] { answer->done = true; });
            raw->connectToHost(QHostAddress::LocalHost, port);
            m_sockets.push_back(std::move(socket));
        }
    }
    bool AllAnswered() const
    {
        return std::all_of(m_answers.begin(), m_answers.end(), [](const Answered& a) { return a.done; });
    }
    const std::vector<Answered>& Answers() const { return m_answers; }

private:
    std::vector<Answered> m_answers;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};

std::vector<QByteArray> Tiles(int count)
{
    std::vector<QByteArray> tiles;
    for (int i = 0; i < count; ++i) tiles.push_back("12/2073/" + QByteArray::number(1400 + i) + ".png");
    return tiles;
}

// Asks the gateway for a tile over a plain socket without running the test
// thread's event loop, so the window's thread stands still meanwhile: the
// status line of the answer, empty when none came within the wait.
QByteArray AskStandingStill(const CTileGateway& gateway, const QByteArray& tile)
{
    const auto [port, token] = PortAndToken(gateway);
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const QByteArray request = "GET /" + token + "/" + tile + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QByteArray answer;
    if (connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(connection, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) ==
            request.size()) {
        pollfd entry{connection, POLLIN, 0};
        char bytes[4096];
        ssize_t n = 1;
        while (!answer.contains("\r\n") && n > 0 && poll(&entry, 1, kWaitMs) == 1 &&
               (n = recv(connection, bytes, sizeof bytes, 0)) > 0)
            answer.append(bytes, static_cast<int>(n));
    }
    close(connection);
    return answer.left(answer.indexOf("\r\n"));
}

// The head of a service's answer and what follows it: its bytes pass the
// gateway's bounds or are refused there, and only the gateway's own thread
// reads them: the answers come while the window's thread stands still. A
// gzip bomb is refused as it is, never inflated; a head too long or of too
// many lines is refused without being read further.
TEST(TileGateway, HostileAnswersAreRefusedWithinBoundsOffTheWindowsThread)
{
    const std::string bomb = GzipOfZeros(1024 * kMiB);
    const auto lines = [](int count, const char* name) {
        std::string head;
        for (int i = 0; i < count; ++i)
            head += std::string(name) + "-" + std::to_string(i) + ": v\r\n";
        return head;
    };
    constexpr qint64 kEndless = 100 * kMiB;
    const struct
    {
        const char* name;
        std::function<void(const Service::Send&)> answer;
        QByteArray status;
    } cases[] = {
        {"a gzip bomb",
         [&](const Service::Send& send) {
             send("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\nContent-Length: " +
                  std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
         },
         "HTTP/1.1 502 Bad Gateway"},
        {"50,000 header lines",
         [&](const Service::Send& send) {
             send("HTTP/1.1 200 OK\r\n" + lines(50000, "X-Filler") + "Content-Length: 3\r\n\r\npng");
         },
         "HTTP/1.1 502 Bad Gateway"},
        {"a head that does not end",
         [&](const Service::Send& send) {
             if (!send("HTTP/1.1 200 OK\r\n")) return;
             const std::string piece = lines(1000, "X-More");
             for (qint64 sent = 0; sent < kEndless && send(piece);)
                 sent += static_cast<qint64>(piece.size());
         },
         "HTTP/1.1 502 Bad Gateway"},
        {"as many header lines as may be",
         [&](const Service::Send& send) {
             send("HTTP/1.1 200 OK\r\n" + lines(CTileAnswer::kMaxHeaderLines - 1, "X-Filler") +
                  "Content-Length: 3\r\n\r\npng");
         },
         "HTTP/1.1 200 OK"},
    };
    ASSERT_TRUE(ResetPeakMemory());
    const qint64 peakBefore = PeakMemory();
    int y = 1400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service([&c](const std::string&, const Service::Send& send) { c.answer(send); });
        CTileGateway gateway(service.Template(), nullptr);
        EXPECT_EQ(AskStandingStill(gateway, "12/2073/" + QByteArray::number(++y) + ".png"), c.status);
        EXPECT_EQ(service.Requests(), 1);
        // What the service got out: the system's buffers on the way.
        EXPECT_LT(service.MostSent(), 40 * kMiB);
    }
    EXPECT_LT(PeakMemory() - peakBefore, 256 * kMiB) << "nothing inflated or read whole";
}

// The bounds of an answer's head, and what the gateway takes from it.
TEST(TileGateway, AnswerHeadsAreReadWithinTheirBounds)
{
    const auto filler = [](int count) {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += "X-" + QByteArray::number(i) + ": v\r\n";
        return lines;
    };
    const struct
    {
        const char* name;
        QByteArray head;
        int status;
        std::optional<qint64> length;
        bool chunked;
    } read[] = {
        {"a tile", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 120\r\n\r\n", 200, 120,
         false},
        {"LF line ends, chunks", "HTTP/1.0 200\nTransfer-Encoding: Chunked\n\n", 200, std::nullopt, true},
        {"no coding asked for", "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\n\r\n", 200, std::nullopt,
         false},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\ncontent-length: 5\r\n\r\n", 200, 5,
         false},
        {"a redirect", "HTTP/1.1 302 Found\r\nLocation: /moved\r\n\r\n", 302, std::nullopt, false},
        {"as many lines as may be", "HTTP/1.1 200 OK\r\n" + filler(CTileAnswer::kMaxHeaderLines) + "\r\n",
         200, std::nullopt, false},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.name);
        const std::optional<TileAnswerHead> head = ParseTileAnswerHead(c.head);
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(head->length, c.length);
        EXPECT_EQ(head->chunked, c.chunked);
    }
    const std::pair<const char*, QByteArray> refused[] = {
        {"a line too many", "HTTP/1.1 200 OK\r\n" + filler(CTileAnswer::kMaxHeaderLines + 1) + "\r\n"},
        {"longer than a head may be",
         "HTTP/1.1 200 OK\r\nX: " + QByteArray(CTileAnswer::kMaxHeadBytes, 'x') + "\r\n\r\n"},
        {"a coded body", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n"},
        {"a coded transfer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"},
        {"lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n"},
        {"a length and chunks", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 5 5\r\n\r\n"},
        {"a control byte in a value", "HTTP/1.1 200 OK\r\nContent-Type: image/png\rX-Y: z\r\n\r\n"},
        {"a line that is no header", "HTTP/1.1 200 OK\r\nimage/png\r\n\r\n"},
        {"no status line", "HTTP/1.1 OK\r\n\r\n"},
        {"no blank line", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"},
    };
    for (const auto& [name, head] : refused)
        EXPECT_FALSE(ParseTileAnswerHead(head).has_value()) << name;
    const std::optional<TileAnswerHead> tile =
        ParseTileAnswerHead("HTTP/1.1 301 Moved\r\ncontent-type:  image/png \r\nLOCATION: /a?b\r\n\r\n");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->type, "image/png");
    EXPECT_EQ(tile->location, "/a?b");
}

// An answer taken in any pieces, a byte at a time among them, reads as it
// does whole: its framing, an interim answer before it, and the failures of
// a body cut short, broken or past the cap.
TEST(TileGateway, AnswersReadTheSameInAnyPieces)
{
    using Outcome = CTileAnswer::Outcome;
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        Outcome outcome;
        QByteArray body;
    } cases[] = {
        {"a length", ok + "Content-Length: 5\r\n\r\nhello and more", Outcome::Tile, "hello"},
        {"chunks with extensions and a trailer",
         chunked + "4;x=y\r\nwiki\r\n5\r\npedia\r\n0\r\nExpires: 0\r\n\r\n", Outcome::Tile, "wikipedia"},
        {"up to the end", ok + "\r\nuntil the end", Outcome::Tile, "until the end"},
        {"an interim answer first",
         "HTTP/1.1 103 Early Hints\nLink: </a>\n\n" + ok + "Content-Length: 2\r\n\r\nok", Outcome::Tile,
         "ok"},
        {"a missing tile", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n", Outcome::Missing, ""},
        {"cut short", ok + "Content-Length: 9\r\n\r\nhello", Outcome::Failed, ""},
        {"chunks cut short", chunked + "4\r\nwiki\r\n", Outcome::Failed, ""},
        {"a chunk without its line end", chunked + "4\r\nwikiX0\r\n\r\n", Outcome::Failed, ""},
        {"a chunk past the cap", chunked + "400001\r\n", Outcome::Failed, ""},
    };
    for (const auto& c : cases) {
        for (const int piece : {1, 7, static_cast<int>(c.bytes.size())}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            CTileAnswer answer;
            for (int at = 0; at < c.bytes.size(); at += piece)
                answer.Take(c.bytes.mid(at, piece));
            EXPECT_EQ(answer.End(), c.outcome);
            EXPECT_EQ(answer.Body(), c.body);
        }
    }
}

// However small the chunks of a body and however long their extensions,
// in whatever pieces they come, reading them costs work in proportion to
// their bytes; framing beyond its bound is refused.
TEST(TileGateway, ChunksOfAByteCostWorkInProportionToTheirBytes)
{
    using Outcome = CTileAnswer::Outcome;
    const auto chunks = [](int count, const QByteArray& extension) {
        QByteArray bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < count; ++i)
            bytes += "1" + extension + "\r\nx\r\n";
        return bytes + "0\r\n\r\n";
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
        Outcome outcome;
        int body;
    } cases[] = {
        {"50,000 chunks of a byte", chunks(50000, {}), Outcome::Tile, 50000},
        {"a million chunks of a byte", chunks(1000000, {}), Outcome::Failed, 0},
        {"extensions of 1,000 bytes", chunks(2000, ";" + QByteArray(999, 'e')), Outcome::Failed, 0},
    };
    for (const auto& c : cases) {
        // Whole, as the socket's reads give it, a byte at a time.
        for (const int piece : {static_cast<int>(c.bytes.size()), 256 * 1024, 1}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            CTileAnswer answer;
            QByteArray bytes = QByteArray::fromRawData(c.bytes.constData(), 0); // each piece in place
            for (int at = 0; at < c.bytes.size() && answer.Result() == Outcome::Reading; at += piece)
                answer.Take(bytes.setRawData(c.bytes.constData() + at, std::min(piece, c.bytes.size() - at)));
            EXPECT_EQ(answer.End(), c.outcome);
            EXPECT_EQ(answer.Body().size(), c.body);
            EXPECT_LE(answer.Work(), 8 * answer.Taken());
            if (c.outcome == Outcome::Failed) {
                EXPECT_NE(answer.Failure().indexOf("framing"), -1) << answer.Failure().data();
            }
        }
    }
}

// A hostile service's huge answers, several at once or one in chunks, are
// refused at the cap: the gateway stops reading there, so what the service
// gets out stays near the cap, whatever the answers claim. A tile under the
// cap still comes whole.
TEST(TileGateway, AnswersBeyondTheCapAreRefusedWithoutBeingRead)
{
    constexpr qint64 kHuge = 100 * kMiB;
    // What the service gets out beyond the cap: the system's buffers on the
    // way, which grow while the gateway reads at full speed.
    constexpr qint64 kSlack = 40 * kMiB;
    const struct
    {
        const char* name;
        Framing framing;
        qint64 bytes;
        int parallel;
        QByteArray status;
    } cases[] = {
        {"eight with their length", Framing::Length, kHuge, 8, "HTTP/1.1 502 Bad Gateway"},
        {"one in chunks", Framing::Chunked, kHuge, 1, "HTTP/1.1 502 Bad Gateway"},
        {"four until the end", Framing::UntilClose, kHuge, 4, "HTTP/1.1 502 Bad Gateway"},
        {"one under the cap in chunks", Framing::Chunked, 3 * kMiB, 1, "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Service service([&c](const std::string&, const Service::Send& send) { SendBody(send, c.framing, c.bytes); });
        CTileGateway gateway(service.Template(), nullptr);
        Client client(gateway, Tiles(c.parallel));
        ASSERT_TRUE(ProcessUntil([&] { return service.Requests() == c.parallel; }, kWaitMs));
        // A busy user-interface thread: the answers come in meanwhile, as
        // far as the gateway's thread takes them.
        while (!service.Stalled()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
        EXPECT_EQ(service.Requests(), c.parallel);
        for (const Answered& answer : client.Answers()) {
            EXPECT_EQ(answer.status, c.status);
            EXPECT_LE(answer.bodyBytes, 4 * kMiB);
            if (c.status.endsWith("OK")) {
                EXPECT_EQ(answer.bodyBytes, c.bytes);
            }
        }
        if (c.bytes > 4 * kMiB) {
            EXPECT_LT(service.MostSent(), 4 * kMiB + kSlack);
        }
    }
}

// A service that keeps a tile waiting (its head a byte a second, chunks a
// second without end, no answer at all) has it answered 504 within the
// gateway's limit, and one that sends chunks of a byte without end 502 once
// their framing passes its bound; the log says why for each.
TEST(TileGateway, TilesKeptWaitingAreAnsweredWithinTheLimit)
{
    constexpr int kLimitMs = 3000;
    // Waits about a second; false once the gateway has closed the connection.
    const auto second = [](const Service::Send& send) {
        for (int i = 0; i < 10; ++i)
            if (!send(std::string())) return false;
        return true;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const struct
    {
        const char* name;
        std::function<void(const Service::Send&)> answer;
        QByteArray status;
        std::string logged;
    } cases[] = {
        {"a head a byte a second",
         [&](const Service::Send& send) {
             for (const char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\npng"))
                 if (!send(std::string(1, c)) || !second(send)) return;
         },
         "HTTP/1.1 504 Gateway Timeout", " bytes of the answer's head)"},
        {"chunks a second without end",
         [&](const Service::Send& send) {
             if (!send(chunked)) return;
             while (send("1\r\nx\r\n") && second(send)) {
             }
         },
         "HTTP/1.1 504 Gateway Timeout", " bytes of the tile)"},
        {"no answer",
         [&](const Service::Send& send) {
             while (second(send)) {
             }
         },
         "HTTP/1.1 504 Gateway Timeout", "not answered whole within 3 s (no answer)"},
        {"chunks of a byte without end",
         [&](const Service::Send& send) {
             std::string chunks;
             while (chunks.size() < 64 * 1024) chunks += "1\r\nx\r\n";
             if (!send(chunked)) return;
             while (send(chunks)) {
             }
         },
         "HTTP/1.1 502 Bad Gateway", "chunk framing beyond"},
    };
    const int count = static_cast<int>(std::size(cases));
    // Tile 12/2073/1400 + n is the case n's.
    Service service([&](const std::string& path, const Service::Send& send) {
        const size_t case_ = std::stoul(path.substr(path.rfind('/') + 1)) - 1400;
        if (case_ < std::size(cases)) cases[case_].answer(send);
    });
    LogLines log;
    CTileGateway gateway(service.Template(), nullptr, log.Writer(), kLimitMs);
    Client client(gateway, Tiles(count));
    ASSERT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
    for (int n = 0; n < count; ++n) {
        SCOPED_TRACE(cases[n].name);
        EXPECT_EQ(client.Answers()[n].status, cases[n].status);
        const std::string tile = "Tile 12/2073/" + std::to_string(1400 + n) + " from 127.0.0.1: ";
        const size_t line = log.Text().find(tile);
        ASSERT_NE(line, std::string::npos) << log.Text();
        EXPECT_NE(log.Text().substr(line, log.Text().find('\n', line) - line).find(cases[n].logged), std::string::npos)
            << log.Text();
    }
    EXPECT_EQ(service.Requests(), count);
}

// A login in the tile address goes to the service as basic authorization,
// after a redirect within the service too; the log names the user, never
// the password.
TEST(TileGateway, ALoginInTheTileAddressIsSentAndNamedWithoutItsPassword)
{
    Service service([](const std::string& path, const Service::Send& send) {
        if (path.rfind("/moved/", 0) == 0) {
            SendBody(send, Framing::Length, 100);
        } else {
            send("HTTP/1.1 301 Moved\r\nLocation: /moved" + path + "\r\nContent-Length: 0\r\n\r\n");
        }
    });
    LogLines log;
    QString upstream = service.Template();
    upstream.replace(QStringLiteral("http://"), QStringLiteral("http://fleet%20one:s3cr%40t@"));
    CTileGateway gateway(upstream, nullptr, log.Writer());
    Client client(gateway, Tiles(1));
    ASSERT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
    EXPECT_EQ(client.Answers()[0].status, "HTTP/1.1 200 OK");
    const std::string authorization =
        "\r\nAuthorization: Basic " + QByteArray("fleet one:s3cr@t").toBase64().toStdString() + "\r\n";
    const std::vector<std::string> heads = service.Heads();
    ASSERT_EQ(heads.size(), 2u);
    for (const std::string& head : heads)
        EXPECT_NE(head.find(authorization), std::string::npos) << head;
    EXPECT_NE(log.Text().find("\"fleet one\""), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("s3cr"), std::string::npos) << log.Text();
}

// Ending the gateway while its fetches wait on the service frees their
// replies before the network access they belong to (run under the address
// sanitizer, which sees a reply that outlives it).
TEST(TileGateway, EndingTheGatewayWhileFetchesWaitIsSafe)
{
    std::atomic<bool> release{false};
    Service service([&release](const std::string&, const Service::Send& send) {
        // The head and a little of the tile, then the rest never comes.
        if (!send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100, 'p'))) return;
        while (!release && send(std::string())) {
        }
    });
    auto gateway = std::make_unique<CTileGateway>(service.Template(), nullptr);
    Client client(*gateway, Tiles(3));
    ASSERT_TRUE(ProcessUntil([&] { return service.MostSent() > 0 && service.Requests() == 3; }, kWaitMs));
    gateway.reset();
    // The replies' ends and the connections' closing run their course.
    EXPECT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    release = true;
}

// The service is reached through the system's proxy, as a fleet's network
// may ask, and a service on this machine directly; only the gateway's
// fetches take that road, the rest of the process keeps its own choice.
TEST(TileGateway, TheServiceIsReachedThroughTheSystemsProxy)
{
    const QByteArray proxyBefore = qgetenv("http_proxy");
    const QByteArray exceptBefore = qgetenv("no_proxy");
    std::mutex lock;
    std::vector<std::string> asked;
    const auto answer = [&](const std::string& path, const Service::Send& send) {
        {
            const std::lock_guard guard(lock);
            asked.push_back(path);
        }
        SendBody(send, Framing::Length, 1000);
    };
    Service proxy(answer);
    Service local(answer);
    qputenv("http_proxy", proxy.Origin().toLatin1());
    qunsetenv("no_proxy");
    // The program's choice: no proxy for the rest.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    const struct
    {
        QString upstream;
        std::string asked;
    } cases[] = {
        {QStringLiteral("http://tiles.invalid/{zoomLevel}/{x}/{y}.png"), "http://tiles.invalid/12/2073/1400.png"},
        {local.Template(), "/12/2073/1400.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        asked.clear();
        CTileGateway gateway(c.upstream, nullptr);
        Client client(gateway, Tiles(1));
        EXPECT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
        EXPECT_EQ(client.Answers()[0].status, "HTTP/1.1 200 OK");
        const std::lock_guard guard(lock);
        EXPECT_EQ(asked, std::vector<std::string>{c.asked});
    }
    EXPECT_EQ(proxy.Requests(), 1);
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration()) << "the process's proxy choice was changed";
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    qputenv("http_proxy", proxyBefore);
    qputenv("no_proxy", exceptBefore);
}

// Redirects within the service are followed a few hops, with relative or
// whole addresses; a chain that leaves the service or goes on and on ends
// in 502.
TEST(TileGateway, RedirectsAreFollowedAFewHopsWithinTheService)
{
    // "/hop/<n>/<rest>" is sent on to "/hop/<n-1>/<rest>" until n is 0, which
    // serves the tile; "/away/..." is sent to another service.
    Service elsewhere([](const std::string&, const Service::Send& send) { SendBody(send, Framing::Length, 1000); });
    const std::string away = elsewhere.Origin().toStdString();
    std::string origin;
    Service service([&](const std::string& path, const Service::Send& send) {
        const auto hop = [&](const std::string& target) {
            send("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
        int hops = 0;
        char rest[200] = {};
        if (std::sscanf(path.c_str(), "/hop/%d/%199s", &hops, rest) == 2 && hops > 0) {
            const std::string next = "/hop/" + std::to_string(hops - 1) + "/" + rest;
            hop(hops % 2 == 0 ? next : origin + next);
        } else if (path.rfind("/away/", 0) == 0) {
            hop(away + path);
        } else {
            SendBody(send, Framing::Length, 1000);
        }
    });
    origin = service.Origin().toStdString();
    const struct
    {
        const char* start;
        QByteArray status;
    } cases[] = {
        {"/hop/3/", "HTTP/1.1 200 OK"},
        {"/away/", "HTTP/1.1 502 Bad Gateway"},
        {"/hop/50/", "HTTP/1.1 502 Bad Gateway"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        CTileGateway gateway(service.Origin() + c.start + QStringLiteral("{zoomLevel}/{x}/{y}.png"), nullptr);
        Client client(gateway, Tiles(1));
        ASSERT_TRUE(ProcessUntil([&] { return client.AllAnswered(); }, kWaitMs));
        EXPECT_EQ(client.Answers()[0].status, c.status);
    }
    EXPECT_EQ(elsewhere.Requests(), 0);
}

} // namespace
