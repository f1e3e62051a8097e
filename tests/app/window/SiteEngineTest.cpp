// A small PHP application (tests/app/site) in the real viewer over the real engine, as a
// user opens it: its stylesheet, picture, fetch() of JSON, login with a session and a
// redirect to the full own address, a route read from PATH_INFO, a download, an include
// beside the file; the same page texts as under PHP's own development server. And what
// the server refuses: requests without the viewer's key, pages of other origins, paths
// written to climb above the document root; symbolic links out of it followed as PHP's
// server follows them.
#include "app/support/EngineWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace zelto;

namespace {

// A copy of the fixture application in a folder of its own.
struct SiteCopy {
    QTemporaryDir dir;
    SiteCopy()
    {
        QDirIterator files(QStringLiteral(FIXTURE_SITE_DIR), QDir::Files);
        while (files.hasNext()) {
            const QString from = files.next();
            QFile::copy(from, dir.filePath(QFileInfo(from).fileName()));
        }
    }
    QString file(const QString &name) const { return dir.filePath(name); }
};

// PHP's own development server on a free loopback port, serving `root`.
class PhpDevelopmentServer {
public:
    explicit PhpDevelopmentServer(const QString &root)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port_ = probe.serverPort();
        probe.close();
        process_.setProgram(QStandardPaths::findExecutable(QStringLiteral("php")));
        process_.setArguments(
            {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(port_), QStringLiteral("-t"), root});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port_);
            if (socket.waitForConnected(100))
                return;
            QTest::qWait(50);
        }
    }
    ~PhpDevelopmentServer()
    {
        process_.kill();
        process_.waitForFinished();
    }
    QUrl address(const QString &pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery));
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// The window, with the text of a page as the user reads it (without the blank around it).
struct Window : EngineWindow {
    QString text() { return EngineWindow::text().trimmed(); }
    QString after(const QString &script) { return EngineWindow::after(script).trimmed(); }
};

} // namespace

