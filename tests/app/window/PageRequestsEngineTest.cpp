// The viewer as an ordinary browser of the program's server over the real engine: links,
// forms, a redirect and location changes ask the server, which runs the editor's script
// as that request; the page's requests leave the carried variables alone; cookies and
// sessions are the browser's and reach F9's runs too.
#include "app/support/EngineWindow.h"
#include "bridge/BridgeLibrary.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
struct Window : EngineWindow {
    Window()
    {
        // Without the start-up run's variables, which every later run carries.
        ScriptVariables none(nullptr);
        form.runner().setVariables(none);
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
        QByteArray page; // printed before the echo of what the script sees
        QString action;  // done in the page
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
         "document.getElementById('l').click()", R"(GET|{"done":"1"}|[]|[]|referer)"},
    };
    for (const auto &c : cases) {
        QByteArray code = c.page;
        // The redirect's page is PHP before the echo; the others are markup printed by it.
        if (!code.startsWith("if"))
            code = "echo \"" + code.replace('"', "\\\"") + "\";";
        else
            code.replace("<a id=l href='?go=1'>go</a>", "echo \"<p><a id=l href='?go=1'>go</a></p>\";");
        ScriptVariables none(nullptr);
        w.form.runner().setVariables(none);
        ASSERT_TRUE(w.run(code + Echo)) << c.what;
        EXPECT_EQ(w.after(c.action).trimmed().split(QLatin1Char('\n')).last().toStdString(), c.want.toStdString())
            << c.what;
    }
}

TEST(PageRequests, APageRequestHasItsOwnQueryAndLeavesTheCarriedVariablesAlone)
{
    Window w;
    ASSERT_TRUE(w.run("$_GET['a'] = 'carried'; $_GET['b'] = 'kept';"));
    ASSERT_TRUE(w.run("echo \"<a id=l href='?page=2'>l</a><a id=f href='#end'>f</a><p id=end>\", json_encode($_GET);"
                      " $_GET['fromPage'] = 'x';"));
    EXPECT_EQ(w.text().simplified().remove(' ').toStdString(), R"(lf{"a":"carried","b":"kept"})");
    // The page is shown at the script's address with the variables as its query.
    EXPECT_EQ(w.form.viewer()->url().query(QUrl::FullyEncoded).toStdString(), "a=carried&b=kept");
    const QUrl page = w.form.viewer()->url();
    evaluate(w.form.viewer(), "document.getElementById('f').click()");
    QTest::qWait(300);
    EXPECT_EQ(w.form.viewer()->url().adjusted(QUrl::RemoveFragment), page) << "a move within the page";
    EXPECT_EQ(w.after("document.getElementById('l').click()").simplified().remove(' ').toStdString(),
              R"(lf{"page":"2"})");
    // F9 starts from what the last F9 left: no page, and what the page request set is not kept.
    ASSERT_TRUE(w.run("echo json_encode($_GET), ' ', $_SERVER['QUERY_STRING'];"));
    EXPECT_EQ(w.text().trimmed().toStdString(),
              R"({"a":"carried","b":"kept","fromPage":"x"} a=carried&b=kept&fromPage=x)");
}

TEST(PageRequests, ACookieOfOneRunIsSentWithTheNextF9AndASessionCounts)
{
    Window w;
    ASSERT_TRUE(w.run("setcookie('seen', 'yes'); echo 'set';"));
    ASSERT_TRUE(w.run("echo $_COOKIE['seen'] ?? 'none';"));
    EXPECT_EQ(w.text().trimmed(), "yes");
    const QByteArray counter =
        "session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo 'n=', $_SESSION['n'];";
    for (const char *want : {"n=1", "n=2", "n=3"}) {
        ASSERT_TRUE(w.run(counter));
        EXPECT_EQ(w.text().trimmed(), want);
    }
}

TEST(PageRequests, BackAfterAFormSubmitShowsTheFormPage)
{
    Window w;
    ASSERT_TRUE(
        w.run("if (isset($_POST['name'])) { echo 'Hello, ', $_POST['name']; }"
              " else { echo '<form method=post><input name=name value=Ann><button id=go>go</button></form>'; }"));
    // A user's click: the browser goes back only to pages the user left by a gesture.
    const QVariantList box = evaluate(w.form.viewer(), "(r => [r.left + r.width / 2, r.top + r.height / 2])"
                                                       "(document.getElementById('go').getBoundingClientRect())")
                                 .toList();
    ASSERT_EQ(box.size(), 2);
    QWidget *surface = w.form.viewer()->focusProxy() ? w.form.viewer()->focusProxy() : w.form.viewer();
    QSignalSpy loads(w.form.viewer(), &QWebEngineView::loadFinished);
    // The browser may drop the very first input of a page it has only just shown, while
    // the machine is busy: the click is given again until the page has seen it press.
    evaluate(w.form.viewer(), "window.pressed = false; document.addEventListener('mousedown', () => "
                              "{ window.pressed = true; }, true); true");
    for (int tries = 0; tries < 5; ++tries) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
        QTest::qWait(300);
        if (!loads.isEmpty() || evaluate(w.form.viewer(), "window.pressed === true").toBool())
            break;
    }
    EXPECT_EQ((w.waitForPage(loads) ? w.text() : QString()).trimmed(), "Hello, Ann");
    w.form.viewer()->setFocus();
    QTest::keyClick(surface, Qt::Key_Left, Qt::AltModifier);
    // From the browser's cache of pages, or asked again: either way the form page.
    for (int i = 0; i < 200 && evaluate(w.form.viewer(), "document.forms.length").toInt() != 1; ++i)
        QTest::qWait(50);
    EXPECT_EQ(evaluate(w.form.viewer(), "document.forms.length").toInt(), 1);
    EXPECT_EQ(w.text().trimmed(), "go");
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
    const QString page = w.after("document.getElementById('t').value = 'x'.repeat(70000);"
                                 " document.forms[0].requestSubmit()");
    qputenv("ZELTOPHP_INI", oldIni);
    EXPECT_TRUE(page.contains("POST Content-Length of 70002 bytes exceeds the limit of 65536 bytes"))
        << page.left(300).toStdString();
    EXPECT_TRUE(page.contains("count=0")) << page.right(100).toStdString();
}

