// The page server over real HTTP on the loopback interface: the key every request must
// carry, static files and 404, the requests handed to a script and the responses
// written back, prepared responses (streamed or whole) and HEAD.
#include "server/PageServer.h"
#include "ServerTestClient.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zelto;
using namespace zelto::servertest;

namespace {

const QByteArray PngBytes = QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\x00\x7f");

class PageServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(server_.isListening());
        write("app.php", "<?php echo 'hello';");
        write("style.css", "body { color: red; }\n");
        write("image.png", PngBytes);
        write("sub/index.html", "<p>the sub folder</p>");
        server_.setSite(Site{root_.path(), "/name.php"});
        QObject::connect(&server_, &PageServer::scriptRequested, &receiver_,
                         [this](const ScriptRequest &request) { requests_.push_back(request); });
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(root_.path()).filePath(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Host and a pass first, as the viewer sends them.
    Headers keyed(const Headers &more = {})
    {
        Headers headers{{"Host", "127.0.0.1:" + QByteArray::number(server_.port())},
                        {PageServer::KeyHeader, server_.issuePass()}};
        return headers + more;
    }

    HttpReply exchange(const QByteArray &request)
    {
        RawClient client(server_.port());
        EXPECT_TRUE(client.isConnected());
        client.send(request);
        return client.reply();
    }

    // The request a script is to answer, once the server has handed it over.
    bool waitForScriptRequest(size_t count = 1)
    {
        return QTest::qWaitFor([&] { return requests_.size() >= count; }, WaitMilliseconds);
    }
    // The requests handed over so far, anything still queued included.
    size_t scriptRequests()
    {
        QCoreApplication::processEvents();
        return requests_.size();
    }

    QTemporaryDir root_;
    PageServer server_;
    QObject receiver_;
    // Declared last, gone first: the responses end before the server goes.
    std::vector<ScriptRequest> requests_;
};

} // namespace

