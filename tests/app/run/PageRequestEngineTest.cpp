// The requests a page makes of the program's server, run on the real engine and asked
// by a client of the real server: a run whose client has gone is stopped at its next
// output, quietly, and the request behind it takes its turn at once; a script fetching
// its own site gets the page, in the program's run and in a page's request alike, while
// another process still gets 403.
#include "RecordingPage.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "app/support/RealEngine.h"
#include "app/support/WorkingFolder.h"
#include "bridge/BridgeLibrary.h"
#include "server/PageServer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zelto;

// Prints 1 KB a millisecond for ever, adding a byte to the file "steps" at each step.
const QByteArray Flood = "<?php\n"
                         "for (;;) {\n"
                         "    file_put_contents(__DIR__ . '/steps', '.', FILE_APPEND);\n"
                         "    echo str_repeat('x', 1024);\n"
                         "    flush();\n"
                         "    usleep(1000);\n"
                         "}\n";

class PageRequestEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRealEngineWithoutExtensions(); }

    void SetUp() override { ASSERT_TRUE(isBridgeLoaded()); }

    // A client of the server asking for `path`, as a browser asks.
    std::unique_ptr<QTcpSocket> ask(const QByteArray &path)
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        client->write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + PageServer::KeyHeader + ": " +
                      server.issuePass() + "\r\n\r\n");
        return client;
    }

    qint64 stepsSoFar() const { return QFileInfo(working.file(QStringLiteral("steps"))).size(); }

    WorkingFolder working;
    QWidget over;
    PageServer server;
    RecordingPage page;
    std::string editorText;
    RunSession run{&over, server, page, [this] { return editorText; }};
};

// PHP code that prints what the site's `path` answers, fetched the way `how` names.
std::string fetchingOwnSite(const char *how, quint16 port, const char *path)
{
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + path;
    if (std::string(how) == "file_get_contents")
        return "echo 'got: ', file_get_contents('" + address + "');";
    // A program the run starts: PHP's own command line.
    if (std::string(how) == "a program")
        return "echo 'got: ', shell_exec('php -r ' . escapeshellarg('echo file_get_contents(\"" + address + "\");'));";
    // A raw socket, as an HTTP client library writes its request.
    return "$s = stream_socket_client('tcp://127.0.0.1:" + std::to_string(port) + "'); fwrite($s, \"GET " + path +
           " HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n\\r\\n\"); $r = stream_get_contents($s);"
           " echo 'got: ', substr($r, strpos($r, \"\\r\\n\\r\\n\") + 4);";
}

TEST_F(PageRequestEngineTest, ARequestWhoseClientClosesMidResponseStopsItsRun)
{
    working.write(QStringLiteral("flood.php"), Flood);
    working.write(QStringLiteral("after.php"), "<?php echo 'answered after';");

    std::unique_ptr<QTcpSocket> flood = ask("/flood.php");
    std::unique_ptr<QTcpSocket> after;
    QByteArray floodBytes, afterBytes;
    QElapsedTimer sinceClosed;
    // Read from within the flood's run, whose wait handles the events: once some output
    // has come, the client goes, and the next request is asked at once.
    QObject::connect(flood.get(), &QTcpSocket::readyRead, flood.get(), [&] {
        floodBytes += flood->readAll();
        if (floodBytes.size() < 16 * 1024 || after)
            return;
        flood->close();
        sinceClosed.start();
        after = ask("/after.php");
        QObject::connect(after.get(), &QTcpSocket::readyRead, after.get(), [&] { afterBytes += after->readAll(); });
    });

    ASSERT_TRUE(QTest::qWaitFor([&] { return afterBytes.contains("answered after"); }, 40000))
        << "the request behind the flood was never answered";
    const qint64 waited = sinceClosed.elapsed();
    RecordProperty("answered_after_close_ms", static_cast<int>(waited));
    EXPECT_LT(waited, 10000) << "the flood ran on after its client had gone";
    EXPECT_FALSE(run.background().isRunning());

    // The flood's later steps never ran: its count stands still.
    const qint64 steps = stepsSoFar();
    EXPECT_GT(steps, 0);
    QTest::qWait(500);
    EXPECT_EQ(stepsSoFar(), steps) << "the flood still runs";
    EXPECT_TRUE(page.pages.empty()) << "a request's run shows no page of the program's";
}

