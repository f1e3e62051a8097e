// What the page server takes of connections from anyone on the machine: nothing past the
// header block until the key is seen (the memory stays where it was, whatever is sent),
// a header block bounded in size and time, a bounded number of connections waiting for
// theirs; and a large file sent as the client reads it, without holding up others.
#include "ServerTestClient.h"
#include "server/PageServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace zelto;
using namespace zelto::servertest;

namespace {

constexpr qint64 MiB = 1024 * 1024;
// What the test process's memory may move by while strangers send hundreds of MB.
constexpr qint64 MemoryMarginKilobytes = 20 * 1024;

// Server and clients run on the test's own thread, so a test has to run the event loop (through
// qWaitFor, qWait or a client's wait) for the server to make progress. The members are destroyed
// in reverse order: the kept requests with their reply channels go first, then the receiver, the
// server and last its folder.
class PageServerLimitsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        write("app.php", "<?php echo 'hello';");
        write("small.txt", "twenty-six bytes of text.\n");
    }

    // Not part of SetUp, because the limits go to the server's constructor and some tests change
    // them first. A test calls it before host(), keyed() or exchange(), which all dereference
    // server_.
    void start(const ServerLimits &limits = ServerLimits())
    {
        server_ = std::make_unique<PageServer>(0, limits);
        ASSERT_TRUE(server_->isListening());
        server_->setSite(Site{root_.path(), "/name.php"});
        // The stored copy of the request keeps its reply channel alive, so the connection waits
        // for its answer until the test finishes it or clears requests_.
        QObject::connect(server_.get(), &PageServer::scriptRequested, &receiver_,
                         [this](const ScriptRequest &request) { requests_.push_back(request); });
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(QDir(root_.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(server_->port()); }
    // Each call issues a new pass, as a pass is good for one request. Build one set of headers for
    // each request to be let in; `more` comes after the host and the key.
    Headers keyed(const Headers &more = {}) const
    {
        return Headers{{"Host", host()}, {PageServer::KeyHeader, server_->issuePass()}} + more;
    }
    // For requests the server answers by itself. One that goes to a script needs a RawClient of
    // its own, since the test has to write the answer before waiting for it.
    HttpReply exchange(const QByteArray &request)
    {
        RawClient client(server_->port());
        EXPECT_TRUE(client.isConnected());
        client.send(request);
        return client.reply();
    }
    // The count covers what requests_ holds now, so a test that loops over cases clears it first
    // or asks for a higher count.
    bool waitForScriptRequest(size_t count = 1)
    {
        return QTest::qWaitFor([&] { return requests_.size() >= count; }, WaitMilliseconds);
    }

    QTemporaryDir root_;
    std::unique_ptr<PageServer> server_;
    QObject receiver_;
    std::vector<ScriptRequest> requests_;
};

// Pieces of `size` bytes each, `total` in all, as `piece` makes them.
std::function<QByteArray()> pieces(qint64 total, const std::function<QByteArray()> &piece)
{
    // A std::function can be copied, and the copies have to count down the same total, so the
    // counter is shared rather than held by value.
    auto left = std::make_shared<qint64>(total);
    return [left, piece] {
        // An empty piece marks the end. The last piece is not cut to fit, so slightly more than
        // `total` may come: chunks of 65545 bytes with their framing reach 250 MiB at the 4000th
        // piece, 36000 bytes over.
        if (*left <= 0)
            return QByteArray();
        const QByteArray bytes = piece();
        *left -= bytes.size();
        return bytes;
    };
}

} // namespace

