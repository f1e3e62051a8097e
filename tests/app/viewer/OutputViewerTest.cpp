// The viewer: every run's document from the viewer's own server, one renderer process, what a
// browser keeps for that origin, links in the output; a page shown as its Content-Type
// says, read through the page itself.
#include "app/viewer/OutputViewer.h"
#include "app/support/AppTestSupport.h"

#include <QHostAddress>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
// Shows a page as the viewer shows a response it has whole (the page of a renderer that
// ended): prepared at the server's "/", typed as `type` says (empty: no Content-Type).
void present(OutputViewer &viewer, const QByteArray &page, const QByteArray &type = QByteArray())
{
    viewer.showResponse(viewer.serverAddress("/"), 200,
                        type.isEmpty() ? QByteArray() : "Content-Type: " + type + "\r\n", page);
}

// Shows a page and waits until it has loaded.
bool show(OutputViewer &viewer, const QByteArray &html)
{
    present(viewer, html);
    return waitForLoad(&viewer);
}

// Waits until the view's address is `want` or the time is up.
bool waitForUrl(QWebEngineView *view, const QUrl &want, int milliseconds = 20000)
{
    QEventLoop loop;
    auto connection = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&] {
        if (view->url() == want)
            loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (view->url() != want)
        loop.exec();
    QObject::disconnect(connection);
    return view->url() == want;
}

// A web server on the loopback that answers every request with one small page.
class OnePageServer : public QTcpServer {
public:
    OnePageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = "<title>linked page</title>followed";
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(serverPort())); }
};
} // namespace

// The browser's threads read the environment from their start: a variable added
// after it would move the environment under them. The engine's user agent variable is
// there before any browser exists, already holding what the viewer's browser sends, so
// that a viewer has nothing to change in it.
TEST(OutputViewer, TheRunsUserAgentIsInTheEnvironmentBeforeTheBrowserStarts)
{
    const QByteArray before = qgetenv("ZELTOPHP_USER_AGENT");
    ASSERT_FALSE(before.isEmpty());
    PageServer server;
    OutputViewer viewer(server);
    EXPECT_EQ(QString::fromUtf8(before), viewer.page()->profile()->httpUserAgent());
    EXPECT_EQ(qgetenv("ZELTOPHP_USER_AGENT"), before);
}

TEST(OutputViewer, TenRunsInARowUseOneRendererProcess)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(400, 300);
    viewer.show();
    QSet<qint64> renderers;
    for (int run = 1; run <= 10; ++run) {
        const QByteArray html = "<p id=run>" + QByteArray::number(run) + "</p>";
        ASSERT_TRUE(show(viewer, html)) << "run " << run;
        ASSERT_EQ(evaluate(&viewer, "document.getElementById('run').textContent").toString(), QString::number(run));
        EXPECT_EQ(QUrl(evaluate(&viewer, "location.origin").toString()), viewer.server()->origin());
        renderers << viewer.page()->renderProcessPid();
    }
    EXPECT_EQ(renderers.size(), 1) << "render processes seen: " << renderers.size();
    EXPECT_FALSE(renderers.contains(0)) << "a renderer process ran the pages";
}

TEST(OutputViewer, APageKeepsItsCookiesAndStorageButNotTheScriptStateOfTheLastPage)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<script>document.cookie = 'visits=1; max-age=3600';"
                             "document.cookie = 'session=on';"
                             "document.cookie = 'gone=soon'; document.cookie = 'gone=; max-age=0';"
                             "document.cookie = 'elsewhere=1; path=/other';"
                             "document.cookie = 'foreign=1; domain=example.org';"
                             "localStorage.setItem('kept', 'yes'); window.leftOver = 42;</script>"));
    ASSERT_EQ(evaluate(&viewer, "window.leftOver").toInt(), 42);
    EXPECT_EQ(evaluate(&viewer, "document.cookie").toString(), "visits=1; session=on") << "read back at once";

    ASSERT_TRUE(show(viewer, "<p>next run</p>"));
    EXPECT_EQ(evaluate(&viewer, "document.cookie").toString(), "visits=1; session=on");
    EXPECT_EQ(evaluate(&viewer, "localStorage.getItem('kept')").toString(), "yes");
    EXPECT_EQ(evaluate(&viewer, "typeof window.leftOver").toString(), "undefined") << "each display is a new document";
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "next run");

    // A cookie set again takes its new value; one expired goes.
    ASSERT_TRUE(show(viewer, "<script>document.cookie = 'visits=2';"
                             "document.cookie = 'session=; expires=Thu, 01 Jan 1970 00:00:00 GMT';</script>"));
    ASSERT_TRUE(show(viewer, "<p>third run</p>"));
    EXPECT_EQ(evaluate(&viewer, "document.cookie").toString(), "visits=2");
}