TEST_F(PageRequestEngineTest, AScriptFetchingItsOwnSiteGetsThePageInTheProgramsRunsAndInAPagesRequest)
{
    working.write(QStringLiteral("other.php"), "<?php echo 'the other page';");
    for (const char *how : {"file_get_contents", "stream_socket_client", "a program"}) {
        SCOPED_TRACE(how);
        // The program's own run (F9), waiting for its own request.
        editorText = fetchingOwnSite(how, server.port(), "/other.php");
        run.runEditorText(RunSession::PageMaker::Text);
        ASSERT_FALSE(page.pages.empty());
        EXPECT_NE(page.pages.back()->body.find("got: the other page"), std::string::npos) << page.pages.back()->body;

        // The start-up run, which holds the window's thread while it waits.
        run.runAtStartUp();
        EXPECT_NE(page.pages.back()->body.find("got: the other page"), std::string::npos) << page.pages.back()->body;

        // A page's request, whose script asks the site again.
        working.write(QStringLiteral("fetch.php"),
                      QByteArray::fromStdString("<?php " + fetchingOwnSite(how, server.port(), "/other.php")));
        std::unique_ptr<QTcpSocket> client = ask("/fetch.php");
        QByteArray reply;
        QObject::connect(client.get(), &QTcpSocket::readyRead, client.get(), [&] { reply += client->readAll(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.contains("got: the other page"); }, 40000)) << reply.constData();
    }
}

TEST_F(PageRequestEngineTest, AnotherProcessAskingTheSiteWhileARunFetchesItStillGets403)
{
    working.write(QStringLiteral("other.php"), "<?php echo 'the other page';");
    // The run's own request is let in, and then a stranger (this process, which is not
    // one of the engine's) asks without a pass: refused.
    editorText = fetchingOwnSite("file_get_contents", server.port(), "/other.php") +
                 "echo ' then: ', @file_get_contents('http://127.0.0.1:1/');";
    QByteArray stranger;
    std::unique_ptr<QTcpSocket> client;
    QTimer::singleShot(0, [&] {
        client = std::make_unique<QTcpSocket>();
        client->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        client->write("GET /other.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QObject::connect(client.get(), &QTcpSocket::readyRead, client.get(), [&] { stranger += client->readAll(); });
    });
    run.runEditorText(RunSession::PageMaker::Text);
    ASSERT_FALSE(page.pages.empty());
    EXPECT_NE(page.pages.back()->body.find("got: the other page"), std::string::npos) << page.pages.back()->body;
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.contains("\r\n\r\n"); }, 20000));
    EXPECT_TRUE(stranger.startsWith("HTTP/1.1 403")) << stranger.constData();
    EXPECT_FALSE(stranger.contains("the other page"));
}

} // namespace

namespace {

// F9's page is the request of its address: $_SERVER names that address's path and query
// whatever the names and values carried hold, and whatever the script's file is called.
TEST_F(PageRequestEngineTest, TheEditorsRunSeesThePagesAddress)
{
    const struct {
        const char *name;
        const char *file; // the saved script's name; null: never saved
        std::vector<std::pair<std::string, std::string>> variables;
        std::string uri, query;
    } cases[] = {
        {"none", nullptr, {}, "/", ""},
        {"plain", nullptr, {{"a", "1"}, {"b", "x_y"}}, "/?a=1&b=x_y", "a=1&b=x_y"},
        {"spaces", nullptr, {{"a b", "x y"}}, "/?a+b=x+y", "a+b=x+y"},
        {"to be encoded", nullptr, {{"a", "x y"}, {"b c", "1=2"}}, "/?a=x+y&b+c=1%3D2", "a=x+y&b+c=1%3D2"},
        // A value read back in quotes keeps them in the address; $_GET and its query hold it
        // without them.
        {"quoted", nullptr, {{"q", "'a;b'"}}, "/?q=%27a%3Bb%27", "q=a%3Bb"},
        {"saved", "page.php", {{"a", "1"}}, "/page.php?a=1", "a=1"},
        {"saved under a name to be encoded", "my page.php", {{"a", "1"}}, "/my%20page.php?a=1", "a=1"},
    };
    std::string text = "echo $_SERVER['REQUEST_URI'], '|', $_SERVER['QUERY_STRING'];";
    RunSession session{&over, server, page, [&text] { return text; }};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session.setScriptFile(c.file ? working.file(QString::fromUtf8(c.file)) : QString());
        ScriptVariables &variables = session.runner().variables();
        ScriptVariables none(nullptr);
        variables.assign(none);
        for (const auto &[name, value] : c.variables) {
            ScriptVariable &added = variables.addVariable();
            added.name = name;
            added.value = value;
        }
        session.runEditorText(RunSession::PageMaker::Text);
        ASSERT_FALSE(page.pages.empty());
        EXPECT_EQ(page.pages.back()->body, c.uri + "|" + c.query);
    }
}

} // namespace