// Eight connections offer 250 MiB each, 2000 MiB in all, against a margin of 20 MiB. Keeping even
// a tenth of one connection's bytes would show.
TEST_F(PageServerLimitsTest, KeepsNothingOfWhatStrangersSend)
{
    start();
    // The memory the server holds once it has answered a request.
    EXPECT_EQ(exchange(rawRequest("GET", "/small.txt", keyed())).status, 200);
    const qint64 before = residentKilobytes();

    constexpr qint64 Offered = 250 * MiB;
    const QByteArray block(64 * 1024, 'a');
    // Changing the first character gives a key of the right length and form, so the refusal has to
    // come from its value.
    QByteArray wrongKey = server_->issuePass();
    wrongKey[0] = wrongKey[0] == 'a' ? 'b' : 'a';
    const struct {
        const char *what;
        QByteArray start;
        std::function<QByteArray()> piece;
        int status;
    } cases[] = {
        {"a body of its length",
         "POST /app.php HTTP/1.1\r\nHost: " + host() + "\r\nContent-Length: " + QByteArray::number(Offered) +
             "\r\n\r\n",
         [block] { return block; }, 403},
        {"a body with a wrong key",
         "POST /app.php HTTP/1.1\r\nHost: " + host() + "\r\n" + PageServer::KeyHeader + ": " + wrongKey +
             "\r\nContent-Length: " + QByteArray::number(Offered) + "\r\n\r\n",
         [block] { return block; }, 403},
        {"a chunked body", "POST /app.php HTTP/1.1\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n",
         [block] { return QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n"; }, 403},
        {"a header value without end",
         "GET /small.txt HTTP/1.1\r\nHost: " + host() + "\r\nX-Endless: ", [block] { return block; }, 431},
    };
    // Two of each at once, each as fast as the server takes it.
    std::vector<FloodResult> results(std::size(cases) * 2);
    std::atomic<int> done{0};
    std::vector<std::thread> floods;
    for (size_t i = 0; i < results.size(); ++i) {
        const auto &c = cases[i % std::size(cases)];
        // The port is read here, on the test's thread, so the flooding threads never touch the
        // server object. The index is copied because the loop goes on changing it.
        floods.emplace_back([&, i, port = server_->port()] {
            results[i] = flood(port, c.start, pieces(Offered, c.piece));
            // Counted after the result is stored, so a count of eight means that every result is
            // in place.
            ++done;
        });
    }
    qint64 highest = before;
    // The server answers on this thread, so the wait has to run its event loop; joining the
    // threads first would stop the server they are sending to. Each poll also samples the memory,
    // to catch a peak that is gone by the end.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            highest = std::max(highest, residentKilobytes());
            return done == static_cast<int>(results.size());
        },
        60000));
    // Reached even when the wait above failed, as that is an EXPECT: destroying a std::thread that
    // was not joined ends the whole program.
    for (std::thread &t : floods)
        t.join();

    for (size_t i = 0; i < results.size(); ++i) {
        const auto &c = cases[i % std::size(cases)];
        SCOPED_TRACE(c.what);
        const FloodResult &result = results[i];
        ASSERT_TRUE(result.connected);
        // The server took all that was offered, or closed on it.
        EXPECT_TRUE(result.closedOnIt || result.sent >= Offered) << result.sent << " bytes sent";
        EXPECT_EQ(parseReply(result.received).status, c.status) << result.received.left(200).constData();
    }
    EXPECT_LT(highest - before, MemoryMarginKilobytes) << "before " << before << " kB, at most " << highest << " kB";
    EXPECT_LT(residentKilobytes() - before, MemoryMarginKilobytes);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(PageServerLimitsTest, ReadsTheWholeBodyOfAKeyedRequest)
{
    start();
    // The letters repeat every 23 bytes, which divides neither the chunk size nor a power of two,
    // so a piece that is lost, doubled or out of place changes the comparison.
    QByteArray body(8 * MiB, '\0');
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 23);
    QByteArray chunked;
    // 8388608 bytes make 83 chunks of 100000 (186a0 in hex) and a last one of 88608. The extension
    // after each size must not end up in the body.
    for (qsizetype at = 0; at < body.size(); at += 100000) {
        const QByteArray chunk = body.mid(at, 100000);
        chunked += QByteArray::number(chunk.size(), 16) + ";ext=1\r\n" + chunk + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const QByteArray length = QByteArray::number(body.size());
    const struct {
        const char *what;
        Headers headers;
        QByteArray sentBody;
        bool waitsToBeTold; // sends its body after the server's 100 Continue
    } cases[] = {
        {"its length", keyed({{"Content-Length", length}}), body, false},
        {"chunked", keyed({{"Transfer-Encoding", "chunked"}}), chunked, false},
        {"told to go on", keyed({{"Content-Length", length}, {"Expect", "100-continue"}}), body, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        requests_.clear();
        RawClient client(server_->port());
        ASSERT_TRUE(client.isConnected());
        client.send(rawRequest("POST", "/app.php", c.headers));
        const QByteArray goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        if (c.waitsToBeTold) {
            EXPECT_EQ(client.receiveAtLeast(goOn.size()), goOn);
        }
        client.send(c.sentBody);
        ASSERT_TRUE(waitForScriptRequest());
        const ScriptRequest &request = requests_.front();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body.size(), body.size());
        // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 8 MiB.
        EXPECT_TRUE(request.body == body);
        request.reply->start(200, "Content-Type: text/plain\r\n");
        request.reply->write("taken");
        request.reply->finish();
        EXPECT_TRUE(client.reply().closed);
        // The answer, after the server's word to go on for the client that waited for it.
        const HttpReply reply = parseReply(client.received().mid(c.waitsToBeTold ? goOn.size() : 0));
        EXPECT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.body.endsWith("taken")) << reply.body.constData();
    }
}

