// A burst of page requests, as a page whose scripts call back many times makes them
// (20 fetch() calls of a small script at once): the program's server and run session
// over the real engine, asked over HTTP by 20 connections at once, from the first
// connect to the last response's end; beside it `php -S` asked the same way in the
// same run (counter "ratio": the target is at most 1.5).
#include "app/run/RunSession.h"
#include "bridge/BridgeLibrary.h"
#include "server/PageServer.h"

#include "PhpSideBySide.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zelto;

namespace {

constexpr int kBurst = 20;
constexpr int kWarmUp = 5;

// A page for runs without a browser: what is loaded goes nowhere.
class NoPage : public RunPage {
public:
    QUrl addressOf(const QByteArray &target) const override
    {
        return QUrl(QStringLiteral("http://127.0.0.1:1") + QString::fromLatin1(target));
    }
    QByteArray cookieHeaderFor(const QUrl &) const override { return {}; }
    std::shared_ptr<ResponseChannel> load(const QUrl &) override
    {
        return std::make_shared<ResponseChannel>([](const std::function<void()> &) { return false; },
                                                 [](const QByteArray &) {}, [] {}, false);
    }
    void showRunErrors(const QUrl &, const QByteArray &) override {}
};

// One GET on a connection of its own; whether the answer was 200 with `expected` in it.
bool getOne(int port, const std::string &request, const std::string &expected)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[16384];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply.rfind("HTTP/1.1 200", 0) == 0 && reply.find(expected) != std::string::npos;
}

// The burst: kBurst requests made by `requestOf(i)` at once, each on a thread of its own,
// while this thread's events are handled (the program's run session lives on it). Its
// wall time in ms; -1 when an answer was wrong.
template <class RequestOf>
double burst(int port, RequestOf requestOf)
{
    std::vector<std::string> requests;
    for (int i = 0; i < kBurst; ++i)
        requests.push_back(requestOf(i));
    std::atomic<int> done{0}, good{0};
    const bench::Clock::time_point t0 = bench::Clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kBurst; ++i) {
        clients.emplace_back([&, i] {
            if (getOne(port, requests[static_cast<std::size_t>(i)], "part " + std::to_string(i) + " done"))
                ++good;
            ++done;
        });
    }
    while (done.load() < kBurst)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double t = bench::ms(bench::Clock::now() - t0);
    for (std::thread &client : clients)
        client.join();
    return good.load() == kBurst ? t : -1;
}

const QByteArray PartScript = "<?php $i = (int) ($_GET['i'] ?? 0); echo json_encode(['part' => $i]), ' part ', $i, "
                              "' done';";

void BM_BurstOf20PageRequests(benchmark::State &state)
{
    loadBridgeFrom(ZELTOPHP_LIBRARY);
    QTemporaryDir folder;
    QFile part(QDir(folder.path()).filePath(QStringLiteral("part.php")));
    if (!part.open(QIODevice::WriteOnly) || part.write(PartScript) != PartScript.size()) {
        state.SkipWithError("the site could not be written");
        return;
    }
    part.close();
    QWidget over;
    PageServer server;
    NoPage page;
    RunSession session(&over, server, page, [] { return std::string(); });
    session.setScriptFile(QDir(folder.path()).filePath(QStringLiteral("index.php")));
    const auto ours = [&server](int i) {
        return "GET /part.php?i=" + std::to_string(i) +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n" + PageServer::KeyHeader + ": " +
               server.issuePass().toStdString() + "\r\n\r\n";
    };
    for (int i = 0; i < kWarmUp; ++i)
        burst(server.port(), ours);
    std::vector<double> t;
    for (auto _ : state) {
        const double ms = burst(server.port(), ours);
        if (ms < 0) {
            state.SkipWithError("a request of the burst was not answered as it should");
            return;
        }
        t.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    bench::PhpDevelopmentServer php(folder.path().toStdString());
    const auto theirs = [&php](int i) {
        return "GET /part.php?i=" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(php.port()) +
               "\r\n\r\n";
    };
    for (int i = 0; i < kWarmUp; ++i)
        burst(php.port(), theirs);
    std::vector<double> p;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double ms = burst(php.port(), theirs);
        if (ms < 0) {
            state.SkipWithError("php -S did not answer the burst");
            return;
        }
        p.push_back(ms);
    }
    state.counters["median_ms"] = bench::median(t);
    state.counters["php_S_ms"] = bench::median(p);
    state.counters["ratio"] = bench::median(t) / bench::median(p);
}
BENCHMARK(BM_BurstOf20PageRequests)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

} // namespace
