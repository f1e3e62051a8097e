// The viewer shows a page as its Content-Type says: read through the page itself.
#include "app/AppTestSupport.h"
#include "app/OutputViewer.h"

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