TEST_F(PageServerLimitsTest, RefusesAHeaderBlockPastItsLimitOrNotHttp)
{
    start();
    // 70 KiB here and 60 KiB in the last case enclose the limit from both sides.
    const QByteArray past(70 * 1024, 'v');
    // No single line is long, but the values alone add up to 80000 bytes: the limit is on the
    // block as a whole.
    Headers many = keyed();
    for (int i = 0; i < 1000; ++i)
        many.append({"X-Many-" + QByteArray::number(i), QByteArray(80, 'm')});
    // The requests carry good keys except for the one that is not HTTP, so a key does not lift the
    // limit. The broken chunk fails after the key was accepted, while the body is read, and still
    // reaches no script.
    const struct {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"a long header", rawRequest("GET", "/small.txt", keyed({{"X-Long", past}})), 431},
        {"many headers", rawRequest("GET", "/small.txt", many), 431},
        {"a long request line", rawRequest("GET", "/small.txt?q=" + past, keyed()), 431},
        {"not HTTP", "hello there\r\n\r\n", 400},
        {"a broken chunk", rawRequest("POST", "/app.php", keyed({{"Transfer-Encoding", "chunked"}})) + "zz\r\n", 400},
        {"just under the limit", rawRequest("GET", "/small.txt", keyed({{"X-Long", QByteArray(60 * 1024, 'v')}})), 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = exchange(c.request);
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.status, c.status) << reply.statusLine.constData();
    }
    EXPECT_TRUE(requests_.empty());
}

TEST_F(PageServerLimitsTest, ClosesAConnectionWhoseHeaderBlockDoesNotComeInTime)
{
    ServerLimits limits;
    limits.headerTimeout = std::chrono::milliseconds(300);
    start(limits);
    // The first client sends nothing at all, the second stops inside a header line. Both get an
    // answer before the close.
    for (const QByteArray &sent : {QByteArray(), "GET /small.txt HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: "}) {
        SCOPED_TRACE(sent.constData());
        RawClient client(server_->port());
        ASSERT_TRUE(client.isConnected());
        client.send(sent);
        const HttpReply reply = client.reply();
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.status, 408);
    }

    // The time is the header block's: a keyed request's body may come later.
    RawClient client(server_->port());
    client.send(rawRequest("POST", "/app.php", keyed({{"Content-Length", "4"}})));
    // Three times the header limit, spent in the event loop so that a timer left running would
    // fire and close the connection.
    QTest::qWait(3 * 300);
    EXPECT_TRUE(client.isOpen());
    client.send("late");
    ASSERT_TRUE(waitForScriptRequest());
    EXPECT_EQ(requests_.front().body, "late");
    requests_.front().reply->finish();
    EXPECT_TRUE(client.reply().closed);
}

