// The viewer shows a page as its Content-Type says: read through the page itself.
#include "app/AppTestSupport.h"
#include "app/OutputViewer.h"

#include <QTest>
#include <QWebEngineScript>
#include <gtest/gtest.h>

using namespace zelto;

TEST(OutputViewerTypes, EachContentTypeIsServedAsTheViewerCanShowIt)
{
    const struct {
        const char *given;
        const char *served;
    } cases[] = {
        {"", "text/html"},
        {"text/html; charset=UTF-8", "text/html"},
        {"Text/HTML;charset=\"utf-8\"", "text/html"},
        {"text/html; charset=windows-1251", "text/html; charset=windows-1251"},
        {"text/plain", "text/plain; charset=utf-8"},
        {"text/plain;charset=KOI8-R", "text/plain; charset=KOI8-R"},
        {"application/json", "text/plain; charset=utf-8"},
        {"image/png", "image/png"},
        {"IMAGE/JPEG", "image/jpeg"},
        {"image/svg+xml; charset=utf-8", "image/svg+xml"},
        {"application/octet-stream", "text/plain; charset=utf-8"},
        {"text/csv; charset=utf-8", "text/plain; charset=utf-8"},
        {"application/pdf", "text/plain; charset=utf-8"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(viewerContentType(c.given).toStdString(), c.served) << c.given;
}

namespace {
QString load(OutputViewer &viewer, const QByteArray &bytes, const QByteArray &type)
{
    viewer.loadDocument(textToStream(bytes.toStdString()), type);
    if (!waitForLoad(&viewer))
        return QStringLiteral("not loaded");
    return evaluate(&viewer, QStringLiteral("document.contentType")).toString();
}
} // namespace

TEST(OutputViewerTypes, PlainTextKeepsItsLineBreaksAndMarkupShowsAsText)
{
    OutputViewer viewer;
    viewer.resize(400, 300);
    ASSERT_EQ(load(viewer, "line one\nline <b>two</b>\n\n  three", "text/plain"), "text/plain");
    EXPECT_EQ(evaluate(&viewer, "document.body.innerText").toString(), "line one\nline <b>two</b>\n\n  three");
    EXPECT_EQ(evaluate(&viewer, "document.getElementsByTagName('b').length").toInt(), 0);

    ASSERT_EQ(load(viewer, "{\n    \"a\": [\n        1\n    ]\n}", "application/json"), "text/plain");
    EXPECT_EQ(evaluate(&viewer, "document.body.innerText").toString(), "{\n    \"a\": [\n        1\n    ]\n}");
}

TEST(OutputViewerTypes, HtmlIsReadInTheCharsetItsTypeNames)
{
    OutputViewer viewer;
    // "привет" in windows-1251.
    ASSERT_EQ(load(viewer, "<p>\xef\xf0\xe8\xe2\xe5\xf2</p>", "text/html; charset=windows-1251"), "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("привет"));
    // Without a type, as before: UTF-8, unless the page names another encoding; a short
    // page too (with the stream's closing zero byte served, the browser took this one
    // for GB18030).
    ASSERT_EQ(load(viewer, "<p>\xd0\xbf\xd1\x80\xd0\xb8</p>", ""), "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("при"));
    ASSERT_EQ(load(viewer, "<meta charset=\"windows-1251\"><p>\xef\xf0\xe8</p>", "text/html; charset=UTF-8"),
              "text/html");
    EXPECT_EQ(evaluate(&viewer, "document.body.textContent").toString(), QString::fromUtf8("при"));
}

TEST(OutputViewerTypes, SvgIsShownAsThePicture)
{
    OutputViewer viewer;
    ASSERT_EQ(load(viewer, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\">"
                           "<rect width=\"30\" height=\"20\" fill=\"red\"/></svg>",
                   "image/svg+xml"),
              "image/svg+xml");
    EXPECT_EQ(evaluate(&viewer, "document.documentElement.getAttribute('width')").toString(), "30");
}

namespace {
// A JavaScript expression evaluated in the application's script world, where the block's
// shadow root is seen.
QVariant evaluateAsApplication(QWebEngineView *view, const QString &script)
{
    QEventLoop loop;
    QVariant result;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// The text of the standard error block, once it is there ("" when there is none).
QString errorsBlock(OutputViewer &viewer, const QString &part = QStringLiteral("pre"))
{
    const QString script = QStringLiteral("(function () { var h = document.querySelector('zelto-run-errors');"
                                          " return h ? h.shadowRoot.querySelector('%1').textContent : ''; })()")
                               .arg(part);
    for (int i = 0; i < 50; ++i) {
        const QString text = evaluateAsApplication(&viewer, script).toString();
        if (!text.isEmpty())
            return text;
        QTest::qWait(20);
    }
    return QString();
}
} // namespace

TEST(OutputViewerErrors, StandardErrorIsShownAfterThePageApartFromItsMarkup)
{
    OutputViewer viewer;
    viewer.resize(500, 400);
    viewer.setRunErrors("PHP said <b>this</b>\nand that\n");
    // A page whose styles would hide or restyle the block, and whose markup is left open.
    ASSERT_EQ(load(viewer, "<style>pre, div { display: none !important } * { color: red }</style>"
                           "<p>page</p><div><table><tr><td>open",
                   "text/html; charset=UTF-8"),
              "text/html");
    EXPECT_EQ(errorsBlock(viewer), "PHP said <b>this</b>\nand that\n");
    EXPECT_EQ(errorsBlock(viewer, "div > div"), OutputViewer::runErrorsTitle());
    EXPECT_EQ(evaluateAsApplication(&viewer, "getComputedStyle(document.querySelector('zelto-run-errors').shadowRoot"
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