TEST_F(PageServerTest, ListensOnTheLoopbackAddressOnly)
{
    EXPECT_NE(server_.port(), 0);
    EXPECT_EQ(server_.origin(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.port())));
    EXPECT_EQ(server_.origin().host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(server_.issuePass().size(), 32);
    PageServer other;
    EXPECT_NE(other.port(), server_.port());

    RawClient loopback(server_.port());
    EXPECT_TRUE(loopback.isConnected());
    // Another address of the loopback interface reaches a server listening on any
    // address, but not this one.
    QTcpServer anyAddress;
    ASSERT_TRUE(anyAddress.listen(QHostAddress::AnyIPv4));
    RawClient probe(anyAddress.serverPort(), QHostAddress(QStringLiteral("127.0.0.2")));
    if (!probe.isConnected())
        GTEST_SKIP() << "127.0.0.2 is not reachable here";
    RawClient elsewhere(server_.port(), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_FALSE(elsewhere.isConnected());
    EXPECT_EQ(elsewhere.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(PageServerTest, RefusesEveryRequestWithoutItsKey)
{
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server_.port());
    const QByteArray pass = server_.issuePass();
    QByteArray wrong = pass;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // Used by a request the server took: worth nothing after.
    const QByteArray used = server_.issuePass();
    exchange(rawRequest("GET", "/style.css", {{"Host", host}, {PageServer::KeyHeader, used}}));
    PageServer other;
    const struct {
        const char *what;
        Headers headers;
        const char *target;
    } cases[] = {
        {"no key, script", {{"Host", host}}, "/app.php"},
        {"no key, static file", {{"Host", host}}, "/style.css"},
        {"wrong key", {{"Host", host}, {PageServer::KeyHeader, wrong}}, "/app.php"},
        {"key cut short", {{"Host", host}, {PageServer::KeyHeader, pass.left(31)}}, "/app.php"},
        {"key with more", {{"Host", host}, {PageServer::KeyHeader, pass + "x"}}, "/app.php"},
        {"empty key", {{"Host", host}, {PageServer::KeyHeader, ""}}, "/app.php"},
        {"key in another header", {{"Host", host}, {"X-Zelto-Other", pass}}, "/app.php"},
        {"pass used already", {{"Host", host}, {PageServer::KeyHeader, used}}, "/app.php"},
        {"another server's pass", {{"Host", host}, {PageServer::KeyHeader, other.issuePass()}}, "/app.php"},
        {"prepared page without key",
         {{"Host", host}, {PageServer::PreparedHeader, server_.prepareResponse("/app.php", 200, "", "prepared")}},
         "/app.php"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = exchange(rawRequest("GET", c.target, c.headers));
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.status, 403);
        EXPECT_FALSE(reply.body.contains("prepared"));
        EXPECT_FALSE(reply.body.contains("color: red"));
    }
    EXPECT_EQ(scriptRequests(), 0u);
}

TEST_F(PageServerTest, SendsFilesWithTheirTypeAndLength)
{
    const struct {
        const char *target;
        QByteArray bytes;
        const char *type;
    } cases[] = {
        {"/style.css", "body { color: red; }\n", "text/css; charset=UTF-8"},
        {"/image.png", PngBytes, "image/png"},
        {"/sub/", "<p>the sub folder</p>", "text/html; charset=UTF-8"},
        {"/style.css?v=2", "body { color: red; }\n", "text/css; charset=UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const HttpReply reply = exchange(rawRequest("GET", c.target, keyed()));
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.header("Content-Type"), c.type);
        EXPECT_EQ(reply.header("Content-Length"), QByteArray::number(c.bytes.size()));
        EXPECT_EQ(reply.header("Connection"), "close");
        EXPECT_EQ(reply.body, c.bytes);
    }
    EXPECT_EQ(scriptRequests(), 0u);
}

TEST_F(PageServerTest, AnswersAMissingPathWithNotFound)
{
    for (const char *target : {"/missing.txt", "/missing.php", "/style.css/more", "/../app.php", "/sub%2Findex.html"}) {
        SCOPED_TRACE(target);
        const HttpReply reply = exchange(rawRequest("GET", target, keyed()));
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 404 Not Found");
        EXPECT_EQ(reply.header("Content-Length"), QByteArray::number(reply.body.size()));
        EXPECT_TRUE(reply.body.contains("was not found")) << reply.body.constData();
    }
    EXPECT_EQ(scriptRequests(), 0u);
}

TEST_F(PageServerTest, HandsAScriptRequestOverAsSent)
{
    const QByteArray body = QByteArrayLiteral("field=1&\0\r\n\xff\xfe binary");
    const Headers sent{{"Host", "127.0.0.1:" + QByteArray::number(server_.port())},
                       {"User-Agent", "the tests"},
                       {PageServer::KeyHeader, server_.issuePass()},
                       {"Accept", "text/html"},
                       {PageServer::PreparedHeader, "no-such-page"},
                       {"Content-Type", "application/octet-stream"},
                       {"X-Custom", "one, two"}};
    RawClient client(server_.port());
    ASSERT_TRUE(client.isConnected());
    client.send(rawRequest("POST", "/app.php/hello/World?name=World&x=a%20b+c", sent, body));
    ASSERT_TRUE(waitForScriptRequest());
    ASSERT_EQ(requests_.size(), 1u);
    const ScriptRequest &request = requests_.front();

    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/app.php/hello/World?name=World&x=a%20b+c");
    EXPECT_EQ(request.query, "name=World&x=a%20b+c");
    const Headers expected{{"Host", "127.0.0.1:" + QByteArray::number(server_.port())},
                           {"User-Agent", "the tests"},
                           {"Accept", "text/html"},
                           {"Content-Type", "application/octet-stream"},
                           {"X-Custom", "one, two"},
                           {"Content-Length", QByteArray::number(body.size())}};
    EXPECT_EQ(request.headers, expected) << request.headersText().constData();
    EXPECT_TRUE(request.header(PageServer::KeyHeader).isEmpty());
    EXPECT_TRUE(request.header(PageServer::PreparedHeader).isEmpty());
    EXPECT_EQ(request.header("x-custom"), "one, two");
    EXPECT_EQ(request.body, body);

    EXPECT_EQ(request.served.kind, ServedTarget::PhpFile);
    EXPECT_EQ(request.served.file, QDir(root_.path()).filePath(QStringLiteral("app.php")));
    EXPECT_EQ(request.served.scriptName, "/app.php");
    EXPECT_EQ(request.served.pathInfo, "/hello/World");
    EXPECT_EQ(request.documentRoot, root_.path());
    EXPECT_EQ(request.serverName, "127.0.0.1");
    EXPECT_EQ(request.serverPort, server_.port());
    EXPECT_EQ(request.remoteAddress, "127.0.0.1");
    EXPECT_NE(request.remotePort, 0);
    ASSERT_TRUE(request.reply);
    EXPECT_FALSE(request.reply->isStarted());

    request.reply->finish();
    EXPECT_TRUE(client.reply().closed);
    EXPECT_EQ(scriptRequests(), 1u);
}

TEST_F(PageServerTest, HandsTheEditorsOwnScriptOverUnsaved)
{
    const HttpReply missing = exchange(rawRequest("GET", "/", keyed()));
    EXPECT_EQ(missing.status, 404);
    server_.setSite(Site{root_.path(), "/"});
    EXPECT_EQ(server_.site().editorScriptPath, "/");
    RawClient client(server_.port());
    client.send(rawRequest("GET", "/?a=1", keyed()));
    ASSERT_TRUE(waitForScriptRequest());
    const ScriptRequest &request = requests_.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/?a=1");
    EXPECT_EQ(request.query, "a=1");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.served.kind, ServedTarget::EditorScript);
    EXPECT_EQ(request.served.scriptName, "/");
    request.reply->finish();
    EXPECT_TRUE(client.reply().closed);
}

TEST_F(PageServerTest, SendsTheScriptsResponseAsWritten)
{
    const struct {
        const char *what;
        bool otherThread;
        int status;
        QByteArray headers;
        const char *statusLine;
        const char *type;
    } cases[] = {
        {"its status and headers", false, 201, "Content-Type: text/plain\r\nX-Answer: 42\r\n", "HTTP/1.1 201 Created",
         "text/plain"},
        {"from another thread", true, 418, "Content-Type: text/plain\r\nX-Answer: 42\r\n", "HTTP/1.1 418 I'm a teapot",
         "text/plain"},
        {"no status: a page", false, 0, "", "HTTP/1.1 200 OK", "text/html"},
        {"no status, from another thread", true, 0, "", "HTTP/1.1 200 OK", "text/html"},
        {"no type: a page", false, 201, "X-Answer: 42\r\n", "HTTP/1.1 201 Created", "text/html"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        requests_.clear();
        RawClient client(server_.port());
        ASSERT_TRUE(client.isConnected());
        client.send(rawRequest("GET", "/app.php", keyed()));
        ASSERT_TRUE(waitForScriptRequest());
        std::shared_ptr<ResponseChannel> channel = requests_.front().reply;
        requests_.clear();
        auto respond = [channel, status = c.status, headers = c.headers] {
            channel->start(status, headers);
            channel->write("Hello, ");
            channel->write(QByteArrayLiteral("World\0!"));
            channel->finish();
        };
        if (c.otherThread)
            std::thread(respond).join();
        else
            respond();
        channel.reset();

        const HttpReply reply = client.reply();
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.statusLine, c.statusLine);
        EXPECT_EQ(reply.header("Content-Type"), c.type);
        EXPECT_EQ(reply.count("Content-Type"), 1);
        EXPECT_EQ(reply.header("Connection"), "close");
        EXPECT_EQ(reply.header("Host"), "127.0.0.1:" + QByteArray::number(server_.port()));
        EXPECT_FALSE(reply.header("Date").isEmpty());
        EXPECT_EQ(reply.header("X-Answer"), c.status ? "42" : "");
        EXPECT_EQ(reply.body, QByteArrayLiteral("Hello, World\0!"));
    }
}

TEST_F(PageServerTest, EndsTheResponseWhenTheLastCopyOfItsChannelGoes)
{
    RawClient client(server_.port());
    client.send(rawRequest("GET", "/app.php", keyed()));
    ASSERT_TRUE(waitForScriptRequest());
    requests_.front().reply->write("partial");
    requests_.clear();
    const HttpReply reply = client.reply();
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(reply.body, "partial");
}

TEST_F(PageServerTest, DropsAResponseWrittenAfterTheServerWent)
{
    // A run still writing when the server goes: the connection ends with the server,
    // and what the run writes after goes nowhere.
    std::shared_ptr<ResponseChannel> channel;
    std::unique_ptr<RawClient> client;
    {
        PageServer going;
        going.setSite(Site{root_.path(), "/name.php"});
        QObject::connect(&going, &PageServer::scriptRequested, &receiver_,
                         [&](const ScriptRequest &request) { channel = request.reply; });
        client = std::make_unique<RawClient>(going.port());
        client->send(rawRequest("GET", "/app.php", {{PageServer::KeyHeader, going.issuePass()}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return channel != nullptr; }, WaitMilliseconds));
        channel->start(200, "Content-Type: text/plain\r\n");
        channel->write("before");
    }
    channel->write("after the server");
    channel->finish();
    channel.reset();
    const HttpReply reply = client->reply();
    EXPECT_TRUE(reply.closed);
    EXPECT_FALSE(reply.body.contains("after the server"));
}

TEST_F(PageServerTest, ServesAPreparedResponseToEachRequestNamingIt)
{
    const QByteArray name = server_.prepareResponse("/app.php?from=viewer", 202,
                                                    "Content-Type: text/plain; charset=UTF-8\r\nX-Prepared: yes\r\n",
                                                    "the run's page");
    EXPECT_FALSE(name.isEmpty());
    EXPECT_NE(server_.prepareResponse("/app.php?from=viewer", 200, "", "another"), name);

    const auto request = [&] {
        return rawRequest("GET", "/app.php?from=viewer", keyed({{PageServer::PreparedHeader, name}}));
    };
    const HttpReply first = exchange(request());
    EXPECT_TRUE(first.closed);
    EXPECT_EQ(first.statusLine, "HTTP/1.1 202 Accepted");
    EXPECT_EQ(first.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(first.header("X-Prepared"), "yes");
    EXPECT_EQ(first.header("Content-Length"), "14");
    EXPECT_EQ(first.header("Connection"), "close");
    EXPECT_EQ(first.body, "the run's page");
    EXPECT_EQ(scriptRequests(), 0u);

    // Asked again (a load started again): the same page, still without a run.
    const HttpReply again = exchange(request());
    EXPECT_EQ(again.statusLine, "HTTP/1.1 202 Accepted");
    EXPECT_EQ(again.body, "the run's page");
    EXPECT_EQ(scriptRequests(), 0u);

    // Its name on another address (a redirect the browser follows with the first
    // request's headers): an ordinary request.
    RawClient client(server_.port());
    client.send(rawRequest("GET", "/app.php?after=redirect", keyed({{PageServer::PreparedHeader, name}})));
    ASSERT_TRUE(waitForScriptRequest());
    const ScriptRequest &ordinary = requests_.front();
    EXPECT_EQ(ordinary.target, "/app.php?after=redirect");
    EXPECT_TRUE(ordinary.header(PageServer::PreparedHeader).isEmpty());
    EXPECT_TRUE(ordinary.header(PageServer::KeyHeader).isEmpty());
    ordinary.reply->start(200, "Content-Type: text/plain\r\n");
    ordinary.reply->write("run again");
    ordinary.reply->finish();
    const HttpReply second = client.reply();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "run again");
    EXPECT_TRUE(second.header("X-Prepared").isEmpty());
}

TEST_F(PageServerTest, ServesAStreamAsItArrivesToReadersJoiningAtAnyPoint)
{
    QByteArray name;
    std::shared_ptr<ResponseChannel> channel = server_.prepareStream("/app.php?run=1", name);
    ASSERT_FALSE(name.isEmpty());
    const auto request = [&](const QByteArray &method) {
        return rawRequest(method, "/app.php?run=1", keyed({{PageServer::PreparedHeader, name}}));
    };
    // One asks before anything is written, one (HEAD) too; one joins mid-stream.
    RawClient early(server_.port());
    early.send(request("GET"));
    RawClient earlyHead(server_.port());
    earlyHead.send(request("HEAD"));
    // Both passes used: both requests have been taken as the stream's readers.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server_.passes().waiting() == 0; }, WaitMilliseconds));
    EXPECT_TRUE(early.received().isEmpty());
    EXPECT_TRUE(earlyHead.received().isEmpty());

    channel->start(200, "Content-Type: text/plain\r\nX-Stream: yes\r\n");
    channel->write("first ");
    const auto cameSoFar = [](RawClient &client) {
        return QTest::qWaitFor([&] { return client.received().endsWith("first "); }, WaitMilliseconds);
    };
    ASSERT_TRUE(cameSoFar(early)) << "written as it arrives";
    const HttpReply head = earlyHead.reply();
    EXPECT_TRUE(head.closed) << "a HEAD request's answer ends with the head";
    EXPECT_EQ(head.header("X-Stream"), "yes");
    EXPECT_TRUE(head.body.isEmpty());

    RawClient joining(server_.port());
    joining.send(request("GET"));
    ASSERT_TRUE(cameSoFar(joining)) << "what it holds so far at once";
    const HttpReply lateHead = exchange(request("HEAD"));
    EXPECT_EQ(lateHead.header("X-Stream"), "yes");
    EXPECT_TRUE(lateHead.body.isEmpty());

    channel->write("second");
    channel->finish();
    for (RawClient *client : {&early, &joining}) {
        const HttpReply reply = client->reply();
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(reply.header("Content-Type"), "text/plain");
        EXPECT_EQ(reply.body, "first second");
    }
    // Finished, it is served whole, as often as it is asked; never run.
    EXPECT_EQ(exchange(request("GET")).body, "first second");
    EXPECT_EQ(scriptRequests(), 0u);
}

TEST_F(PageServerTest, KeepsTheNewestPreparedResponsesOnly)
{
    // Streams and whole responses are one kind: the oldest of either goes first, a
    // reader still waiting on it is let go, and a request naming it is an ordinary one.
    QByteArray oldestName;
    std::shared_ptr<ResponseChannel> oldest = server_.prepareStream("/app.php", oldestName);
    oldest->start(200, "Content-Type: text/plain\r\n");
    oldest->write("so far");
    RawClient waiting(server_.port());
    waiting.send(rawRequest("GET", "/app.php", keyed({{PageServer::PreparedHeader, oldestName}})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.received().endsWith("so far"); }, WaitMilliseconds));
    QList<QByteArray> names{oldestName};
    for (int i = 1; i <= PageServer::KeptPrepared; ++i)
        names << server_.prepareResponse("/app.php", 200, "", "page " + QByteArray::number(i));
    oldest->write(" too late");
    const HttpReply evicted = waiting.reply();
    EXPECT_TRUE(evicted.closed);
    EXPECT_EQ(evicted.body, "so far");
    oldest.reset();

    const auto ask = [&](const QByteArray &target, const QByteArray &prepared) {
        return rawRequest("GET", target, keyed({{PageServer::PreparedHeader, prepared}}));
    };
    EXPECT_EQ(exchange(ask("/app.php", names[1])).body, "page 1");
    EXPECT_EQ(exchange(ask("/app.php", names.last())).body, "page " + QByteArray::number(PageServer::KeptPrepared));
    EXPECT_EQ(scriptRequests(), 0u);
    for (const QByteArray &ordinary : {names.first(), QByteArray("no-such-page")}) {
        SCOPED_TRACE(ordinary.constData());
        requests_.clear();
        RawClient client(server_.port());
        client.send(ask("/app.php", ordinary));
        ASSERT_TRUE(waitForScriptRequest()) << "run as any request is";
        requests_.front().reply->write("run");
        requests_.clear();
        EXPECT_EQ(client.reply().body, "run");
    }
}