TEST(Site, TheApplicationWorksInTheViewerAsInABrowser)
{
    SiteCopy site;
    Window w;
    w.form.openFile(site.file("index.php"));
    ASSERT_TRUE(waitForLoad(w.viewer()));
    EXPECT_EQ(w.viewer()->url().path().toStdString(), "/index.php");
    EXPECT_EQ(w.waitFor("document.getElementById('who').textContent", "Not logged in").toString().toStdString(),
              "Not logged in");
    // The stylesheet beside the page applies; the picture has its natural size.
    EXPECT_EQ(
        w.waitFor("getComputedStyle(document.getElementById('title')).color", "rgb(1, 2, 3)").toString().toStdString(),
        "rgb(1, 2, 3)");
    EXPECT_EQ(w.waitFor("(p => p.complete ? p.naturalWidth + 'x' + p.naturalHeight : 'loading')"
                        "(document.getElementById('pic'))",
                        "37x23")
                  .toString()
                  .toStdString(),
              "37x23");
    // fetch() of JSON answered from php://input.
    evaluate(w.viewer(), "ask(), true");
    EXPECT_EQ(w.waitFor("document.getElementById('answer').textContent", "sum 42").toString().toStdString(), "sum 42");

    // A link to another file of the application.
    EXPECT_EQ(w.after("document.getElementById('other').click()").toStdString(), "Other page, x=1, no session");

    // The login starts a session and redirects to http://HTTP_HOST/index.php: the page's own.
    ASSERT_TRUE(w.go(w.own("/index.php")));
    const QString loggedIn = w.after("document.getElementById('go').click()");
    EXPECT_TRUE(loggedIn.contains("Logged in as Ann")) << loggedIn.toStdString();
    EXPECT_EQ(w.viewer()->url(), w.own("/index.php"));
    ASSERT_TRUE(w.go(w.own("/other.php?x=2")));
    EXPECT_EQ(w.text().toStdString(), "Other page, x=2, session of Ann");

    // A route read from PATH_INFO, greeted by a function of the file included beside it.
    ASSERT_TRUE(w.go(w.own("/index.php/hello/World")));
    EXPECT_EQ(w.text().toStdString(), "Hello, World");

    // The download lands in the chosen file.
    ASSERT_TRUE(w.go(w.own("/index.php")));
    QTemporaryDir downloads;
    QString suggested;
    w.viewer()->setDownloadQuestion(
        [&](const QString &, const QString &name, const OutputViewer::DownloadAnswer &answer) {
            suggested = name;
            answer(downloads.filePath(QStringLiteral("saved.zip")));
        });
    QSignalSpy ended(w.viewer(), &OutputViewer::downloadEnded);
    evaluate(w.viewer(), "document.getElementById('download').click(), true");
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(ended.first().at(1).toBool());
    EXPECT_EQ(suggested.toStdString(), "data.zip");
    QFile saved(downloads.filePath(QStringLiteral("saved.zip")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("PK\x03\x04"
                                          "fixture bytes\x00\xff",
                                          19));
    EXPECT_TRUE(w.text().contains("Fixture site")) << "the page stays";
}

TEST(Site, PageTextsAreThoseOfPhpsOwnDevelopmentServer)
{
    SiteCopy site;
    PhpDevelopmentServer php(site.dir.path());
    Window w;
    w.form.openFile(site.file("index.php"));
    ASSERT_TRUE(waitForLoad(w.viewer()));
    for (const char *path :
         {"/index.php", "/", "/other.php?x=1", "/index.php/hello/World", "/style.css", "/nothing.php"}) {
        ASSERT_TRUE(w.go(php.address(QString::fromLatin1(path)))) << path;
        const QString theirs = w.text();
        ASSERT_TRUE(w.go(w.own(path))) << path;
        EXPECT_EQ(w.text().toStdString(), theirs.toStdString()) << path;
    }
}

TEST(Site, OnlyTheViewersOwnRequestsRunAnything)
{
    SiteCopy site;
    Window w;
    w.form.openFile(site.file("index.php"));
    ASSERT_TRUE(waitForLoad(w.viewer()));
    const QString mark = site.file("ran.txt");

    // Another program on the machine, without the key.
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(w.own("/mark.php?by=program")));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    reply->deleteLater();

    // A page of another origin shown in the viewer: its link, its form and its change of
    // location reach the server without the key.
    QTemporaryDir elsewhere;
    const QByteArray target = w.own("/mark.php").toEncoded();
    QFile page(elsewhere.filePath(QStringLiteral("foreign.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<a id=link href='" + target +
               "?by=link'>link</a>"
               "<form id=form method=post action='" +
               target + "?by=form'><input name=a value=1></form>");
    page.close();
    PhpDevelopmentServer foreign(elsewhere.path());
    for (const char *action : {"document.getElementById('link').click()", "document.getElementById('form').submit()",
                               "location.href = '"
                               "MARK?by=location'"}) {
        ASSERT_TRUE(w.go(foreign.address(QStringLiteral("/foreign.html"))));
        QString script = QString::fromLatin1(action);
        script.replace(QLatin1String("MARK"), QString::fromUtf8(target));
        const QString text = w.after(script);
        EXPECT_TRUE(text.contains("Forbidden")) << action << ": " << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(mark)) << "ran: " << [&] {
        QFile f(mark);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }();

    // The viewer's own request runs it.
    ASSERT_TRUE(w.go(w.own("/mark.php?by=viewer")));
    EXPECT_EQ(w.text().toStdString(), "marked");
}

TEST(Site, SymbolicLinksOutOfTheRootAreServedAsPhpsOwnDevelopmentServerServesThem)
{
    SiteCopy site;
    // A folder out of the root with a file, a script and a folder of its own, reached
    // only through the root's symbolic links, as a packaged library is.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(outside.path()).mkpath(QStringLiteral("library")));
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(outside.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(text);
    };
    write(QStringLiteral("shared.txt"), "shared text");
    write(QStringLiteral("tool.php"), "<?php echo 'tool at ', $_SERVER['SCRIPT_NAME'], ' ', "
                                      "file_get_contents(__DIR__ . '/shared.txt');");
    write(QStringLiteral("library/lib.js"), "var fromLibrary = 1;");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("shared.txt")), site.file("out.txt")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("tool.php")), site.file("tool.php")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("library")), site.file("library")));
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("gone.txt")), site.file("gone.txt")));

    PhpDevelopmentServer php(site.dir.path());
    Window w;
    w.form.openFile(site.file("index.php"));
    ASSERT_TRUE(waitForLoad(w.viewer()));
    for (const char *path : {"/out.txt", "/tool.php", "/library/lib.js", "/gone.txt"}) {
        ASSERT_TRUE(w.go(php.address(QString::fromLatin1(path)))) << path;
        const QString theirs = w.text();
        ASSERT_TRUE(w.go(w.own(path))) << path;
        EXPECT_EQ(w.text().toStdString(), theirs.toStdString()) << path;
    }
    ASSERT_TRUE(w.go(w.own("/tool.php")));
    EXPECT_EQ(w.text().toStdString(), "tool at /tool.php shared text") << "the script ran where the link leads";
    // A separator written encoded stays refused, the link's folder as any other (the
    // viewer itself resolves "..", and "%2e%2e", before it asks).
    ASSERT_TRUE(w.go(w.own("/library%2flib.js")));
    EXPECT_TRUE(w.text().contains("Not Found")) << w.text().toStdString();
}

