// The viewer as the script's browser over the real engine: links, forms, a redirect and
// location changes run the script that made the page again as that request; cookies and
// sessions last from run to run; back and forward show the pages as they were.
#include "app/AppTestSupport.h"
#include "app/RealEngine.h"
#include "app/MainWindow.h"
#include "app/OutputViewer.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
struct Window {
    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form{nullptr, folder.file("ZeltoPHP.INI")};
    Window()
    {
        form.resize(800, 600);
        form.show();
        waitForLoad(form.viewer, 30000);
        // Without the start-up run's variables, which every later run carries.
        ScriptVariables none(nullptr);
        form.runner.setVariables(none);
    }
    // F9 with this text; true once its page has loaded.
    bool run(const QByteArray &text)
    {
        form.editor->setTextBytes(text);
        form.toolButtons[4]->click();
        return waitForLoad(form.viewer);
    }
    QString text() { return evaluate(form.viewer, "document.body ? document.body.innerText : ''").toString(); }
    // Does something in the page that makes it ask for a page, and waits for the page
    // that the run makes.
    QString afterPage(const QString &script)
    {
        const QUrl before = form.viewer->url();
        evaluate(form.viewer, script);
        return newPage(before);
    }
    // The text of the page after `before`, once it has loaded.
    QString newPage(const QUrl &before)
    {
        for (int i = 0; i < 200 && form.viewer->url() == before; ++i)
            QTest::qWait(50);
        if (form.viewer->url() == before)
            return QStringLiteral("no new page");
        for (int i = 0; i < 200 && evaluate(form.viewer, "document.readyState").toString() != "complete"; ++i)
            QTest::qWait(50);
        return text();
    }
};

const QByteArray Echo = "echo $_SERVER['REQUEST_METHOD'], '|', json_encode($_GET, JSON_UNESCAPED_UNICODE), '|',"
                        " json_encode($_POST, JSON_UNESCAPED_UNICODE), '|',"
                        " json_encode(array_map(fn($f) => [$f['name'], $f['size']], $_FILES)), '|',"
                        " isset($_SERVER['HTTP_REFERER']) ? 'referer' : '-';";
} // namespace

TEST(PageRequests, WhatTheScriptSeesOfEachRequestOfItsPage)
{
    Window w;
    const struct {
        const char *what;
        QByteArray page;   // printed before the echo of what the script sees
        QString action;    // done in the page
        QString want;
    } cases[] = {
        {"a GET form", "<form><input name=q value='a b'><button id=go>go</button></form>",
         "document.getElementById('go').click()", R"(GET|{"q":"a b"}|[]|[]|referer)"},
        {"a POST form with a Cyrillic value",
         "<form method=post action='?from=form'><input name=name value='Иван'><button id=go>go</button></form>",
         "document.getElementById('go').click()", R"(POST|{"from":"form"}|{"name":"Иван"}|[]|referer)"},
        {"a multipart form with a 1 MB file",
         "<form method=post enctype=multipart/form-data><input type=file name=doc id=f><input name=t value=x></form>",
         "(() => { const t = new DataTransfer(); t.items.add(new File([new Uint8Array(1048576)], 'big.bin'));"
         " const f = document.getElementById('f'); f.files = t.files; f.form.requestSubmit(); })()",
         R"(POST|[]|{"t":"x"}|{"doc":["big.bin",1048576]}|referer)"},
        {"a link with a query", "<p><a id=l href='?page=2'>next</a></p>", "document.getElementById('l').click()",
         R"(GET|{"page":"2"}|[]|[]|referer)"},
        {"location.href", "", "location.href = '?x=1'", R"(GET|{"x":"1"}|[]|[]|referer)"},
        {"a redirect to ?done=1",
         "if (($_GET['go'] ?? '') === '1') { $_GET['go'] = '0'; header('Location: ?done=1', true, 302); exit; }"
         "<a id=l href='?go=1'>go</a>",
         "document.getElementById('l').click()", R"(GET|{"go":"0","done":"1"}|[]|[]|referer)"},
    };
    for (const auto &c : cases) {
        QByteArray code = c.page;
        // The redirect's page is PHP before the echo; the others are markup printed by it.
        if (!code.startsWith("if"))
            code = "echo \"" + code.replace('"', "\\\"") + "\";";
        else
            code.replace("<a id=l href='?go=1'>go</a>", "echo \"<p><a id=l href='?go=1'>go</a></p>\";");
        ScriptVariables none(nullptr);
        w.form.runner.setVariables(none);
        ASSERT_TRUE(w.run(code + Echo)) << c.what;
        EXPECT_EQ(w.afterPage(c.action).trimmed().split(QLatin1Char('\n')).last().toStdString(), c.want.toStdString()) << c.what;
    }
}

