// The viewer: every run's document under one origin and one renderer process, what a
// browser keeps for that origin, links in the output.
#include "app/AppTestSupport.h"
#include "app/OutputViewer.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
// Loads a document into the viewer and waits until it has loaded.
bool show(OutputViewer &viewer, const QByteArray &html)
{
    viewer.loadDocument(textToStream(html.toStdString()));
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

TEST(OutputAddress, EveryDocumentHasTheOneOutputOrigin)
{
    EXPECT_EQ(outputAddress(1).toString(), "zelto-output://run/1");
    EXPECT_EQ(outputAddress(1234567).toString(), "zelto-output://run/1234567");
    EXPECT_EQ(outputAddress(1).host(), outputAddress(2).host());
    EXPECT_NE(outputAddress(1), outputAddress(2)) << "a new address per document, so no cached page is shown";
}

TEST(OutputViewer, TenRunsInARowUseOneRendererProcess)
{
    OutputViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    QSet<qint64> renderers;
    for (int run = 1; run <= 10; ++run) {
        const QByteArray html = "<p id=run>" + QByteArray::number(run) + "</p>";
        ASSERT_TRUE(show(viewer, html)) << "run " << run;
        ASSERT_EQ(evaluate(&viewer, "document.getElementById('run').textContent").toString(), QString::number(run));
        EXPECT_EQ(evaluate(&viewer, "location.origin").toString(), "zelto-output://run");
        renderers << viewer.page()->renderProcessPid();
    }
    EXPECT_EQ(renderers.size(), 1) << "render processes seen: " << renderers.size();
    EXPECT_FALSE(renderers.contains(0)) << "a renderer process ran the pages";
}

TEST(OutputViewer, APageKeepsItsStorageButNotTheScriptStateOfTheLastPage)
{
    OutputViewer viewer;
    viewer.show();
    ASSERT_TRUE(show(viewer, "<script>localStorage.setItem('kept', 'yes'); window.leftOver = 42;</script>"));
    ASSERT_EQ(evaluate(&viewer, "window.leftOver").toInt(), 42);

    ASSERT_TRUE(show(viewer, "<p>next run</p>"));
    EXPECT_EQ(evaluate(&viewer, "localStorage.getItem('kept')").toString(), "yes");
    EXPECT_EQ(evaluate(&viewer, "typeof window.leftOver").toString(), "undefined") << "each display is a new document";
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "next run");
}

TEST(OutputViewer, ALinkInTheOutputIsFollowed)
{
    OnePageServer server;
    ASSERT_TRUE(server.isListening());
    OutputViewer viewer;
    viewer.show();
    ASSERT_TRUE(show(viewer, "<a id=link href='" + server.address().toEncoded() + "'>away</a>"));
    evaluate(&viewer, "document.getElementById('link').click(), true");
    ASSERT_TRUE(waitForUrl(&viewer, server.address())) << viewer.url().toString().toStdString();
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "followed");

    // The next display comes back to the output origin from the followed page.
    ASSERT_TRUE(show(viewer, "<p>back</p>"));
    EXPECT_EQ(viewer.url().host(), OutputHost);
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), "back");
}
