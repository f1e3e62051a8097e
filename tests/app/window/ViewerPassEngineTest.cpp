// What the viewer's proof of itself can reach, tried in the real viewer over the real
// engine as an attacker on the same machine would: a page of ours that redirects every
// kind of request to another server leaves that server nothing it could use here; a
// document without an origin of its own (a sandboxed frame, a data: frame) is a
// stranger; redirects within the server's own origin still work as in a browser.
#include "app/support/EngineWindow.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace zelto;

namespace {

// A web server of the test's own on the loopback, standing for any other server a
// redirect can lead to: it answers everything (CORS preflights included) and records
// what each request carried.
class RecordingServer : public QTcpServer {
public:
    struct Seen {
        QByteArray method;
        QByteArray target;
        QByteArray caseName; // the query's "case"
        bool hadKey = false;
        QByteArray key;
    };

    explicit RecordingServer(QByteArray pages = {}) : pages_(std::move(pages))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                take(socket);
        });
        listen(QHostAddress::LocalHost);
        // localhost may be tried over IPv6 first: answer there too, on the same port.
        ipv6_.listen(QHostAddress::LocalHostIPv6, serverPort());
        connect(&ipv6_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = ipv6_.nextPendingConnection())
                take(socket);
        });
    }

    QByteArray origin(const char *host = "127.0.0.1") const
    {
        return QByteArray("http://") + host + ':' + QByteArray::number(serverPort());
    }
    const std::vector<Seen> &seen() const { return seen_; }
    bool sawCase(const QByteArray &name) const
    {
        for (const Seen &s : seen_) {
            if (s.caseName == name && s.method != "OPTIONS")
                return true;
        }
        return false;
    }

private:
    void take(QTcpSocket *socket)
    {
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, socket, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            answer(socket, buffer->left(end));
            buffer->clear();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Seen seen{requestLine.value(0), requestLine.value(1), {}, false, {}};
        seen.caseName = QUrlQuery(QUrl::fromEncoded(seen.target).query()).queryItemValue("case").toUtf8();
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(PageServer::KeyHeader, Qt::CaseInsensitive) == 0) {
                seen.hadKey = true;
                seen.key = line.mid(colon + 1).trimmed();
            }
        }
        seen_.push_back(seen);
        const bool page = seen.target.startsWith("/page");
        const QByteArray body = seen.method == "OPTIONS" ? QByteArray() : page ? pages_ : QByteArray("landed");
        socket->write(QByteArray(seen.method == "OPTIONS" ? "HTTP/1.1 204 No Content\r\n" : "HTTP/1.1 200 OK\r\n") +
                      "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: *\r\n"
                      "Access-Control-Allow-Methods: GET, POST, PUT\r\nContent-Type: text/html\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QByteArray pages_;
    QTcpServer ipv6_;
    std::vector<Seen> seen_;
};