TEST(PageRequests, AFormSentByThePagesOwnScriptIsTakenToo)
{
    Window w;
    ASSERT_TRUE(w.run(
        "echo '<form method=post><input name=a value=1></form>', $_SERVER['REQUEST_METHOD'], json_encode($_POST);"));
    EXPECT_EQ(w.after("document.forms[0].submit()").trimmed().toStdString(), R"(POST{"a":"1"})");
}

TEST(PageRequests, F9sRedirectToThePagesOwnAddressIsFollowed)
{
    Window w;
    ASSERT_TRUE(w.run("if (!isset($_GET['done'])) { header('Location: ?done=1', true, 303); echo 'moved'; }"
                      " else { echo 'done=', $_GET['done'], ' ', $_SERVER['REQUEST_METHOD']; $_GET = []; }"));
    for (int i = 0; i < 100 && w.text().trimmed() != "done=1 GET"; ++i)
        QTest::qWait(50);
    EXPECT_EQ(w.text().trimmed(), "done=1 GET");
}

TEST(PageRequests, APageMadeByOpenAsksTheEditorsTextAsTheFile)
{
    Window w;
    w.folder.write("page.php", "<?php echo basename(__FILE__), ' ', $_GET['n'] ?? 'none'; ?>"
                               "<p><a id=l href='?n=2'>next</a></p>");
    w.form.openFile(w.folder.file("page.php"));
    ASSERT_TRUE(waitForLoad(w.form.viewer()));
    EXPECT_EQ(w.form.viewer()->url().path().toStdString(), "/page.php");
    // Edited and not saved: the page's request runs the editor's text, read as the file is.
    w.form.editor()->setTextBytes("edited <?php echo basename(__FILE__), ' ', $_GET['n'] ?? 'none'; ?>"
                                  "<p><a id=l href='?n=3'>next</a></p>");
    EXPECT_EQ(w.after("document.getElementById('l').click()").trimmed().split('\n').first().toStdString(),
              "edited page.php 2");
}

TEST(PageRequests, APageRequestOfTheEditorsScriptMarksItsLinesAsF9Does)
{
    Window w;
    ASSERT_TRUE(w.run("echo '<a id=l href=\"?warn=1\">warn</a>';\n"
                      "if (isset($_GET['warn'])) echo $undefined;\n"));
    EXPECT_TRUE(w.form.editor()->lineMarks().isEmpty());
    w.after("document.getElementById('l').click()");
    for (int i = 0; i < 100 && w.form.editor()->lineMarks().isEmpty(); ++i)
        QTest::qWait(20);
    const auto marks = w.form.editor()->lineMarks();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().line, 1) << "the second line, counted from 0";
}

// 100 000 carried variables: an address of their query would be past the browser's
// limit of an address's length (2 MiB), yet F9 shows the page, which sees them all in
// $_GET and its query; a reload of the page asks that same query.
TEST(PageRequests, F9WithAHundredThousandCarriedVariablesShowsThePage)
{
    Window w;
    ASSERT_TRUE(w.run("for ($i = 0; $i < 100000; $i++) $_GET['name' . $i] = 'value_' . $i;"));
    ASSERT_EQ(w.form.runner().variables().count(), 100000);
    const QByteArray echo = "echo count($_GET), ' ', $_GET['name99999'], ' ', strlen($_SERVER['QUERY_STRING']),"
                            " ' ', strlen($_SERVER['REQUEST_URI']), ' ', $_SERVER['REQUEST_METHOD'];";
    ASSERT_TRUE(w.run(echo));
    EXPECT_EQ(w.text().trimmed().toStdString(), "100000 value_99999 2177779 2177781 GET");
    EXPECT_LT(w.form.viewer()->url().toEncoded().size(), 200);
    // The reload is a request of the page's address with that query, which PHP parses
    // itself, as for any address, under its own max_input_vars.
    const std::string reloaded = w.after("location.reload()").toStdString();
    EXPECT_NE(reloaded.find("Input variables exceeded 1000"), std::string::npos) << reloaded;
    EXPECT_NE(reloaded.find("2177779 2177781 GET"), std::string::npos) << reloaded;
}