TEST(OutputViewer, ALinkInTheOutputIsFollowed)
{
    OnePageServer other;
    ASSERT_TRUE(other.isListening());
    PageServer server;
    OutputViewer viewer(server);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<a id=link href='" + other.address().toEncoded() + "'>away</a>"));
    evaluate(&viewer, "document.getElementById('link').click(), true");
    ASSERT_TRUE(waitForUrl(&viewer, other.address())) << viewer.url().toString().toStdString();
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "followed");

    // The next display comes back to the viewer's server from the followed page.
    ASSERT_TRUE(show(viewer, "<p>back</p>"));
    EXPECT_EQ(viewer.url().port(), viewer.server()->port());
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "back");
}

namespace {
// A document of `rows` numbered rows of 64 bytes each.
QByteArray rowsDocument(int rows, const QByteArray &mark = "row")
{
    QByteArray html;
    html.reserve(rows * 64);
    for (int i = 0; i < rows; ++i) {
        QByteArray row = "<span class=" + mark + ">" + QByteArray::number(i) + "</span> filler text";
        html.append(row.leftJustified(60, ' ')).append("<br>");
    }
    return html;
}

// Waits until a hidden load's page has been shown (at once when none is hidden).
bool waitUntilShown(OutputViewer &viewer, int milliseconds = 60000)
{
    QEventLoop loop;
    QObject::connect(&viewer, &OutputViewer::hiddenLoadShown, &loop, &QEventLoop::quit);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    if (viewer.isLoadingHidden())
        loop.exec();
    return !viewer.isLoadingHidden();
}

// What the viewer showed while a document arrived.
struct LoadWatch {
    explicit LoadWatch(OutputViewer &viewer)
    {
        QObject::connect(viewer.page(), &QWebEnginePage::loadProgress, &guard, [&viewer, this](int percent) {
            if (percent < 100 && viewer.page()->isVisible())
                shownWhileArriving = true;
        });
        QObject::connect(&viewer, &OutputViewer::hiddenLoadShown, &guard, [&viewer, this] {
            ++shows;
            signUpWhenShown = viewer.loadingSign()->isVisible();
            pageVisibleWhenShown = viewer.page()->isVisible();
        });
        QObject::connect(viewer.page(), &QWebEnginePage::loadingChanged, &guard,
                         [&viewer, this](const QWebEngineLoadingInfo &info) {
                             if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                                 ends.append({info.url(), viewer.page()->isVisible()});
                         });
    }
    QObject guard;
    bool shownWhileArriving = false;
    int shows = 0;
    bool signUpWhenShown = true;
    bool pageVisibleWhenShown = false;
    QList<QPair<QUrl, bool>> ends; // each load's end: its address, and whether the page was visible
};
} // namespace

TEST(OutputViewerLargePage, LoadsHiddenBehindTheSignAndIsShownComplete)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(400, 300);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<p>old page</p>"));
    LoadWatch watch(viewer);

    const QByteArray html = rowsDocument(20000); // 1.28 MB
    present(viewer, html);
    EXPECT_TRUE(viewer.isLoadingHidden());
    EXPECT_FALSE(viewer.page()->isVisible());
    EXPECT_TRUE(viewer.loadingSign()->isVisible());
    EXPECT_TRUE(viewer.loadingSign()->geometry().intersects(viewer.rect())) << "the sign lies over the viewer";

    ASSERT_TRUE(waitForLoad(&viewer, 60000));
    EXPECT_TRUE(viewer.loadingSign()->isVisible()) << "the sign stays until the shown page has been painted";
    ASSERT_TRUE(waitUntilShown(viewer));
    EXPECT_FALSE(watch.shownWhileArriving);
    EXPECT_EQ(watch.shows, 1);
    EXPECT_FALSE(watch.signUpWhenShown) << "the sign goes when the page is shown";
    EXPECT_TRUE(watch.pageVisibleWhenShown);
    EXPECT_FALSE(viewer.isLoadingHidden());
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_FALSE(viewer.loadingSign()->isVisible());
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('span.row').length").toInt(), 20000);
    EXPECT_EQ(evaluate(&viewer, "document.visibilityState").toString(), "visible");
}