TEST(PageRequests, AQueryNameOverridesACarriedVariableAndAFragmentRunsNothing)
{
    Window w;
    ASSERT_TRUE(w.run("$_GET['a'] = 'carried'; $_GET['b'] = 'kept';"));
    ASSERT_TRUE(w.run("echo \"<a id=l href='?a=query'>l</a><a id=f href='#end'>f</a><p id=end>\", $_GET['a'], $_GET['b'];"));
    QSignalSpy requests(w.form.viewer, &OutputViewer::pageRequested);
    const QUrl page = w.form.viewer->url();
    evaluate(w.form.viewer, "document.getElementById('f').click()");
    QTest::qWait(500);
    EXPECT_EQ(requests.count(), 0);
    EXPECT_EQ(w.form.viewer->url().adjusted(QUrl::RemoveFragment), page);
    EXPECT_EQ(w.afterPage("document.getElementById('l').click()").simplified().remove(' '), "lfquerykept");
}

TEST(PageRequests, ACookieOfOneRunIsSentWithTheNextF9AndASessionCounts)
{
    Window w;
    ASSERT_TRUE(w.run("setcookie('seen', 'yes'); echo 'set';"));
    ASSERT_TRUE(w.run("echo $_COOKIE['seen'] ?? 'none';"));
    EXPECT_EQ(w.text().trimmed(), "yes");
    const QByteArray counter = "session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo 'n=', $_SESSION['n'];";
    for (const char *want : {"n=1", "n=2", "n=3"}) {
        ASSERT_TRUE(w.run(counter));
        EXPECT_EQ(w.text().trimmed(), want);
    }
}

TEST(PageRequests, BackAfterAFormSubmitShowsTheFormPageWithoutARun)
{
    Window w;
    ASSERT_TRUE(w.run("if (isset($_POST['name'])) { echo 'Hello, ', $_POST['name']; }"
                      " else { echo '<form method=post><input name=name value=Ann><button id=go>go</button></form>'; }"));
    const QUrl formPage = w.form.viewer->url();
    EXPECT_EQ(w.afterPage("document.getElementById('go').click()").trimmed(), "Hello, Ann");
    const QUrl greeting = w.form.viewer->url();
    const std::string output = w.form.runner.lastOutput();
    w.form.viewer->setFocus();
    QTest::keyClick(w.form.viewer->focusProxy() ? w.form.viewer->focusProxy() : w.form.viewer, Qt::Key_Left,
                    Qt::AltModifier);
    for (int i = 0; i < 100 && w.form.viewer->url() != formPage; ++i)
        QTest::qWait(50);
    ASSERT_EQ(w.form.viewer->url(), formPage);
    for (int i = 0; i < 200 && evaluate(w.form.viewer, "document.readyState").toString() != "complete"; ++i)
        QTest::qWait(50);
    EXPECT_EQ(evaluate(w.form.viewer, "document.forms.length").toInt(), 1);
    EXPECT_EQ(w.form.runner.lastOutput(), output) << "no run";
    w.form.viewer->goForward();
    for (int i = 0; i < 100 && w.form.viewer->url() != greeting; ++i)
        QTest::qWait(50);
    for (int i = 0; i < 200 && evaluate(w.form.viewer, "document.readyState").toString() != "complete"; ++i)
        QTest::qWait(50);
    EXPECT_EQ(w.text().trimmed(), "Hello, Ann");
    EXPECT_EQ(w.form.runner.lastOutput(), output) << "no run";
}