// A site of the test's own as the viewer's document root: a script that redirects as
// asked, one that says how it was asked, one that leaves a mark of each run.
struct RedirectSite {
    QTemporaryDir dir;
    RedirectSite()
    {
        write("redirect.php", "<?php header('Location: ' . $_GET['to'], true, (int) $_GET['status']); echo 'moved';");
        write("echo.php", "<?php echo $_SERVER['REQUEST_METHOD'], ' ', file_get_contents('php://input');");
        write("side.php", "<?php file_put_contents(__DIR__ . '/ran.txt', $_GET['by'] . \"\\n\", FILE_APPEND);");
        write("index.php", "<?php echo 'site';");
    }
    void write(const QString &name, const QByteArray &text) const
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray marks() const
    {
        QFile file(dir.filePath(QStringLiteral("ran.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The site as the viewer's document root, its index open in the window.
struct SiteWindow {
    RedirectSite site;
    EngineWindow w;
    SiteWindow() { w.form.openFile(site.dir.filePath(QStringLiteral("index.php"))); }
};

// The address of the site's script that redirects to `to` with `status`.
QByteArray redirectAddress(int status, const QByteArray &to)
{
    return "/redirect.php?status=" + QByteArray::number(status) +
           "&to=" + QUrl::toPercentEncoding(QString::fromUtf8(to));
}

// The kinds of request a page makes, each written as a piece of its page: it sends a
// request of `address` for the case named `name`.
struct RequestKind {
    const char *name;
    QByteArray (*piece)(const QByteArray &name, const QByteArray &address);
};

const RequestKind requestKinds[] = {
    {"navigation", [](const QByteArray &,
                      const QByteArray &address) { return "<script>location.href = '" + address + "';</script>"; }},
    {"iframe", [](const QByteArray &, const QByteArray &address) { return "<iframe src='" + address + "'></iframe>"; }},
    {"img", [](const QByteArray &, const QByteArray &address) { return "<img src='" + address + "'>"; }},
    {"fetch", [](const QByteArray &,
                 const QByteArray &address) { return "<script>fetch('" + address + "').catch(() => {});</script>"; }},
    {"form POST",
     [](const QByteArray &name, const QByteArray &address) {
         return "<iframe name='f-" + name + "'></iframe><form id='" + name + "' method=post target='f-" + name +
                "' action='" + address + "'><input name=a value=1></form><script>document.getElementById('" + name +
                "').submit();</script>";
     }},
};

const int redirectStatuses[] = {301, 302, 303, 307, 308};

// Sends a request to the viewer's server with `key` in the key header, as a stranger
// that got hold of it would; gives the response's status line.
QByteArray askWith(quint16 port, const QByteArray &key, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return "no connection";
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
                 PageServer::KeyHeader + ": " + key + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(10000))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply.left(reply.indexOf("\r\n"));
}

} // namespace

TEST(ViewerPass, NoRedirectOfOursLeavesAnotherServerAKeyThatWorksHere)
{
    RecordingServer other;
    ASSERT_TRUE(other.isListening());
    SiteWindow shown;
    RedirectSite &site = shown.site;
    EngineWindow &w = shown.w;
    ASSERT_TRUE(waitForLoad(w.viewer()));

    std::set<QByteArray> cases;
    for (const RequestKind &kind : requestKinds) {
        SCOPED_TRACE(kind.name);
        QByteArray pieces;
        std::vector<QByteArray> kindCases;
        // Straight to another port of 127.0.0.1, to localhost, and there through a
        // redirect to an address of our own first.
        for (const char *to : {"127.0.0.1", "localhost", "via-own"}) {
            for (const int status : redirectStatuses) {
                const QByteArray name = QByteArray(kind.name).replace(' ', '-') + '-' + to + '-' +
                                        QByteArray::number(status);
                const bool viaOwn = QByteArray(to) == "via-own";
                const QByteArray landing = other.origin(viaOwn ? "127.0.0.1" : to) + "/landing?case=" + name;
                const QByteArray address = viaOwn ? redirectAddress(status, redirectAddress(status, landing))
                                                  : redirectAddress(status, landing);
                kindCases.push_back(name);
                cases.insert(name);
                if (kind.piece == requestKinds[0].piece) {
                    // One navigation of the page at a time: each leaves the page.
                    site.write("start.html", kind.piece(name, address));
                    ASSERT_TRUE(w.go(w.own("/start.html"))) << name.constData();
                    ASSERT_TRUE(QTest::qWaitFor([&] { return other.sawCase(name); }, 20000)) << name.constData();
                } else {
                    pieces += kind.piece(name, address);
                }
            }
        }
        if (!pieces.isEmpty()) {
            site.write("kind.html", "<!doctype html><body>" + pieces + "</body>");
            ASSERT_TRUE(w.go(w.own("/kind.html")));
            for (const QByteArray &name : kindCases)
                EXPECT_TRUE(QTest::qWaitFor([&] { return other.sawCase(name); }, 20000)) << name.constData();
        }
    }

    // Every step reached the other server; whatever it was given, it cannot use here:
    // no script runs with it, nothing is read with it.
    std::map<QByteArray, int> keysOfCase;
    for (const RecordingServer::Seen &seen : other.seen()) {
        SCOPED_TRACE((seen.method + " " + seen.target).toStdString());
        if (!seen.hadKey)
            continue;
        ++keysOfCase[seen.caseName];
        EXPECT_EQ(askWith(w.viewer()->server()->port(), seen.key, "/side.php?by=stranger"), "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(askWith(w.viewer()->server()->port(), seen.key, "/redirect.php"), "HTTP/1.1 403 Forbidden");
    }
    EXPECT_TRUE(site.marks().isEmpty()) << site.marks().constData();
    // The browser keeps the header on such a step: had it stopped doing so, this test
    // would prove nothing of what it carries.
    EXPECT_FALSE(keysOfCase.empty());
    for (const QByteArray &name : cases)
        EXPECT_TRUE(other.sawCase(name)) << name.constData();
}

TEST(ViewerPass, RedirectsWithinTheServersOwnOriginStillWork)
{
    SiteWindow shown;
    RedirectSite &site = shown.site;
    EngineWindow &w = shown.w;
    ASSERT_TRUE(waitForLoad(w.viewer()));
    const QByteArray own = w.viewer()->server()->origin().toEncoded();
    for (const QByteArray &to : {QByteArray("/echo.php"), own + "/echo.php", QByteArray("echo.php")}) {
        for (const int status : redirectStatuses) {
            SCOPED_TRACE((to + " " + QByteArray::number(status)).toStdString());
            const QByteArray address = redirectAddress(status, to);
            // A POST keeps its method and body through 307 and 308, as in a browser.
            site.write("form.html", "<form id=f method=post action='" + address + "'><input name=a value=1></form>");
            ASSERT_TRUE(w.go(w.own("/form.html")));
            const bool keepsPost = status == 307 || status == 308;
            EXPECT_EQ(w.after("document.getElementById('f').submit()").toStdString(), keepsPost ? "POST a=1" : "GET");
            // A fetch() follows it too.
            EXPECT_EQ(w.waitFor("window.got || (fetch('" + QString::fromUtf8(address) +
                                    "').then(r => r.text()).then(t => window.got = t), 'waiting')",
                                "GET ")
                          .toString()
                          .toStdString(),
                      "GET ");
        }
    }
}

TEST(ViewerPass, DocumentsWithoutAnOriginOfTheirOwnAreStrangers)
{
    SiteWindow shown;
    RedirectSite &site = shown.site;
    EngineWindow &w = shown.w;
    ASSERT_TRUE(waitForLoad(w.viewer()));
    const QByteArray own = w.viewer()->server()->origin().toEncoded();
    RecordingServer reports;
    // Each frame asks the viewer's server for side.php, then tells the recording server
    // that the answer came (whatever it was).
    const auto ask = [&](const QByteArray &by) {
        return "<script>var i = new Image(); i.onload = i.onerror = function () { new Image().src = '" +
               reports.origin() + "/done?case=" + by + "'; }; i.src = '" + own + "/side.php?by=" + by + "';</script>";
    };
    const auto frames = [&](const QByteArray &prefix) {
        return "<iframe sandbox='allow-scripts' srcdoc=\"" + ask(prefix + "-sandboxed").replace('"', "&quot;") +
               "\"></iframe><iframe src=\"data:text/html," +
               QUrl::toPercentEncoding(QString::fromUtf8(ask(prefix + "-data"))) + "\"></iframe>";
    };
    RecordingServer foreign(frames("foreign"));
    // A frame of the page's own origin, beside them, does run it: what the others did not
    // would have been seen.
    site.write("frames.html", "<!doctype html><body>" + frames("own") + "<iframe srcdoc=\"" +
                                  ask("own-plain").replace('"', "&quot;") + "\"></iframe></body>");
    // In a page of another origin, and in a page of the server's own.
    ASSERT_TRUE(w.go(QUrl::fromEncoded(foreign.origin() + "/page")));
    ASSERT_TRUE(w.go(w.own("/frames.html")));
    for (const char *by : {"foreign-sandboxed", "foreign-data", "own-sandboxed", "own-data", "own-plain"})
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports.sawCase(by); }, 20000)) << by;
    // The requests run one at a time in the order they came: the viewer's own, asked
    // last, runs after any of theirs.
    ASSERT_TRUE(w.go(w.own("/side.php?by=viewer")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return site.marks().contains("viewer"); }, 20000));
    EXPECT_EQ(site.marks().toStdString(), "own-plain\nviewer\n");
}