TEST(OutputViewerLargePage, ThePageItselfIsHiddenWhileItArrives)
{
    // Read through the page: no animation frame may come before it has been read whole,
    // for the first document of a new viewer (whose renderer starts with that document),
    // for a later one, and when the view is hidden and shown again meanwhile (a window
    // minimised and restored).
    const QByteArray probe = "<script>window.framesBeforeLoad = 0; window.stateAtLoad = '';"
                             "(function count() { requestAnimationFrame(() => { if (!window.loaded) {"
                             " ++window.framesBeforeLoad; count(); } }); })();"
                             "document.addEventListener('DOMContentLoaded', () => { window.loaded = true;"
                             " window.stateAtLoad = document.visibilityState; });</script>";
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(400, 300);
    viewer.show();
    for (const char *which : {"first document", "later document", "view shown again while it arrives"}) {
        present(viewer, probe + rowsDocument(20000));
        if (which[0] == 'v') {
            QSignalSpy progress(viewer.page(), &QWebEnginePage::loadProgress);
            ASSERT_TRUE(progress.wait(20000));
            viewer.hide();
            QCoreApplication::processEvents();
            viewer.show();
            EXPECT_FALSE(viewer.page()->isVisible()) << which;
        }
        ASSERT_TRUE(waitForLoad(&viewer, 60000)) << which;
        ASSERT_TRUE(waitUntilShown(viewer)) << which;
        EXPECT_EQ(evaluate(&viewer, "window.stateAtLoad").toString().toStdString(), "hidden") << which;
        EXPECT_EQ(evaluate(&viewer, "window.framesBeforeLoad").toInt(), 0) << which;
        EXPECT_EQ(evaluate(&viewer, "document.visibilityState").toString().toStdString(), "visible") << which;
    }
}

TEST(OutputViewerLargePage, IsShownOnceParsedThoughAPictureOfItNeverArrives)
{
    // A server that takes the request for the picture and never answers it: the page's
    // load event does not come, but the document itself is all there.
    QTcpServer silent;
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(400, 300);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<p>old page</p>"));
    QSignalSpy finished(&viewer, &QWebEngineView::loadFinished);
    const QByteArray picture = "<img src='http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/never.png'>";
    present(viewer, picture + rowsDocument(20000));
    ASSERT_TRUE(viewer.isLoadingHidden());
    ASSERT_TRUE(waitUntilShown(viewer, 30000)) << "the page waits for its picture";
    EXPECT_TRUE(finished.isEmpty()) << "the test's picture was answered after all";
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_FALSE(viewer.loadingSign()->isVisible());
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('span.row').length").toInt(), 20000);
}

TEST(OutputViewerLargePage, OnlyDocumentsFromTheThresholdOnLoadHidden)
{
    const struct {
        qsizetype pageBytes;
        bool hidden;
    } cases[] = {
        {8, false},
        {OutputViewer::HiddenLoadThreshold - 1, false},
        {OutputViewer::HiddenLoadThreshold, true},
    };
    PageServer server;
    OutputViewer viewer(server);
    viewer.show();
    for (const auto &c : cases) {
        const QByteArray text = QByteArray("<p>x</p>").leftJustified(c.pageBytes, ' ');
        present(viewer, text);
        EXPECT_EQ(viewer.isLoadingHidden(), c.hidden) << c.pageBytes;
        EXPECT_EQ(viewer.page()->isVisible(), !c.hidden) << c.pageBytes;
        EXPECT_EQ(viewer.loadingSign()->isVisible(), c.hidden) << c.pageBytes;
        ASSERT_TRUE(waitForLoad(&viewer, 60000));
        ASSERT_TRUE(waitUntilShown(viewer));
        EXPECT_TRUE(viewer.page()->isVisible()) << c.pageBytes;
        EXPECT_FALSE(viewer.loadingSign()->isVisible()) << c.pageBytes;
    }
}

