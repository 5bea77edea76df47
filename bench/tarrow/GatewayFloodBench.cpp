// How long the program's own tile waits on the tile gateway while another
// local program floods its port with idle connections: the time from
// connecting with a tile request under the token to the whole answer, with
// the flood's connections all made (and kept made) before it.
// Reported as the time per tile (manual time, ms), flood size as the
// argument.
//
// Run: build-rel/bench/tilegateway_bench

#include "ConnectionFlood.h"
#include "TileGateway.h"
#include "TileServer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>

#include <cstdlib>

namespace {

template <typename Condition> bool ProcessUntil(Condition condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void FirstTile(benchmark::State& state)
{
    testsupport::TileServer server;
    const QString upstream = server.Template().replace(QLatin1String("{z}"), QLatin1String("{zoomLevel}"));
    for (auto _ : state) {
        CTileGateway gateway(upstream, nullptr);
        const QRegularExpressionMatch address =
            QRegularExpression(QStringLiteral(":(\\d+)/([0-9a-f]+)/")).match(gateway.Address());
        const auto port = static_cast<quint16>(address.captured(1).toUInt());
        const QByteArray token = address.captured(2).toLatin1();
        testsupport::ConnectionFlood flood(port, static_cast<int>(state.range(0)));
        if (state.range(0) > 0 && !ProcessUntil([&] { return flood.Connected(); }, 120000)) {
            state.SkipWithError("the flood never got going");
            return;
        }
        QTcpSocket socket;
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::connected, [&] {
            socket.write("GET /" + token + "/12/2073/1409.png HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        QElapsedTimer timer;
        timer.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
        const bool answered = ProcessUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 120000);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (!answered || !answer.startsWith("HTTP/1.1 200 OK")) {
            state.SkipWithError("the tile did not come");
            return;
        }
    }
}
BENCHMARK(FirstTile)->ArgName("flood")->Arg(0)->Arg(400)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The tiles never leave the machine.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
