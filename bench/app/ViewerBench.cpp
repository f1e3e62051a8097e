// A run's output as the user sees it: from the run command to the page's pixels, read
// through the page's own clock (Navigation Timing, and two animation frames after the
// load, which come only once the page is shown and its layout painted).
//
// The pages of the program's server stand beside the same pages of bench/app/site from
// PHP's own development server in Debian's chromium: bench/app/php_server_in_chromium.py
// prints those figures (first contentful paint and the load event, from the
// navigation's start).
//
// F9 with 100 000 carried variables stands beside a request of a session of as many
// entries under `php -S` (bench/support/PhpSideBySide.h).
//
// Run under a display (Xvfb) for the pixels the user sees; offscreen works too.
#include "app/editing/TextCommands.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "platform/PaintPath.h"
#include "server/PageServer.h"

#include "PhpSideBySide.h"
#include "bridge/BridgeLibrary.h"
#include "bridge/ScriptRunner.h"
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <benchmark/benchmark.h>

#include "PlainPhp.h"
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

using namespace zelto;

namespace {
const char *const ServerScheme = "http";

double epochMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

QVariant evaluate(QWebEngineView *view, const QString &script)
{
    QEventLoop loop;
    QVariant result;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

bool waitForLoad(QWebEngineView *view, const char *scheme)
{
    QEventLoop loop;
    bool ok = false;
    auto connection = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool success) {
        if (view->url().scheme() != QLatin1String(scheme))
            return;
        ok = success;
        loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return ok;
}

// Polls the page until the expression gives a number; returns it (0 when the time is up).
double waitForNumber(QWebEngineView *view, const QString &expression)
{
    for (int tries = 0; tries < 60000; ++tries) {
        const QVariant value = evaluate(view, expression);
        if (value.isValid() && value.typeId() != QMetaType::QString && value.toDouble() > 0)
            return value.toDouble();
        QEventLoop pause;
        QTimer::singleShot(2, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return 0;
}

// The peak resident memory of a process in MiB (0 when unknown).
double peakMebibytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The script of a page of `rows` rows, each about 77 bytes ending in <br>.
std::string rowsScript(int rows)
{
    return "for ($i = 0; $i < " + std::to_string(rows) +
           "; $i++) echo 'Row ', str_pad($i, 6, '0', STR_PAD_LEFT), "
           "': some output text of a script to fill the row to its width<br>', \"\\n\";";
}

struct Measured {
    double loaded = 0;   // the load event's end, ms after the command
    double complete = 0; // shown and painted after the load, ms after the command
    double shown = 0;    // the viewer took away the loading sign, ms after the command
    double firstPaint = 0;
    qint64 renderer = 0;
};

// One run of the command: the script through the engine, its output into the viewer,
// then the page's own times, all from the same clock as the command's start.
template <class Viewer>
Measured runOnce(Viewer &viewer, ScriptRunner &runner, const std::string &script, const char *scheme)
{
    Measured m;
    const double start = epochMilliseconds();
    QMetaObject::Connection shown;
    if constexpr (std::is_same_v<Viewer, OutputViewer>)
        shown = QObject::connect(&viewer, &OutputViewer::hiddenLoadShown, &viewer,
                                 [&] { m.shown = epochMilliseconds() - start; });
    viewer.showResponse(viewer.serverAddress("/"), 200, {}, QByteArray::fromStdString(runner.runText(script)));
    if (!waitForLoad(&viewer, scheme))
        return m;
    evaluate(&viewer, "window.benchPainted = 0; requestAnimationFrame(() => requestAnimationFrame(() => "
                      "{ window.benchPainted = performance.timeOrigin + performance.now(); })); true");
    m.complete = waitForNumber(&viewer, "window.benchPainted") - start;
    m.loaded = waitForNumber(&viewer, "performance.timeOrigin + "
                                      "performance.getEntriesByType('navigation')[0].loadEventEnd") -
               start;
    m.firstPaint = waitForNumber(&viewer, "(performance.getEntriesByName('first-paint')[0] || {}).startTime"
                                          " + performance.timeOrigin") -
                   start;
    m.renderer = viewer.page()->renderProcessPid();
    // The sign may go a moment after the page's own count of its frames.
    if constexpr (std::is_same_v<Viewer, OutputViewer>) {
        QElapsedTimer waited;
        waited.start();
        while (viewer.isLoadingHidden() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(shown);
    return m;
}

ScriptRunner &engine()
{
    static ScriptRunner runner;
    return runner;
}

template <class Viewer>
void measure(benchmark::State &state, const std::string &script, const char *scheme, bool paintIsTheFigure)
{
    PageServer server;
    Viewer viewer(server);
    viewer.resize(680, 300);
    viewer.show();
    runOnce(viewer, engine(), "echo 'warm';", scheme); // the program's start-up run
    QSet<qint64> renderers;
    double loaded = 0, firstPaint = 0, shown = 0, peak = 0;
    for (auto _ : state) {
        const Measured m = runOnce(viewer, engine(), script, scheme);
        if (m.complete <= 0) {
            state.SkipWithError("the page did not load");
            break;
        }
        state.SetIterationTime((paintIsTheFigure ? m.firstPaint : m.complete) / 1000.0);
        loaded += m.loaded;
        firstPaint += m.firstPaint;
        shown += m.shown;
        renderers << m.renderer;
        peak = std::max(peak, peakMebibytes(m.renderer));
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["load_ms"] = loaded / n;
    state.counters["first_paint_ms"] = firstPaint / n;
    state.counters["renderers"] = renderers.size();
    if (shown > 0)
        state.counters["sign_gone_ms"] = shown / n;
    state.counters["renderer_peak_MiB"] = peak;
}

const std::string EchoOne = "echo 1;";

void echoOneToFirstPaint(benchmark::State &s)
{
    measure<OutputViewer>(s, EchoOne, ServerScheme, true);
}
void oneMegabyteComplete(benchmark::State &s)
{
    measure<OutputViewer>(s, rowsScript(13600), ServerScheme, false);
}
void quarterMegabyteComplete(benchmark::State &s)
{
    measure<OutputViewer>(s, rowsScript(3600), ServerScheme, false);
}
BENCHMARK(quarterMegabyteComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
void tenMegabytesComplete(benchmark::State &s)
{
    measure<OutputViewer>(s, rowsScript(136000), ServerScheme, false);
}

// A PHP file of about 5 MB: functions, comments, strings and inline HTML, printing
// a little.
QByteArray fiveMegabyteScript()
{
    const QByteArray block = "<?php\n"
                             "/* Totals of an order,\n   with taxes. */\n"
                             "function total_%1(array $items, float $rate = 0.2): float\n"
                             "{\n    $sum = 0;\n"
                             "    foreach ($items as $key => $item) { $sum += $item['price'] * $item[\"qty\"]; }\n"
                             "    return $sum * (1 + $rate); // with the tax\n}\n"
                             "?>\n<p>Inline <b>HTML</b> between the scripts</p>\n";
    QByteArray text;
    for (int i = 0; text.size() < 5 * 1024 * 1024; ++i)
        text += QByteArray(block).replace("%1", QByteArray::number(i));
    return text;
}

// A working folder with one-line reference lists, the current folder while it lives, as
// the program's is.
struct ListsFolder {
    ListsFolder()
    {
        for (const char *list : {"functions.lst", "consts.lst", "vars.lst"}) {
            QFile file(folder.filePath(QLatin1String(list)));
            file.open(QIODevice::WriteOnly);
            file.write("echo\n");
        }
        QDir::setCurrent(folder.path());
    }
    ~ListsFolder() { QDir::setCurrent(oldFolder); }
    QString filePath(const QString &name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    const QString oldFolder = QDir::currentPath();
};

// Open of a 5 MB file, after the dialog: the engine's run (its own counter), then what
// holds the window beyond it (the figure): showing the output, loading the editor,
// the window's next paint.
void openFiveMegabytes(benchmark::State &state)
{
    const ListsFolder folder;
    const QString path = folder.filePath(QStringLiteral("big.php"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(fiveMegabyteScript());
    }
    {
        MainWindow form(nullptr, folder.filePath(QStringLiteral("ZeltoPHP.INI")));
        form.show();
        QCoreApplication::processEvents();
        double engineMs = 0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            form.runner().setFileName(QFile::encodeName(path).toStdString());
            const std::string &output = form.runner().runFile();
            const qint64 engineNs = timer.nsecsElapsed();
            // The output shown whole, as the last run's response says.
            const RunResponse &response = form.runner().lastResponse();
            form.viewer()->showResponse(form.viewer()->serverAddress("/"), response.status,
                                        QByteArray::fromStdString(response.headers), QByteArray::fromStdString(output));
            form.editor()->loadFromFile(path);
            form.findChild<QLabel *>("StatusLabel")->setText(path);
            form.repaint();
            state.SetIterationTime((timer.nsecsElapsed() - engineNs) / 1e9);
            engineMs += engineNs / 1e6;
            // The idle time after the command, as the user gives it.
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        state.counters["engine_ms"] = engineMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    }
}
BENCHMARK(openFiveMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Run with tags of a 5 MB text in the editor: the window time of the command, the
// engine's own run of the same text beside it.
void runWithTagsFiveMegabytes(benchmark::State &state)
{
    const ListsFolder folder;
    {
        MainWindow form(nullptr, folder.filePath(QStringLiteral("ZeltoPHP.INI")));
        form.show();
        form.editor()->setTextBytes(fiveMegabyteScript());
        QCoreApplication::processEvents();
        const std::string withoutTags = removePhpTags(form.editor()->textBytes().toStdString());
        double engineMs = 0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            form.runWithTags();
            form.repaint();
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
            state.PauseTiming();
            timer.restart();
            benchmark::DoNotOptimize(form.runner().runText(withoutTags));
            engineMs += timer.nsecsElapsed() / 1e6;
            state.ResumeTiming();
        }
        state.counters["engine_ms"] = engineMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    }
}
BENCHMARK(runWithTagsFiveMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(echoOneToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(oneMegabyteComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(tenMegabytesComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// The main window in a folder with the lists, its editor holding a file of the bench
// site (as after Open), so that the site is the server's document root.
struct SiteWindow {
    ListsFolder folder;
    MainWindow form{nullptr, folder.filePath(QStringLiteral("ZeltoPHP.INI"))};
    SiteWindow()
    {
        form.resize(680, 500);
        form.show();
        form.openFile(QStringLiteral(BENCH_SITE_DIR "/one.php"));
        waitForLoad(form.viewer(), ServerScheme);
    }
    // Loads a path of the site as the program does and waits for its load event;
    // returns the page's own Navigation Timing entry's figure (ms from its start).
    double load(const QByteArray &path, const QString &figure)
    {
        form.viewer()->navigate(QUrl(QStringLiteral("about:blank")));
        waitForNumber(form.viewer(), QStringLiteral("location.href === 'about:blank' ? 1 : 0"));
        form.viewer()->navigate(form.viewer()->serverAddress(path));
        return waitForNumber(form.viewer(),
                             QStringLiteral("(n => n && n.loadEventEnd > 0 && location.href !== 'about:blank'"
                                            " ? %1 : 0)(performance.getEntriesByType('navigation')[0])")
                                 .arg(figure));
    }
};

// PHP's own development server on a free loopback port, serving the bench site: the
// same pages through it, in the same viewer, beside the program's server.
struct PhpDevelopmentServer {
    PhpDevelopmentServer()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
        probe.close();
        process.start(QStringLiteral("php"), {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port),
                                              QStringLiteral("-t"), QStringLiteral(BENCH_SITE_DIR)});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(100))
                break;
            QThread::msleep(50);
        }
    }
    ~PhpDevelopmentServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QUrl address(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
    QProcess process;
    quint16 port = 0;
};

// A link to a .php that prints one line, through the server: the browser's request to
// the end of the response (Navigation Timing), and the same from a plain HTTP client;
// the engine's own run of the file beside them.
void pageRequestOfOneLine(benchmark::State &state)
{
    SiteWindow w;
    PhpDevelopmentServer php;
    double browserMs = 0, clientMs = 0, engineMs = 0, phpMs = 0, pageEngineMs = 0;
    // A plain client on a thread of its own (blocking sockets), so that its wait is not
    // the window's event loop: the GUI thread meanwhile runs the requests.
    const auto fetch = [](quint16 port, const QByteArray &key) {
        std::atomic<double> ms{0};
        std::thread client([&] {
            const QByteArray request = "GET /one.php HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
                                       (key.isEmpty() ? QByteArray()
                                                      : PageServer::KeyHeader + QByteArray(": ") + key + "\r\n") +
                                       "Connection: close\r\n\r\n";
            QElapsedTimer timer;
            timer.start();
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
                ::write(fd, request.constData(), size_t(request.size())) == request.size()) {
                char buffer[4096];
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
            }
            ::close(fd);
            ms = timer.nsecsElapsed() / 1e6;
        });
        while (ms.load() == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        client.join();
        return ms.load();
    };
    for (auto _ : state) {
        phpMs += fetch(php.port, QByteArray());
        browserMs += w.load("/one.php", QStringLiteral("n.responseEnd - n.requestStart"));
        // The page's own work after its load (painting) done, as a user's next click finds it.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double ms = fetch(w.form.viewer()->server()->port(), w.form.viewer()->server()->issuePass());
        state.SetIterationTime(ms / 1000.0);
        clientMs += ms;
        pageEngineMs += lastRunMeasures().wallTimeNs / 1e6;
        w.form.runner().setFileName(BENCH_SITE_DIR "/one.php");
        w.form.runner().runFile();
        engineMs += lastRunMeasures().wallTimeNs / 1e6;
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["browser_request_ms"] = browserMs / n;
    state.counters["client_request_ms"] = clientMs / n;
    state.counters["engine_run_ms"] = engineMs / n;
    state.counters["php_server_request_ms"] = phpMs / n;
    state.counters["request_engine_run_ms"] = pageEngineMs / n;
}
BENCHMARK(pageRequestOfOneLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A page with 20 stylesheets, scripts and pictures beside it: its load event from the
// navigation's start, as chromium measures the same page under php -S.
void pageWithTwentyParts(benchmark::State &state)
{
    SiteWindow w;
    PhpDevelopmentServer php;
    w.load("/page.php", QStringLiteral("n.loadEventEnd")); // the renderer's first
    double phpMs = 0;
    for (auto _ : state) {
        state.SetIterationTime(w.load("/page.php", QStringLiteral("n.loadEventEnd")) / 1000.0);
        w.form.viewer()->navigate(QUrl(QStringLiteral("about:blank")));
        waitForNumber(w.form.viewer(), QStringLiteral("location.href === 'about:blank' ? 1 : 0"));
        w.form.viewer()->navigate(php.address(QStringLiteral("/page.php")));
        phpMs += waitForNumber(w.form.viewer(),
                               QStringLiteral("(n => n && n.loadEventEnd > 0 && location.href !== 'about:blank'"
                                              " ? n.loadEventEnd : 0)(performance.getEntriesByType('navigation')[0])"));
    }
    state.counters["php_server_in_viewer_ms"] = phpMs /
                                                double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(pageWithTwentyParts)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A page whose script calls back 20 times at once (fetch() of a small script): from the
// first fetch() to the last answer read, as the page's own clock measures it; the same
// page from php -S in the same viewer beside it.
void twentyFetches(benchmark::State &state)
{
    SiteWindow w;
    PhpDevelopmentServer php;
    const QString figure = QStringLiteral("typeof window.fetchesMs === 'number' ? window.fetchesMs : 0");
    const auto fetchesOf = [&](const QUrl &address) {
        w.form.viewer()->navigate(QUrl(QStringLiteral("about:blank")));
        waitForNumber(w.form.viewer(), QStringLiteral("location.href === 'about:blank' ? 1 : 0"));
        w.form.viewer()->navigate(address);
        return waitForNumber(w.form.viewer(), figure);
    };
    fetchesOf(w.form.viewer()->serverAddress("/fetches.php")); // the workers and the renderer warmed
    fetchesOf(php.address(QStringLiteral("/fetches.php")));
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        const double ms = fetchesOf(w.form.viewer()->serverAddress("/fetches.php"));
        ours.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        theirs.push_back(fetchesOf(php.address(QStringLiteral("/fetches.php"))));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(ours);
    state.counters["php_server_in_viewer_ms"] = median(theirs);
    state.counters["ratio"] = median(theirs) > 0 ? median(ours) / median(theirs) : 0;
}
BENCHMARK(twentyFetches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The 10 MB page of the site asked as a page request (as a link to it is): the top
// painted (first contentful paint) and the load event from the navigation's start; the
// same page from php -S in the same viewer beside it, which tells the server's part
// from the browser's own.
void tenMegabytePageRequest(benchmark::State &state)
{
    SiteWindow w;
    PhpDevelopmentServer php;
    const QString topPainted = QStringLiteral(
        "(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime");
    double topMs = 0, phpTopMs = 0, phpLoadMs = 0;
    for (auto _ : state) {
        const double load = w.load("/rows.php", QStringLiteral("n.loadEventEnd"));
        topMs += waitForNumber(w.form.viewer(), topPainted);
        state.SetIterationTime(load / 1000.0);
        w.form.viewer()->navigate(QUrl(QStringLiteral("about:blank")));
        waitForNumber(w.form.viewer(), QStringLiteral("location.href === 'about:blank' ? 1 : 0"));
        w.form.viewer()->navigate(php.address(QStringLiteral("/rows.php")));
        phpLoadMs += waitForNumber(
            w.form.viewer(), QStringLiteral("(n => n && n.loadEventEnd > 0 && location.href !== 'about:blank'"
                                            " ? n.loadEventEnd : 0)(performance.getEntriesByType('navigation')[0])"));
        phpTopMs += waitForNumber(w.form.viewer(), topPainted);
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["top_painted_ms"] = topMs / n;
    state.counters["php_server_in_viewer_top_painted_ms"] = phpTopMs / n;
    state.counters["php_server_in_viewer_load_ms"] = phpLoadMs / n;
}
BENCHMARK(tenMegabytePageRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// F9 of the same 10 MB page: from the command to the top painted and to the page
// complete (shown and painted after its load).
void tenMegabytesF9(benchmark::State &state)
{
    ListsFolder folder;
    MainWindow form(nullptr, folder.filePath(QStringLiteral("ZeltoPHP.INI")));
    form.resize(680, 500);
    form.show();
    waitForLoad(form.viewer(), ServerScheme);
    QFile rows(QStringLiteral(BENCH_SITE_DIR "/rows.php"));
    rows.open(QIODevice::ReadOnly);
    form.editor()->setTextBytes(rows.readAll().mid(5)); // without "<?php"
    double topMs = 0;
    for (auto _ : state) {
        const double start = epochMilliseconds();
        form.run();
        waitForLoad(form.viewer(), ServerScheme);
        const double top = waitForNumber(form.viewer(),
                                         "(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime"
                                         " + performance.timeOrigin") -
                           start;
        while (form.viewer()->isLoadingHidden())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        evaluate(form.viewer(), "window.benchPainted = 0; requestAnimationFrame(() => requestAnimationFrame(() => "
                                "{ window.benchPainted = performance.timeOrigin + performance.now(); })); true");
        const double complete = waitForNumber(form.viewer(), "window.benchPainted") - start;
        topMs += top;
        state.SetIterationTime(complete / 1000.0);
    }
    state.counters["top_painted_ms"] = topMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(tenMegabytesF9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// F9 with 100 000 carried variables (name<i>=value<i>, as many as the script set in
// $_GET) to the page painted, the page counting them: from the command to two animation
// frames after the load. Beside it, a request of a session of as many entries read and
// written under `php -S`, taken turn about.
void carriedVariablesF9(benchmark::State &state)
{
    constexpr int Carried = 100000;
    ListsFolder folder;
    MainWindow form(nullptr, folder.filePath(QStringLiteral("ZeltoPHP.INI")));
    form.resize(680, 500);
    form.show();
    waitForLoad(form.viewer(), ServerScheme);
    // Without the start-up run's variables: the script's are all that are carried.
    ScriptVariables none(nullptr);
    form.runner().setVariables(none);
    form.editor()->setTextBytes("for ($i = 0; $i < " + QByteArray::number(Carried) +
                                "; $i++) $_GET['name' . $i] = 'value' . $i;");
    form.run();
    waitForLoad(form.viewer(), ServerScheme);
    form.editor()->setTextBytes("echo count($_GET);");
    std::vector<double> ours, php;
    for (auto _ : state) {
        const double start = epochMilliseconds();
        form.run();
        if (!waitForLoad(form.viewer(), ServerScheme)) {
            state.SkipWithError("the page did not load");
            break;
        }
        evaluate(form.viewer(), "window.benchPainted = 0; requestAnimationFrame(() => requestAnimationFrame(() => "
                                "{ window.benchPainted = performance.timeOrigin + performance.now(); })); true");
        const double painted = waitForNumber(form.viewer(), "window.benchPainted") - start;
        if (evaluate(form.viewer(), "document.body.innerText").toString().trimmed() != QString::number(Carried)) {
            state.SkipWithError("the page did not count the carried variables");
            break;
        }
        ours.push_back(painted);
        state.SetIterationTime(painted / 1000.0);
        php.push_back(bench::phpSessionRequestMs(Carried, 1));
    }
    state.counters["median_ms"] = bench::median(ours);
    state.counters["php_S_session_ms"] = bench::median(php);
    state.counters["ratio"] = bench::median(ours) / bench::median(php);
}
BENCHMARK(carriedVariablesF9)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
} // namespace

int main(int argc, char **argv)
{
    bench::usePlainPhp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The viewer paints as the program's does on this machine.
    usePaintPath(paintPathFor(graphicsDevicesOf(), QProcessEnvironment::systemEnvironment()));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    loadBridgeFrom(ZELTOPHP_LIBRARY);
    if (!isBridgeLoaded())
        qWarning("the engine library did not load: the pages are empty");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unloadBridge();
    return 0;
}
