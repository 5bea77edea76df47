// What one hostile answer of the tile service costs the program through the
// tile gateway: a head of many header lines, a gzip bomb (1 GiB of zeros
// in about 1 MiB), or a body in chunks of one byte. Reported per answer:
// the time from asking the gateway to its answer (manual time), the
// longest the user-interface thread went without running its event loop
// meanwhile (ui_stall_ms), the processor time of the gateway's thread
// (gateway_cpu_ms) and how far the process's peak memory rose
// (peak_growth_MiB).
//
// Run: build-rel/bench/tilegateway_bench --benchmark_filter=HostileAnswer

#include "HostileAnswers.h"
#include "TileGateway.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A tile service on loopback that answers every request with the same bytes.
class FixedService
{
public:
    explicit FixedService(std::string answer) : m_answer(std::move(answer))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 16) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FixedService()
    {
        shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_listener);
    }
    FixedService(const FixedService&) = delete;
    FixedService& operator=(const FixedService&) = delete;

    QString Template() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{zoomLevel}/{x}/{y}.png").arg(m_port);
    }

private:
    void Serve()
    {
        for (;;) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return;
            std::string head;
            char bytes[4096];
            for (ssize_t n = 1; head.find("\r\n\r\n") == std::string::npos && n > 0;) {
                n = recv(connection, bytes, sizeof bytes, 0);
                if (n > 0) head.append(bytes, static_cast<size_t>(n));
            }
            for (size_t done = 0; done < m_answer.size();) {
                const ssize_t n =
                    send(connection, m_answer.data() + done, m_answer.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            close(connection);
        }
    }

    std::string m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

std::string ManyHeaderLines(int count)
{
    std::string answer = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i)
        answer += "X-Filler-" + std::to_string(i) + ": v\r\n";
    return answer + "Content-Type: image/png\r\nContent-Length: 3\r\n\r\npng";
}

std::string GzipBomb()
{
    const std::string body = testsupport::GzipOfZeros(1024 * kMiB);
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Encoding: gzip\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string ByteChunks(int count)
{
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < count; ++i)
        answer += "1\r\nx\r\n";
    return answer + "0\r\n\r\n";
}

// The processor time the thread of that name has had, in milliseconds.
double ThreadCpuMs(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The fields after the name in parentheses: utime and stime are the
        // 12th and 13th of them.
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 1; i <= 13 && fields >> field; ++i)
            if (i >= 12) ticks += std::stod(field);
        return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return 0;
}

void HostileAnswer(benchmark::State& state)
{
    const std::string answer = state.range(0) == 0  ? GzipBomb()
                               : state.range(0) < 0 ? ByteChunks(static_cast<int>(-state.range(0)))
                                                    : ManyHeaderLines(static_cast<int>(state.range(0)));
    FixedService service(answer);
    double stall = 0;
    double growth = 0;
    double cpu = 0;
    for (auto _ : state) {
        CTileGateway gateway(service.Template(), nullptr);
        const QRegularExpressionMatch address =
            QRegularExpression(QStringLiteral(":(\\d+)/([0-9a-f]+)/")).match(gateway.Address());
        const auto port = static_cast<quint16>(address.captured(1).toUInt());
        const QByteArray token = address.captured(2).toLatin1();
        testsupport::ResetPeakMemory();
        const qint64 peakBefore = testsupport::PeakMemory();
        QTcpSocket socket;
        QByteArray received;
        QObject::connect(&socket, &QTcpSocket::connected, [&] {
            socket.write("GET /" + token + "/12/2073/1409.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
        // The user-interface thread's turns: the longest time between two.
        QElapsedTimer turn;
        qint64 longest = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, turn.restart()); });
        QElapsedTimer timer;
        timer.start();
        turn.start();
        ticks.start(5);
        socket.connectToHost(QHostAddress::LocalHost, port);
        while (socket.state() != QAbstractSocket::UnconnectedState && timer.elapsed() < 900000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        cpu = std::max(cpu, ThreadCpuMs("tile gateway"));
        longest = std::max(longest, turn.elapsed());
        stall = std::max(stall, static_cast<double>(longest));
        growth = std::max(growth, static_cast<double>(testsupport::PeakMemory() - peakBefore) / kMiB);
        if (!received.startsWith("HTTP/1.1 ")) {
            state.SkipWithError("no answer came");
            return;
        }
    }
    state.counters["ui_stall_ms"] = stall;
    state.counters["peak_growth_MiB"] = growth;
    state.counters["gateway_cpu_ms"] = cpu;
}
// The argument: the count of header lines, 0 for the gzip bomb, or minus
// the count of one-byte chunks.
BENCHMARK(HostileAnswer)
    ->ArgName("lines")
    ->Arg(0)
    ->Arg(50000)
    ->Arg(200000)
    ->Arg(-150000)
    ->Arg(-1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