TEST(Site, AScriptSettingManyCookiesLeavesLaterRunsHealthy)
{
    Window w;
    w.form.editor()->setTextBytes("for ($i = 0; $i < 1001; $i++) setcookie('c' . $i, 'v'); echo 'set';");
    w.form.runButton()->click();
    ASSERT_TRUE(waitForLoad(w.viewer()));
    for (int run = 0; run < 2; ++run) {
        w.form.editor()->setTextBytes("$sent = headers_sent(); session_start();"
                                      " echo 'status ', session_status(), ' ', $sent ? 'sent' : 'not sent';");
        w.form.runButton()->click();
        ASSERT_TRUE(waitForLoad(w.viewer()));
        EXPECT_EQ(w.text().toStdString(), "status 2 not sent") << "run " << run;
    }
}

TEST(Site, APageAskingFasterThanTheScriptAnswersNeverGoesBlank)
{
    Window w;
    w.form.editor()->setTextBytes(
        "if (isset($_GET['t'])) usleep(800000);"
        " echo '<p id=page>page ', $_GET['t'] ?? 'first', '</p>',"
        " '<script>setInterval(() => { location.href = \"?t=\" + Date.now(); }, 150);</script>';");
    w.form.runButton()->click();
    ASSERT_TRUE(waitForLoad(w.viewer()));
    // The viewer's picture, taken as the user sees it while the page keeps asking (the
    // requests run meanwhile, each in its turn).
    int blank = 0, samples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++samples;
        if (!hasContent(w.viewer()->grab().toImage()))
            ++blank;
        if (samples == 40) {
            // Enough: the page stops asking.
            sampler.stop();
            w.viewer()->navigate(QUrl(QStringLiteral("about:blank")));
        }
    });
    sampler.start(100);
    for (int i = 0; i < 200 && sampler.isActive(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(samples, 40);
    EXPECT_EQ(blank, 0);
}

namespace {
// The page's text as the viewer shows it while the window waits in a run: asked every
// 100 ms from a timer (timers fire during a run), answered when the page answers.
struct TextSampler {
    explicit TextSampler(OutputViewer *viewer)
    {
        // The page may answer after the sampler has gone: the answers go to a list that
        // lives as long as the last of them.
        QObject::connect(&timer, &QTimer::timeout, [answers = answers, viewer] {
            viewer->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                          [answers](const QVariant &text) { *answers << text.toString(); });
        });
        timer.start(100);
    }
    QStringList seen() const { return *answers; }
    std::shared_ptr<QStringList> answers = std::make_shared<QStringList>();
    QTimer timer;
};
} // namespace