TEST(PageRequests, ABodyOverPostMaxSizeGivesPhpsWarningAndAnEmptyPost)
{
    // A small limit of the user's engine settings, so that the body stays small.
    WorkingFolder settings;
    settings.write("limits.ini", "post_max_size = 64K\n");
    const QByteArray oldIni = qgetenv("ZELTOPHP_INI");
    qputenv("ZELTOPHP_INI", settings.file("limits.ini").toUtf8());
    Window w;
    ASSERT_TRUE(w.run("echo '<form method=post><textarea name=t id=t></textarea></form>', 'count=', count($_POST);"));
    const QString page = w.afterPage("document.getElementById('t').value = 'x'.repeat(70000);"
                                     " document.forms[0].requestSubmit()");
    qputenv("ZELTOPHP_INI", oldIni);
    EXPECT_TRUE(page.contains("POST Content-Length of 70002 bytes exceeds the limit of 65536 bytes"))
        << page.left(300).toStdString();
    EXPECT_TRUE(page.contains("count=0")) << page.right(100).toStdString();
}

TEST(PageRequests, AFormTooLargeToHandOverGivesANoticeAndNoRun)
{
    Window w;
    ASSERT_TRUE(w.run("echo '<form method=post enctype=multipart/form-data><input type=file name=f id=f></form>';"));
    const std::string output = w.form.runner.lastOutput();
    const QString page = w.afterPage(
        "(() => { const t = new DataTransfer(); t.items.add(new File([new Uint8Array(65 * 1048576)], 'huge.bin'));"
        " const f = document.getElementById('f'); f.files = t.files; f.form.requestSubmit(); })()");
    EXPECT_TRUE(page.startsWith("Форма не отправлена: в ней 65.0 МБ")) << page.toStdString();
    EXPECT_EQ(w.form.runner.lastOutput(), output) << "no run";
}

TEST(PageRequests, AFormSentByThePagesOwnScriptIsTakenToo)
{
    Window w;
    ASSERT_TRUE(w.run("echo '<form method=post><input name=a value=1></form>', $_SERVER['REQUEST_METHOD'], json_encode($_POST);"));
    EXPECT_EQ(w.afterPage("document.forms[0].submit()").trimmed().toStdString(),
              R"(POST{"a":"1"})");
}

TEST(PageRequests, F9sRedirectToThePagesOwnAddressIsFollowed)
{
    Window w;
    ASSERT_TRUE(w.run("if (!isset($_GET['done'])) { header('Location: ?done=1', true, 303); echo 'moved'; }"
                      " else { echo 'done=', $_GET['done'], ' ', $_SERVER['REQUEST_METHOD']; $_GET = []; }"));
    EXPECT_EQ(w.text().trimmed(), "done=1 GET");
    // Elsewhere: the page is shown as it came.
    ASSERT_TRUE(w.run("header('Location: https://example.com/', true, 302); echo 'stays';"));
    EXPECT_EQ(w.text().trimmed(), "stays");
}

TEST(PageRequests, APageMadeByOpenAsksTheOpenedFile)
{
    Window w;
    w.folder.write("page.php", "<?php echo basename(__FILE__), ' ', $_GET['n'] ?? 'none'; ?>"
                               "<p><a id=l href='?n=2'>next</a></p>");
    w.form.openFile(w.folder.file("page.php"));
    ASSERT_TRUE(waitForLoad(w.form.viewer));
    // The editor's text is no longer the file's: the file runs all the same.
    w.form.editor->setTextBytes("echo 'the editor';");
    EXPECT_EQ(w.afterPage("document.getElementById('l').click()").trimmed().split('\n').first().toStdString(),
              "page.php 2");
}