TEST_F(PageServerLimitsTest, BoundsTheConnectionsWaitingForTheirHeaderBlock)
{
    ServerLimits limits;
    limits.pendingConnections = 8;
    start(limits);
    // A request let in and being answered is never closed to make room.
    RawClient admitted(server_->port());
    admitted.send(rawRequest("GET", "/app.php", keyed()));
    // Waiting for the handover makes sure this connection no longer counts as pending when the
    // others arrive.
    ASSERT_TRUE(waitForScriptRequest());

    std::vector<std::unique_ptr<RawClient>> waiting;
    // Twelve connections for eight places: numbers 0 to 3 have to go, 4 to 11 stay.
    for (int i = 0; i < limits.pendingConnections + 4; ++i) {
        waiting.push_back(std::make_unique<RawClient>(server_->port()));
        ASSERT_TRUE(waiting.back()->isConnected());
        waiting.back()->send("GET /small.txt HTTP/1.1\r\n");
    }
    // The oldest go first, the newest stay.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::none_of(waiting.begin(), waiting.begin() + 4, [](auto &c) { return c->isOpen(); }); },
        WaitMilliseconds));
    // Gives the server time to close one too many, which a check made at once would miss.
    QTest::qWait(100);
    for (size_t i = 4; i < waiting.size(); ++i)
        EXPECT_TRUE(waiting[i]->isOpen()) << "connection " << i;

    // Keyed requests keep being answered while more connections wait, far past the bound.
    for (int round = 0; round < 5; ++round) {
        // Sixteen more each round, twice the bound, so the waiting connections are replaced
        // completely before the keyed request comes. With the first twelve that makes 92 by the
        // end.
        for (int i = 0; i < 2 * limits.pendingConnections; ++i) {
            waiting.push_back(std::make_unique<RawClient>(server_->port()));
            waiting.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
        }
        const HttpReply reply = exchange(rawRequest("GET", "/small.txt", keyed()));
        EXPECT_EQ(reply.status, 200) << "round " << round;
        EXPECT_EQ(reply.body, "twenty-six bytes of text.\n");
    }
    const auto open = std::count_if(waiting.begin(), waiting.end(), [](auto &c) { return c->isOpen(); });
    EXPECT_LE(open, limits.pendingConnections);

    // This was the first connection of all, so closing by age alone would have ended it long ago.
    ASSERT_TRUE(admitted.isOpen());
    requests_.front().reply->write("still here");
    requests_.front().reply->finish();
    const HttpReply reply = admitted.reply();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "still here");
}

TEST_F(PageServerLimitsTest, StreamsALargeFileWhileASmallOneIsAnswered)
{
    start();
    constexpr qint64 BigSize = 1536 * MiB;
    {
        // Sparse: no disk taken, and every byte reads as 0.
        QFile big(QDir(root_.path()).filePath(QStringLiteral("big.bin")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(BigSize));
    }
    const HttpReply head = exchange(rawRequest("HEAD", "/big.bin", keyed()));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), QByteArray::number(BigSize));
    EXPECT_EQ(head.header("Content-Type"), "application/octet-stream");
    EXPECT_TRUE(head.body.isEmpty());

    const qint64 before = residentKilobytes();
    // A client that takes little of it and then waits.
    RawClient slow(server_->port());
    // Once the client's buffer is full it stops taking bytes, and the server is left with a file
    // it cannot send on.
    slow.setReadBufferSize(64 * 1024);
    slow.send(rawRequest("GET", "/big.bin", keyed()));
    const HttpReply firstPart = parseReply(slow.receiveAtLeast(1024));
    EXPECT_EQ(firstPart.status, 200);
    EXPECT_EQ(firstPart.header("Content-Length"), QByteArray::number(BigSize));

    const HttpReply small = exchange(rawRequest("GET", "/small.txt", keyed()));
    EXPECT_EQ(small.status, 200);
    EXPECT_EQ(small.body, "twenty-six bytes of text.\n");
    EXPECT_TRUE(slow.isOpen()) << "the large file is still on its way";
    EXPECT_LT(slow.received().size(), BigSize);
    // The file is 1.5 GiB and the margin 20 MiB, so reading it ahead of the client would fail
    // here.
    EXPECT_LT(residentKilobytes() - before, MemoryMarginKilobytes);

    // It goes on as the client reads.
    slow.setReadBufferSize(0);
    // Measured for content only: the client itself now holds 32 MiB, more than the memory margin
    // allows. The count includes the response head, for which the next check leaves 1024 bytes.
    const HttpReply more = parseReply(slow.receiveAtLeast(32 * MiB));
    EXPECT_GE(more.body.size(), 32 * MiB - 1024);
    EXPECT_EQ(more.body.count('\0'), more.body.size());
}