TEST(Site, TheResponseReachesThePageAsTheScriptPrintsIt)
{
    Window w;
    // F9 of a large page: its top is shown while the run goes on.
    w.form.editor()->setTextBytes("for ($i = 0; $i < 6000; $i++) echo '<p>Row ', $i, ' of the first part</p>';"
                                  " usleep(1500000);"
                                  " for ($i = 0; $i < 6000; $i++) echo '<p>Row ', $i, ' of the second part</p>';");
    {
        TextSampler sampler(w.viewer());
        w.form.runButton()->click();
        const QStringList during = sampler.seen();
        const bool topShown = std::any_of(during.begin(), during.end(), [](const QString &text) {
            return text.startsWith("Row 0 of the first part") && !text.contains("second part");
        });
        EXPECT_TRUE(topShown) << "seen during the run: " << during.size();
    }
    // Then the rest arrives (hidden, then shown whole).
    for (int i = 0; i < 400 && (w.viewer()->isLoadingHidden() ||
                                evaluate(w.viewer(), "document.querySelectorAll('p').length").toInt() != 12000);
         ++i)
        QTest::qWait(50);
    EXPECT_EQ(evaluate(w.viewer(), "document.querySelectorAll('p').length").toInt(), 12000);
    // A hidden load that began as the last rows came ends a moment later.
    QTest::qWait(300);
    for (int i = 0; i < 200 && w.viewer()->isLoadingHidden(); ++i)
        QTest::qWait(50);
    EXPECT_FALSE(w.viewer()->isLoadingHidden());
    EXPECT_TRUE(w.viewer()->page()->isVisible());

    // A page request of the script: the same.
    w.form.editor()->setTextBytes(
        "if (isset($_GET['slow'])) { echo '<p id=first>first</p>'; flush(); usleep(1500000);"
        " echo '<p id=second>second</p>'; } else { echo '<a id=l href=\"?slow=1\">slow</a>'; }");
    w.form.runButton()->click();
    ASSERT_TRUE(waitForLoad(w.viewer()));
    TextSampler sampler(w.viewer());
    EXPECT_EQ(w.after("document.getElementById('l').click()").simplified().toStdString(), "first second");
    EXPECT_TRUE(sampler.seen().contains("first")) << sampler.seen().join('|').toStdString();
}

// $_REQUEST holds the query's variables, the form's and, as the settings order them,
// the cookies' (request_order GP leaves them out), as under PHP's own server.
TEST(Site, TheRequestArrayIsThatOfPhpsOwnDevelopmentServer)
{
    QTemporaryDir root;
    const auto write = [&](const char *name, const QByteArray &text) {
        QFile file(root.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("echo.php", "<?php echo json_encode([$_GET, $_POST, $_REQUEST]);");
    write("form.html", "<form id=f method=post action='echo.php?a=1&q=2'><input name=p value=x>"
                       "<input name=a value=2></form>");
    PhpDevelopmentServer php(root.path());
    Window w;
    w.form.openFile(root.filePath(QStringLiteral("echo.php")));
    ASSERT_TRUE(waitForLoad(w.viewer()));
    const auto pages = [&](const std::function<QUrl(const QString &)> &at) {
        QStringList texts;
        w.go(at(QStringLiteral("/echo.php?ajax_request=true&b=2")));
        texts << w.text();
        w.go(at(QStringLiteral("/form.html")));
        texts << w.after(QStringLiteral("document.getElementById('f').submit()"));
        evaluate(w.viewer(), QStringLiteral("document.cookie = 'c=3; path=/'"));
        w.go(at(QStringLiteral("/echo.php?a=1")));
        texts << w.text();
        return texts;
    };
    const QStringList theirs = pages([&](const QString &path) { return php.address(path); });
    const QStringList ours = pages([&](const QString &path) { return w.own(path.toUtf8()); });
    ASSERT_EQ(theirs.size(), 3);
    EXPECT_EQ(theirs.at(0).toStdString(), R"([{"ajax_request":"true","b":"2"},[],{"ajax_request":"true","b":"2"}])");
    for (int i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(ours.value(i).toStdString(), theirs.at(i).toStdString()) << i;
}