TEST(OutputViewerLargePage, AReplacedLargeLoadShowsTheDocumentThatReplacedIt)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<p>old page</p>"));

    // A large document replaced by a small one: the small one shows at once.
    present(viewer, rowsDocument(20000));
    present(viewer, "<p>small</p>");
    EXPECT_FALSE(viewer.isLoadingHidden());
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_FALSE(viewer.loadingSign()->isVisible());
    ASSERT_TRUE(waitForLoad(&viewer, 60000));
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "small");

    // A large document replaced by another: the end of the first, cut short, leaves
    // the second hidden until its own end.
    LoadWatch watch(viewer);
    const QUrl firstAddress = viewer.serverAddress("/?run=1");
    viewer.showResponse(firstAddress, 200, QByteArray(), rowsDocument(20000, "first"));
    viewer.showResponse(viewer.serverAddress("/?run=2"), 200, QByteArray(), rowsDocument(20000, "second"));
    ASSERT_TRUE(waitForLoad(&viewer, 60000));
    ASSERT_TRUE(waitUntilShown(viewer));
    for (const auto &[address, visible] : watch.ends) {
        if (address == firstAddress) {
            EXPECT_FALSE(visible) << "shown at the end of the replaced load";
        }
    }
    EXPECT_EQ(watch.shows, 1);
    EXPECT_FALSE(watch.shownWhileArriving);
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('span.second').length").toInt(), 20000);
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('span.first').length").toInt(), 0);
}

TEST(OutputViewerLargePage, ANavigationOfThePageItselfShowsItAtOnce)
{
    OnePageServer other;
    ASSERT_TRUE(other.isListening());
    PageServer server;
    OutputViewer viewer(server);
    viewer.show();
    ASSERT_TRUE(show(viewer, "<p>old page</p>"));

    // A large page that leaves for a web address while it is still loading hidden.
    present(viewer, "<script>location.href = '" + other.address().toEncoded() + "';</script>" + rowsDocument(20000));
    EXPECT_TRUE(viewer.isLoadingHidden());
    ASSERT_TRUE(waitForUrl(&viewer, other.address())) << viewer.url().toString().toStdString();
    EXPECT_FALSE(viewer.isLoadingHidden());
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_FALSE(viewer.loadingSign()->isVisible());
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "followed");

    // One that goes to another address of the viewer's own server (a relative link, say):
    // the browser asks the server for it, and that page is shown at once.
    present(viewer,
            "<script>if (location.pathname != '/page2') location.href = 'page2?a=1';</script>" + rowsDocument(20000));
    EXPECT_TRUE(viewer.isLoadingHidden());
    ASSERT_TRUE(waitForUrl(&viewer, viewer.serverAddress("/page2?a=1"))) << viewer.url().toString().toStdString();
    ASSERT_TRUE(waitUntilShown(viewer, 20000));
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_FALSE(viewer.loadingSign()->isVisible());
}

TEST(OutputViewerLargePage, InAHiddenViewItIsShownWithTheView)
{
    PageServer server;
    OutputViewer viewer(server);
    present(viewer, rowsDocument(20000));
    ASSERT_TRUE(waitForLoad(&viewer, 60000));
    ASSERT_TRUE(waitUntilShown(viewer));
    EXPECT_FALSE(viewer.page()->isVisible()) << "a hidden view keeps its page hidden";
    EXPECT_FALSE(viewer.loadingSign()->isVisible());

    viewer.show();
    EXPECT_TRUE(viewer.page()->isVisible());
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('span.row').length").toInt(), 20000);
}

namespace {
QString load(OutputViewer &viewer, const QByteArray &bytes, const QByteArray &type)
{
    present(viewer, bytes, type);
    if (!waitForLoad(&viewer))
        return QStringLiteral("not loaded");
    return evaluate(&viewer, QStringLiteral("document.contentType")).toString();
}
} // namespace

TEST(OutputViewerTypes, PlainTextKeepsItsLineBreaksAndMarkupShowsAsText)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(400, 300);
    ASSERT_EQ(load(viewer, "line one\nline <b>two</b>\n\n  three", "text/plain"), "text/plain");
    EXPECT_EQ(evaluate(&viewer, "document.body.innerText").toString(), "line one\nline <b>two</b>\n\n  three");
    EXPECT_EQ(evaluate(&viewer, "document.getElementsByTagName('b').length").toInt(), 0);

    // JSON, as a browser shows it: as text.
    ASSERT_EQ(load(viewer, "{\n    \"a\": [\n        1\n    ]\n}", "application/json"), "application/json");
    EXPECT_EQ(evaluate(&viewer, "document.body.innerText").toString(), "{\n    \"a\": [\n        1\n    ]\n}");
}