TEST_F(PageServerTest, KeepsAQueryTooLongForAnAddressAndHandsItsAddressOverWithIt)
{
    const QByteArray shortQuery = "a=1&b=" + QByteArray(PageServer::LongestQueryInAddress - 6, 'x');
    EXPECT_EQ(server_.queryInAddress(shortQuery), shortQuery) << "as long as an address may carry";
    const auto longQuery = [](int i) { return "n=" + QByteArray::number(i) + '&' + QByteArray(70000, 'v'); };
    const QByteArray inAddress = server_.queryInAddress(longQuery(0));
    EXPECT_TRUE(inAddress.startsWith(QByteArray(PageServer::KeptQueryName) + '=')) << inAddress.constData();
    EXPECT_LT(inAddress.size(), 64);
    EXPECT_EQ(server_.queryInAddress(longQuery(0)), inAddress) << "the same query keeps its name";
    EXPECT_NE(server_.queryInAddress(longQuery(1)), inAddress);

    // A request of that address (a reload, a form posting to the page) asks the whole query.
    RawClient client(server_.port());
    ASSERT_TRUE(client.isConnected());
    client.send(rawRequest("POST", "/app.php?" + inAddress, keyed(), "field=1"));
    ASSERT_TRUE(waitForScriptRequest());
    EXPECT_EQ(requests_.back().query, longQuery(0));
    EXPECT_EQ(requests_.back().target, "/app.php?" + longQuery(0));
    EXPECT_EQ(requests_.back().body, "field=1");
    requests_.back().reply->finish();

    // Only the newest are kept: the oldest name is then an ordinary query.
    for (int i = 2; i <= PageServer::KeptQueries; ++i)
        server_.queryInAddress(longQuery(i));
    QByteArray kept;
    EXPECT_FALSE(server_.keptQuery(inAddress, kept));
    EXPECT_TRUE(server_.keptQuery(server_.queryInAddress(longQuery(PageServer::KeptQueries)), kept));
    EXPECT_EQ(kept, longQuery(PageServer::KeptQueries));
    EXPECT_FALSE(server_.keptQuery("n=1", kept));
    RawClient late(server_.port());
    ASSERT_TRUE(late.isConnected());
    late.send(rawRequest("GET", "/app.php?" + inAddress, keyed()));
    ASSERT_TRUE(waitForScriptRequest(2));
    EXPECT_EQ(requests_.back().query, inAddress);
    requests_.back().reply->finish();
}

