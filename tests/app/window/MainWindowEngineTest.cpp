// The main window over the real PHP engine: the start-up run shows the engine's page and
// its variables travel into the next run.
#include "app/support/AppTestSupport.h"
#include "app/support/RealEngine.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QTest>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
// The main window over the real engine, in a folder with the reference lists.
class WithEngine : public testing::Test {
protected:
    // The fixture's members, the window among them, are already constructed when SetUp runs. A
    // fatal failure here makes googletest skip the test body, so no test goes on without the
    // bridge.
    void SetUp() override { ASSERT_TRUE(isBridgeLoaded()); }
    // F9 with this text; true once its page has loaded.
    bool run(const QByteArray &text)
    {
        // The text goes in without an opening tag, because the run button takes bare PHP code;
        // RunOfATextOpeningWithItsTagPointsToRunWithTags covers a text that has one.
        form.editor()->setTextBytes(text);
        form.runButton()->click();
        return waitForLoad(form.viewer(), 30000);
    }

    // The order of these members matters: the window starts its first run while it is being
    // constructed, so the engine, the folder its settings path points into and the box recorder
    // must exist before it. Destruction goes in reverse, so the window goes first.
    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form{nullptr, folder.file("ZeltoPHP.INI")};
};
} // namespace

TEST_F(WithEngine, StartupRunShowsTheEnginePageAndCarriesItsVariables)
{
    // The start-up run begins in the window's constructor, but its page loads asynchronously, so
    // the document can be read only after this wait.
    ASSERT_TRUE(waitForLoad(form.viewer(), 30000));
    const QString page = evaluate(form.viewer(), "document.body.textContent").toString();
    EXPECT_TRUE(page.startsWith("bye bye")) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("PHP Version 8.2")) << "phpinfo() as an HTML page";

    // The start-up script sets test1 first and mor last, and the variables are read back in that
    // order. The script assigns the number 12, which is held here as the text "12".
    ASSERT_EQ(form.runner().variables().count(), 2);
    EXPECT_EQ(form.runner().variables().variableAt(0).name, "test1");
    EXPECT_EQ(form.runner().variables().variableAt(0).value, "bye bye");
    EXPECT_EQ(form.runner().variables().variableAt(1).name, "mor");
    EXPECT_EQ(form.runner().variables().variableAt(1).value, "12");

    // The new script assigns nothing itself, so its values must come from the previous run: "12" +
    // 1 gives 13, then a space, then "bye bye".
    form.editor()->setTextBytes("echo $_GET[\"mor\"] + 1, ' ', $_GET['test1'];");
    form.runButton()->click();
    // No wait is needed before this line: the script has finished when click() returns, and only
    // the page's loading goes on after it.
    EXPECT_EQ(form.runner().lastOutput(), "13 bye bye");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WithEngine, ThePageIsShownAsItsContentTypeSays)
{
    // The start-up page has to be finished first, or its load could be mistaken for that of the
    // first run below.
    ASSERT_TRUE(waitForLoad(form.viewer(), 30000));

    // The picture's sides differ, 7 by 5, so swapped or default dimensions would show up in the
    // size check.
    ASSERT_TRUE(run("header('Content-Type: image/png'); $i = imagecreatetruecolor(7, 5);"
                    " imagefill($i, 0, 0, imagecolorallocate($i, 0, 128, 255)); imagepng($i);"));
    // The first eight bytes are the PNG signature. Comparing them shows that binary output reaches
    // lastOutput() without any change to its line ends or high bytes.
    EXPECT_EQ(form.runner().lastOutput().substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(evaluate(form.viewer(), "document.contentType").toString(), "image/png");
    // For a bare picture the browser builds a document of its own with a single img element. The
    // script checks that it has been decoded and then joins its natural width and height.
    EXPECT_EQ(evaluate(form.viewer(), "document.images.length === 1 && document.images[0].complete"
                                      " ? document.images[0].naturalWidth + 'x' + document.images[0].naturalHeight"
                                      " : 'no picture'")
                  .toString(),
              "7x5");

    // The doubled backslashes leave \n for PHP, which turns it into a line break inside its double
    // quotes.
    ASSERT_TRUE(run("header('Content-Type: text/plain'); echo \"first <i>line</i>\\nsecond\\n\";"));
    // As plain text the tags are not parsed, so innerText must return "<i>" literally along with
    // both line breaks.
    EXPECT_EQ(evaluate(form.viewer(), "document.contentType").toString(), "text/plain");
    EXPECT_EQ(evaluate(form.viewer(), "document.body.innerText").toString(), "first <i>line</i>\nsecond\n");

    // The run is a request of the viewer.
    ASSERT_TRUE(run("header('Content-Type: text/plain'); echo $_SERVER['HTTP_USER_AGENT'];"));
    // The script sees the user agent of the viewer's own profile, so the two strings must match
    // exactly.
    EXPECT_EQ(QString::fromStdString(form.runner().lastOutput()), form.viewer()->page()->profile()->httpUserAgent());

    // A script that sends no header is HTML, as before.
    ASSERT_TRUE(run("echo '<i>x</i>';"));
    // Here the same kind of tag is parsed as markup, so the document holds one i element.
    EXPECT_EQ(evaluate(form.viewer(), "document.contentType").toString(), "text/html");
    EXPECT_EQ(evaluate(form.viewer(), "document.getElementsByTagName('i').length").toInt(), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WithEngine, StandardErrorOfTheRunIsShownApartFromThePage)
{
    ASSERT_TRUE(waitForLoad(form.viewer(), 30000));

    // One line is written straight to STDERR and one goes through error_log; neither may get into
    // the page's output.
    ASSERT_TRUE(run("echo '<p>page</p>'; fwrite(STDERR, \"on stderr\\n\"); error_log('logged');"));
    EXPECT_EQ(form.runner().lastOutput(), "<p>page</p>");
    // The block of errors may appear after the page has loaded, so it is polled for, about 20 ms
    // apart and at most 50 times. If it does not come, block stays empty and the comparison below
    // fails.
    QString block;
    for (int i = 0; i < 50 && block.isEmpty(); ++i) {
        // The text sits in the element's shadow tree, which document.querySelector does not enter,
        // so the script goes through shadowRoot.
        block = evaluateInApplicationWorld(form.viewer(),
                                           "(function () { var h = document.querySelector('zelto-run-errors');"
                                           " return h ? h.shadowRoot.querySelector('pre').textContent : ''; })()")
                    .toString();
        if (block.isEmpty())
            QTest::qWait(20);
    }
    EXPECT_EQ(block, "on stderr\nlogged\n");
    // The page's own paragraph is still the first p in the document, unaffected by the added
    // element.
    EXPECT_EQ(evaluate(form.viewer(), "document.querySelector('p').textContent").toString(), "page");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WithEngine, RunOfATextOpeningWithItsTagPointsToRunWithTags)
{
    const QString hint = QStringLiteral(
        "Текст начинается с <?php — запустите его командой «Выполнить скрипт с тегами» (F10).");
    struct Case {
        const char *text;
        bool hinted;
    };
    // The third case shows that a parse error alone does not bring the hint, and the second that
    // blank space before the tag does not hide it.
    const Case cases[] = {
        {"<?php echo 1;", true},       // the tag first
        {"\r\n  <?php echo 1;", true}, // after blank lines
        {"echo 1 +;", false},          // another parse error
        {"echo 'fine';", false},       // no error
    };
    for (const Case &c : cases) {
        // A script with a parse error still yields a page that loads, so run() is expected to
        // return true in each case.
        ASSERT_TRUE(run(c.text)) << c.text;
        const QString page = evaluate(form.viewer(), "document.body ? document.body.innerText : ''").toString();
        // Comparing with hinted checks both directions: the hint must be there when expected and
        // absent otherwise.
        EXPECT_EQ(page.contains(hint), c.hinted) << c.text << "\n" << page.toStdString();
    }
}