TEST(OutputViewerTypes, HtmlIsReadInTheCharsetItsTypeNames)
{
    PageServer server;
    OutputViewer viewer(server);
    // "привет" in windows-1251.
    ASSERT_EQ(load(viewer, "<p>\xef\xf0\xe8\xe2\xe5\xf2</p>", "text/html; charset=windows-1251"), "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("привет"));
    // Without a type, as before: UTF-8, unless the page names another encoding; a short
    // page too (with a zero byte after it, the browser took this one for GB18030).
    ASSERT_EQ(load(viewer, "<p>\xd0\xbf\xd1\x80\xd0\xb8</p>", ""), "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("при"));
    ASSERT_EQ(load(viewer, "<meta charset=\"windows-1251\"><p>\xef\xf0\xe8</p>", "text/html"), "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("при"));
    // As in any browser, the charset the type names wins over the page's own.
    ASSERT_EQ(
        load(viewer, "<meta charset=\"windows-1251\"><p>\xd0\xbf\xd1\x80\xd0\xb8</p>", "text/html; charset=UTF-8"),
        "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("при"));
}

TEST(OutputViewerTypes, SvgIsShownAsThePicture)
{
    PageServer server;
    OutputViewer viewer(server);
    ASSERT_EQ(load(viewer,
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                   "<rect width=\"30\" height=\"20\" fill=\"red\"/></svg>",
                   "image/svg+xml"),
              "image/svg+xml");
    EXPECT_EQ(evaluate(&viewer, "document.documentElement.getAttribute('width')").toString(), "30");
}

namespace {
// The text of the standard error block, once it is there ("" when there is none).
QString errorsBlock(OutputViewer &viewer, const QString &part = QStringLiteral("pre"))
{
    const QString script = QStringLiteral("(function () { var h = document.querySelector('zelto-run-errors');"
                                          " return h ? h.shadowRoot.querySelector('%1').textContent : ''; })()")
                               .arg(part);
    for (int i = 0; i < 50; ++i) {
        const QString text = evaluateInApplicationWorld(&viewer, script).toString();
        if (!text.isEmpty())
            return text;
        QTest::qWait(20);
    }
    return QString();
}
} // namespace

TEST(OutputViewerErrors, StandardErrorIsShownAfterThePageApartFromItsMarkup)
{
    PageServer server;
    OutputViewer viewer(server);
    viewer.resize(500, 400);
    viewer.setRunErrors("PHP said <b>this</b>\nand that\n");
    // A page whose styles would hide or restyle the block, and whose markup is left open.
    ASSERT_EQ(load(viewer,
                   "<style>pre, div { display: none !important } * { color: red }</style>"
                   "<p>page</p><div><table><tr><td>open",
                   "text/html; charset=UTF-8"),
              "text/html");
    EXPECT_EQ(errorsBlock(viewer), "PHP said <b>this</b>\nand that\n");
    EXPECT_EQ(errorsBlock(viewer, "div > div"), OutputViewer::runErrorsTitle());
    EXPECT_EQ(evaluateInApplicationWorld(&viewer,
                                         "getComputedStyle(document.querySelector('zelto-run-errors').shadowRoot"
                                         ".querySelector('pre')).display")
                  .toString(),
              "block");
    // The page's own markup is as it was, the block after it.
    EXPECT_EQ(evaluate(&viewer, "document.body.lastElementChild.localName").toString(), "zelto-run-errors");
    EXPECT_EQ(evaluate(&viewer, "document.querySelector('td').textContent").toString(), "open");
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('zelto-run-errors').length").toInt(), 1);

    // The next page without errors has no block; one that is text has it after the text.
    ASSERT_EQ(load(viewer, "<p>clean</p>", ""), "text/html");
    QTest::qWait(100);
    EXPECT_EQ(evaluate(&viewer, "document.querySelectorAll('zelto-run-errors').length").toInt(), 0);
    viewer.setRunErrors("to stderr");
    ASSERT_EQ(load(viewer, "plain\ntext", "text/plain"), "text/plain");
    EXPECT_EQ(errorsBlock(viewer), "to stderr");
    EXPECT_EQ(evaluate(&viewer, "document.querySelector('body > pre').textContent").toString(), "plain\ntext");
}