TEST_F(PageServerTest, AnswersHeadWithoutABody)
{
    // A static file and a 404 keep their length; a prepared page and a script's
    // response keep their headers.
    const HttpReply file = exchange(rawRequest("HEAD", "/style.css", keyed()));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.header("Content-Type"), "text/css; charset=UTF-8");
    EXPECT_EQ(file.header("Content-Length"), "21");
    EXPECT_TRUE(file.body.isEmpty());

    const HttpReply missing = exchange(rawRequest("HEAD", "/missing.txt", keyed()));
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.body.isEmpty());

    const QByteArray name = server_.prepareResponse("/app.php", 200, "X-Prepared: yes\r\n", "the run's page");
    const HttpReply prepared = exchange(rawRequest("HEAD", "/app.php", keyed({{PageServer::PreparedHeader, name}})));
    EXPECT_EQ(prepared.status, 200);
    EXPECT_EQ(prepared.header("X-Prepared"), "yes");
    EXPECT_EQ(prepared.header("Content-Length"), "14");
    EXPECT_TRUE(prepared.body.isEmpty());

    const HttpReply refused = exchange(rawRequest("HEAD", "/style.css", {}));
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.body.isEmpty());

    RawClient client(server_.port());
    client.send(rawRequest("HEAD", "/app.php", keyed()));
    ASSERT_TRUE(waitForScriptRequest());
    EXPECT_EQ(requests_.front().method, "HEAD");
    requests_.front().reply->start(200, "Content-Type: text/plain\r\nX-Answer: 42\r\n");
    requests_.front().reply->write("a body no one asked for");
    requests_.front().reply->finish();
    const HttpReply script = client.reply();
    EXPECT_TRUE(script.closed);
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.header("X-Answer"), "42");
    EXPECT_TRUE(script.body.isEmpty());
}

TEST_F(PageServerTest, MarksAResponseGoneOnceItsClientHasGone)
{
    // A run then stops at its next output instead of writing to no one.
    const struct {
        const char *what;
        bool headFirst;
        QByteArray writtenAfter;
    } cases[] = {
        {"before the response began", false, ""},
        {"while the response is written", true, ""},
        {"written to after it went", true, QByteArray(4 * 1024 * 1024, 'x')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        requests_.clear();
        auto client = std::make_unique<RawClient>(server_.port());
        client->send(rawRequest("GET", "/app.php", keyed()));
        ASSERT_TRUE(waitForScriptRequest());
        const std::shared_ptr<ResponseChannel> reply = requests_.front().reply;
        if (c.headFirst) {
            reply->start(200, "Content-Type: text/plain\r\n");
            reply->write("some");
        }
        EXPECT_FALSE(reply->isGone());
        client.reset();
        reply->write(c.writtenAfter);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isGone(); }, WaitMilliseconds));
        reply->finish();
    }
}
