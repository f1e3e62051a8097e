// The marks real PHP scripts leave in the editor after a run, and where a click on an
// error message in the page takes the caret.
#include "app/support/AppTestSupport.h"
#include "app/support/RealEngine.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

// The marks as "line:kind" words, lines from 1, kind W or E.
std::string describe(const PhpEditor &editor)
{
    // Marks come out in the order lineMarks() gives them, so an expected string fixes the order as
    // well as the content: warnings on indexes 0 and 1 read "1:W 2:W", and an editor without marks
    // gives an empty string. A kind other than Error is written as W.
    QStringList words;
    for (const LineMark &m : editor.lineMarks())
        words << QStringLiteral("%1:%2").arg(m.line + 1).arg(m.kind == LineMarkKind::Error ? "E" : "W");
    return words.join(' ').toStdString();
}

// One window on the real engine, which every case below uses in turn: each runs its own
// scripts and clicks and leaves nothing the next one looks at.
struct EngineMarksWindow {
    // The window's settings file lies in the test's own folder, so folder must already be
    // constructed when form is; the order of the members below sees to that.
    EngineMarksWindow() : form(nullptr, folder.file("ZeltoPHP.INI")) {}
    // The window shown and active (the page is laid out in the shown viewer, and clicks
    // go to the active window).
    bool active()
    {
        // The answer has to be asserted by the caller: on a window that did not become active, the
        // clicks and the focus checks that follow would fail for reasons of their own.
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

    void scriptsAndTheMarksTheyLeave();
    void openMarksTheOpenedFile();
    void aClickOnAnErrorMessageTakesTheCaretToItsLine();
    void aClickOnAPlainTextErrorMessageTakesTheCaretToItsLine();
    void noPageScriptMovesTheCaretOrTakesTheFocus();
    void aDragOverAnErrorMessageSelectsItWhereAClickMovesTheCaret();

    // The order matters in both directions. Engine, folder and recorder exist before the window is
    // built, and since members are destroyed in reverse, the window goes first while its folder
    // and engine are still there. The recorder also collects the boxes of all the cases, so a box
    // from one case still fails the checks of a later one.
    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form;
};

// Runs each script by its button and compares the complete set of marks. The marks are read
// straight after click() with no wait, so this relies on the run being finished and its marks set
// by the time click() returns.
void EngineMarksWindow::scriptsAndTheMarksTheyLeave()
{
    folder.write("inc.php", "<?php\necho $in_include;\n");
    const struct {
        const char *name;
        QByteArray text;
        // A pointer to the getter rather than a button, so that one table can serve both ways of
        // running; the loop calls it on form.
        QToolButton *(MainWindow::*button)() const; // Run or Run with tags
        const char *marks;
    } cases[] = {
        {"an undefined variable on line 3", "echo 1;\r\necho 2;\r\necho $x;\r\n", &MainWindow::runButton, "3:W"},
        {"a fatal error on line 2", "echo 1;\r\nundefined_fn();\r\n", &MainWindow::runButton, "2:E"},
        {"trigger_error in a function called from line 5",
         "function f() {\r\n  trigger_error('mind', E_USER_WARNING);\r\n}\r\n\r\nf();\r\n", &MainWindow::runButton,
         "2:W"},
        {"an error in an included file", "echo 1;\r\ninclude 'inc.php';\r\n", &MainWindow::runButton, ""},
        {"eval()'d code", "eval('echo $y;');\r\n", &MainWindow::runButton, ""},
        {"an uncaught exception", "echo 1;\r\n\r\nthrow new Exception('boom');\r\n", &MainWindow::runButton, "3:E"},
        {"a deprecation and a warning", "strlen(null);\r\necho $a;\r\n", &MainWindow::runButton, "1:W 2:W"},
        {"Run with tags keeps the lines", "<?php\r\necho 1;\r\necho $x;\r\n?>\r\n", &MainWindow::runWithTagsButton,
         "3:W"},
        {"a clean script", "echo 'clean';\r\n", &MainWindow::runButton, ""},
        {"an unclosed brace, reported past the last line", "echo 1;\r\nfunction f() {\r\n", &MainWindow::runButton,
         "2:E"},
        {"an unclosed brace, no line break at the end", "function f() {", &MainWindow::runButton, "1:E"},
    };
    // The comparison is exact, so a mark left by the case before fails the next one: "2:W" from
    // trigger_error, for instance, must be gone when the included file's case expects an empty
    // string.
    for (const auto &c : cases) {
        form.editor()->setTextBytes(c.text);
        (form.*c.button)()->click();
        EXPECT_EQ(describe(*form.editor()), c.marks) << c.name;
    }
    // F8 finds the unclosed brace's mark.
    form.editor()->setTextBytes("$a = 1;\r\nfunction f() {\r\n  echo $a;\r\n");
    form.runButton()->click();
    form.editor()->setCursorPosition(0, 0);
    ASSERT_TRUE(form.editor()->goToNextLineMark());
    int line = -1, index = -1;
    form.editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 2);
    // rfind with position 0 can match at the start of the text alone, so this asks whether the
    // tooltip begins with the message and leaves the rest of PHP's wording open.
    EXPECT_EQ(form.editor()->lineMarkToolTip(2).toStdString().rfind("Parse error: Unclosed '{'", 0), 0u)
        << form.editor()->lineMarkToolTip(2).toStdString();
    form.editor()->setTextBytes("echo 1;\r\necho $x;\r\n");
    form.runButton()->click();
    EXPECT_EQ(form.editor()->lineMarkToolTip(1).toStdString(), "Warning: Undefined variable $x");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

void EngineMarksWindow::openMarksTheOpenedFile()
{
    folder.write("page.php", "<html>\n<?php\ninclude 'inc.php';\necho $x;\n?>\n</html>\n");
    folder.write("inc.php", "<?php echo $in_include;\n");
    // Must be in place before the click on Open, since the dialog is answered while that click is
    // being handled; the count checked afterwards shows that exactly one dialog came up.
    DialogAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
        name->setText(folder.file("page.php"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    form.editor()->setTextBytes("echo $before;\r\n");
    form.runButton()->click();
    ASSERT_EQ(describe(*form.editor()), "1:W");
    form.openButton()->click();
    EXPECT_EQ(answer.answered, 1);
    EXPECT_EQ(form.editor()->lineBytes(3), "echo $x;");
    EXPECT_EQ(describe(*form.editor()), "4:W") << "the file's own line, not the included file's";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// The point (in the page, which is the viewer's surface) at the middle of the first text
// node (or element) the expression picks; with `word`, at the middle of that word of
// the picked text node; with `end`, at the left or right end of it.
QPoint pointInPage(OutputViewer *viewer, const QString &pick, const QString &word = QString(), int end = 0)
{
    // Pick is pasted in as a JavaScript expression and word between single quotes, so word may not
    // contain a quote. Both are filled in by one arg() call, which keeps a marker inside pick from
    // being replaced by word. The rectangle is the first line box of the range: with left 10 and
    // width 40 the point is at x 30, with end -1 at 11, with end 1 at 49. Coordinates are relative
    // to the visible part of the page, so the target must be scrolled into view.
    const QString script = QStringLiteral(R"JS(
        (function () {
          var target = %1, word = '%2', end = %3;
          var range = document.createRange();
          if (word) {
            var at = target.data.indexOf(word);
            range.setStart(target, at);
            range.setEnd(target, at + word.length);
          } else {
            range.selectNodeContents(target);
          }
          var r = range.getClientRects()[0];
          var x = end < 0 ? r.left + 1 : end > 0 ? r.right - 1 : r.left + r.width / 2;
          return [Math.round(x), Math.round(r.top + r.height / 2)];
        })())JS")
                               .arg(pick, word)
                               .arg(end);
    // If the expression picks nothing, the script throws and no pair comes back. That is recorded
    // with EXPECT, as ASSERT cannot be used in a function that returns a value, and the null point
    // is returned, so the caller goes on and may fail once more.
    const QVariantList xy = evaluate(viewer, script).toList();
    EXPECT_EQ(xy.size(), 2) << pick.toStdString() << " in "
                            << evaluate(viewer, "document.body.innerHTML").toString().toStdString();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
}

QWidget *surfaceOf(OutputViewer *viewer)
{
    // A web view hands its input to an inner widget, which it names as its focus proxy. Mouse and
    // key events have to be sent to that widget to reach the page, and it is also the one that
    // holds the focus.
    return viewer->focusProxy() ? viewer->focusProxy() : viewer;
}

// A user's click there, as the window system delivers it.
void clickInPage(OutputViewer *viewer, const QString &pick, const QString &word = QString())
{
    const QPoint at = pointInPage(viewer, pick, word);
    QTest::mouseClick(surfaceOf(viewer), Qt::LeftButton, {}, at);
}

// The first <b> whose text is `text`, or the text node right after it.
QString bold(const char *text, bool textAfter = false)
{
    // PHP's HTML message is a bold caption, the message as a plain text node, then the file and
    // the line in bold. The text after the caption is therefore the message itself. Without a
    // matching caption the expression gives undefined and pointInPage reports it.
    return QStringLiteral(
               "Array.from(document.querySelectorAll('b')).find(function (b) { return b.textContent === '%1'; })%2")
        .arg(QLatin1String(text), textAfter ? QStringLiteral(".nextSibling") : QString());
}

// The error clicks a viewer reports (file, line), in order, for as long as this lives.
struct ReportedClicks {
    // The lambda writes to this object's list, so the connection is bound to receiver, a member:
    // when the object goes at the end of a test function, the connection ends with it although the
    // viewer lives on.
    explicit ReportedClicks(OutputViewer *viewer)
    {
        QObject::connect(viewer, &OutputViewer::errorLineClicked, &receiver, [this](const QString &file, int line) {
            list.append({file, line});
        });
    }
    int count() const { return static_cast<int>(list.size()); }
    // Needs at least one report; the callers assert the count before they ask for it.
    const QPair<QString, int> &last() const { return list.back(); }
    // Waits until there is one more report than `seen`: they come over the page's
    // channel, a little later. Up to 5 s when one is expected; 1 s to see none come.
    void waitForOneMore(int seen, bool expected) const
    {
        // Running out of time is no failure here: the caller compares count() afterwards. An
        // unexpected report ends the wait early, so the long limit costs time just when something
        // is missing.
        const int limit = expected ? 5000 : 1000;
        for (int waited = 0; waited < limit && count() == seen; waited += 50)
            QTest::qWait(50);
    }

    QObject receiver;
    QList<QPair<QString, int>> list;
};

int caretLine(const PhpEditor &editor)
{
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    return index == 0 ? line : -1;
}

// Clicks on different parts of PHP's HTML messages and checks the report, the caret and the focus.
// The page is compared with its state before the clicks at the end, so following a click may not
// alter the document.
void EngineMarksWindow::aClickOnAnErrorMessageTakesTheCaretToItsLine()
{
    folder.write("inc.php", "<?php\n\n\n\n\n\n\necho $in_include;\n");
    ReportedClicks reports(form.viewer());
    ASSERT_TRUE(active());
    form.editor()->setTextBytes("echo 'plain output';\r\ninclude 'inc.php';\r\necho 3;\r\necho $x;\r\n"
                                "\r\nthrow new Exception('boom');\r\n");
    form.runButton()->click();
    // The marks are there when click() returns, but the page loads in the viewer on its own time;
    // its elements can be looked up after this wait.
    ASSERT_TRUE(waitForLoad(form.viewer()));
    const QString before = evaluate(form.viewer(), "document.documentElement.outerHTML").toString();
    ASSERT_TRUE(before.contains("on line <b>4</b>")) << before.toStdString();

    const struct {
        const char *name;
        QString pick;
        int line; // where the caret ends, from 1; 0: it stays
    } cases[] = {
        {"plain output", "document.body.firstChild", 0},
        {"the warning of an included file", bold("Warning"), 0},
        {"the caption of the warning for line 4", QStringLiteral("document.querySelectorAll('b')[3]"), 4},
        {"the message of the uncaught exception", bold("Fatal error", true), 6},
        {"the message of the warning for line 4", QStringLiteral("document.querySelectorAll('b')[3].nextSibling"), 4},
    };
    for (const auto &c : cases) {
        // Column 2 makes caretLine give -1 until a jump happens, and the focus starts in the
        // viewer so that finding it in the editor later proves that the click moved it.
        form.editor()->setCursorPosition(1, 2);
        form.viewer()->setFocus();
        const int reported = reports.count();
        clickInPage(form.viewer(), c.pick);
        reports.waitForOneMore(reported, c.line != 0);
        // For these places the caret alone is checked; whether the viewer reported the click is
        // left open, unlike in the plain text test, which also requires that no report came.
        if (c.line == 0) {
            EXPECT_EQ(caretLine(*form.editor()), -1) << c.name << ": the caret stays";
            continue;
        }
        ASSERT_EQ(reports.count(), reported + 1) << c.name;
        EXPECT_EQ(reports.last().first.toStdString(), "Command line code") << c.name;
        EXPECT_EQ(caretLine(*form.editor()), c.line - 1) << c.name;
        EXPECT_TRUE(form.editor()->hasFocus()) << c.name;
    }
    EXPECT_EQ(evaluate(form.viewer(), "document.documentElement.outerHTML").toString(), before)
        << "the page is not changed";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// With html_errors off the messages have no elements of their own to click on, so the place is
// found by a word inside a text node. Output and messages run together there, and a click on
// "before" must still count as plain output.
void EngineMarksWindow::aClickOnAPlainTextErrorMessageTakesTheCaretToItsLine()
{
    ReportedClicks reports(form.viewer());
    ASSERT_TRUE(active());
    form.editor()->setTextBytes("ini_set('html_errors', '0');\r\necho 'before';\r\necho $x;\r\n"
                                "throw new Exception('boom');\r\n");
    form.runButton()->click();
    ASSERT_TRUE(waitForLoad(form.viewer()));
    // Picks the first text node of the body that contains a warning. The words of all three cases
    // are searched for in this one node; a word missing from it would make pointInPage fail.
    const QString text = "Array.from(document.body.childNodes).find(function (n) { return n.nodeType === 3 && "
                         "n.data.indexOf('Warning:') >= 0; })";
    const struct {
        const char *word;
        int line;
    } cases[] = {{"before", 0}, {"Undefined variable", 3}, {"thrown in", 4}};
    for (const auto &c : cases) {
        form.editor()->setCursorPosition(0, 2);
        const int reported = reports.count();
        clickInPage(form.viewer(), text, c.word);
        reports.waitForOneMore(reported, c.line != 0);
        if (c.line == 0) {
            EXPECT_EQ(reports.count(), reported) << c.word;
            EXPECT_EQ(caretLine(*form.editor()), -1) << c.word;
            continue;
        }
        ASSERT_EQ(reports.count(), reported + 1) << c.word;
        EXPECT_EQ(caretLine(*form.editor()), c.line - 1) << c.word;
    }
}

// With Xdebug loaded in its develop mode (through a folder of the test's own, after
// the tests' extensions) the marks and F8 come as ever, the page shows Xdebug's error
// tables, and a click on their headings or call-stack cells takes the caret there.
TEST(WithXdebugLoaded, MarksF8AndClicksOnItsErrorTables)
{
    QTemporaryDir xdebug;
    ASSERT_TRUE(xdebug.isValid());
    QFile ini(xdebug.filePath("99-xdebug.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("zend_extension=xdebug.so\nxdebug.mode=develop\n");
    // Closing writes the buffered lines to disk, which has to happen before the engine starts and
    // PHP reads its ini files.
    ini.close();
    const QByteArray extensions = qgetenv("PHP_INI_SCAN_DIR");
    // The folder is appended to the list instead of replacing it, so the extensions the tests need
    // are still loaded. It must be set before the first run, because a process takes its
    // environment over when it starts.
    qputenv("PHP_INI_SCAN_DIR", extensions + ":" + xdebug.path().toUtf8());
    RealEngine engine; // its engine host starts with the first run, under these extensions
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    ReportedClicks reports(form.viewer());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.editor()->setTextBytes("echo 'before';\r\nfunction f() {\r\n  echo $x;\r\n}\r\nf();\r\n"
                                "throw new Exception('boom');\r\n");
    form.runButton()->click();
    ASSERT_TRUE(waitForLoad(form.viewer()));
    EXPECT_EQ(describe(*form.editor()), "3:W 6:E");
    form.editor()->setCursorPosition(0, 0);
    ASSERT_TRUE(form.editor()->goToNextLineMark()) << "F8";
    EXPECT_EQ(caretLine(*form.editor()), 2);
    const QString page = evaluate(form.viewer(), "document.documentElement.outerHTML").toString();
    ASSERT_TRUE(page.contains("xdebug-error")) << page.toStdString();

    const QString heading = QStringLiteral("document.querySelectorAll('table.xdebug-error th')[0].lastChild");
    const QString stackCell = QStringLiteral(
        "Array.from(document.querySelectorAll('table.xdebug-error')[0].rows).slice(-1)[0].lastChild.firstChild");
    const QString mainCell = QStringLiteral(
        "Array.from(document.querySelectorAll('table.xdebug-error')[0].rows).slice(-2)[0].lastChild.firstChild");
    // The second table may lie below the visible part, where a click could not reach it. It is
    // scrolled into view while the expression is evaluated, before the rectangle is measured. This
    // moves the page for good, so the case stands last, after those that measure the unscrolled
    // page.
    const QString thrown = QStringLiteral("(function () { var t = document.querySelectorAll('table.xdebug-error')[1];"
                                          " t.scrollIntoView(); return t.rows[0].cells[0].lastChild; })()");
    const struct {
        const char *name;
        QString pick;
        int line;   // the line reported, from 1; 0: none
        bool caret; // the caret goes there (a place the run reported)
    } cases[] = {
        {"plain output", "document.body.firstChild", 0, false},
        {"the warning's heading", heading, 3, true},
        {"the call stack's cell of f(), called on line 5", stackCell, 5, false},
        {"the call stack's cell of {main}, line 0", mainCell, 0, false},
        {"the uncaught exception's heading", thrown, 6, true},
    };
    for (const auto &c : cases) {
        form.editor()->setCursorPosition(1, 2);
        form.viewer()->setFocus();
        const int reported = reports.count();
        clickInPage(form.viewer(), c.pick);
        reports.waitForOneMore(reported, c.line != 0);
        if (c.line == 0) {
            EXPECT_EQ(reports.count(), reported) << c.name;
            continue;
        }
        ASSERT_EQ(reports.count(), reported + 1) << c.name;
        EXPECT_EQ(reports.last().first.toStdString(), "Command line code") << c.name;
        EXPECT_EQ(reports.last().second, c.line) << c.name;
        EXPECT_EQ(caretLine(*form.editor()), c.caret ? c.line - 1 : -1) << c.name;
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    qputenv("PHP_INI_SCAN_DIR", extensions);
}

// Whether the caret and the focus are still where the user left them: the caret at the
// editor's line 1, column 2 and the focus in the page.
void expectCaretAndFocusStay(MainWindow &form, const char *name)
{
    int line = -1, index = -1;
    form.editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(line * 100 + index, 2) << name << ": the caret stays";
    EXPECT_FALSE(form.editor()->hasFocus()) << name << ": the editor takes no focus";
    EXPECT_TRUE(surfaceOf(form.viewer())->hasFocus()) << name << ": the page keeps the focus";
}

// Sets the state that expectCaretAndFocusStay compares with. The focus may arrive with a delay, so
// it is awaited for up to 2 s; if it does not come, the later check of the page's focus fails.
void focusThePage(MainWindow &form)
{
    form.editor()->setCursorPosition(0, 2);
    form.viewer()->setFocus();
    surfaceOf(form.viewer())->setFocus();
    for (int i = 0; i < 100 && !surfaceOf(form.viewer())->hasFocus(); ++i)
        QTest::qWait(20);
}

// Each case has a frame that looks like a reported error but lacks one condition for a jump: a
// real user's click, a line the run reported, or the origin of the run's page.
void EngineMarksWindow::noPageScriptMovesTheCaretOrTakesTheFocus()
{
    ASSERT_TRUE(active());
    // The first <b> of PHP's frame for line 1, and a fake frame for line 2 (which the
    // run never reports).
    const QString caption = QStringLiteral("document.querySelectorAll('b')[0]");
    const QByteArray fakeFrame = "echo \"<br />\\n<b>Warning</b>:  Faked in <b>Command line code</b> on line "
                                 "<b>2</b><br />\\n\";\r\necho 'end';\r\n";
    const struct {
        const char *name;
        QByteArray script;
        bool userClicks;  // the user clicks on the frame's caption
        bool otherOrigin; // the page is shown again at another origin
    } cases[] = {
        {"synthetic clicks on a frame the run reported",
         "echo $x;\r\necho '<script>setInterval(function () { var b = document.querySelector(\"b\");"
         " var r = b.getBoundingClientRect(); b.dispatchEvent(new MouseEvent(\"click\", {bubbles: true,"
         " cancelable: true, view: window, clientX: r.left + 2, clientY: r.top + 2, button: 0})); b.click(); },"
         " 100);</script>';\r\n",
         false, false},
        {"a user's click on a frame for a line the run never reported", fakeFrame, true, false},
        {"a user's click on a reported frame in a page of another origin", "echo $x;\r\necho 'end';\r\n", true, true},
    };
    for (const auto &c : cases) {
        form.editor()->setTextBytes(c.script);
        form.runButton()->click();
        ASSERT_TRUE(waitForLoad(form.viewer())) << c.name;
        // Without a frame in the page nothing could move the caret, and the case would pass
        // without testing anything.
        ASSERT_TRUE(evaluate(form.viewer(), "document.body.innerHTML").toString().contains("on line <b>")) << c.name;
        if (c.otherOrigin) {
            QUrl other = form.viewer()->url();
            other.setHost(QStringLiteral("127.0.0.2"));
            form.viewer()->setHtml(evaluate(form.viewer(), "document.documentElement.outerHTML").toString(), other);
            ASSERT_TRUE(waitForLoad(form.viewer())) << c.name;
        }
        focusThePage(form);
        if (c.userClicks)
            clickInPage(form.viewer(), caption);
        // Nothing signals that a report will not come, so a fixed time is given to it. The
        // scripted clicks repeat every 100 ms and get about fifteen rounds in this time.
        QTest::qWait(1500);
        expectCaretAndFocusStay(form, c.name);
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

// Selecting text in a message must not count as a click on it. A drag and a double-click are tried
// first, and a plain click on the same message at the end shows that it does respond, so the caret
// staying before was no accident.
void EngineMarksWindow::aDragOverAnErrorMessageSelectsItWhereAClickMovesTheCaret()
{
    ASSERT_TRUE(active());
    form.editor()->setTextBytes("echo 'first';\r\necho $x;\r\n");
    form.runButton()->click();
    ASSERT_TRUE(waitForLoad(form.viewer()));
    QWidget *surface = surfaceOf(form.viewer());
    const QString message = bold("Warning", true);

    focusThePage(form);
    const QPoint from = pointInPage(form.viewer(), bold("Warning"), QString(), -1);
    const QPoint to = pointInPage(form.viewer(), message, QString(), 1);
    // The drag is made again while the browser drops a freshly shown page's first input
    // (the selection stays empty then).
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        // Ten moves with the button held, each a tenth of the way, the last exactly at the end
        // point: a page extends a selection through moves, so a press and a release alone would
        // not do.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(surface, from + (to - from) * step / 10, 10);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to, 10);
        QTest::qWait(1000);
        if (evaluate(form.viewer(), "window.getSelection().toString()").toString().contains("Undefined variable"))
            break;
    }
    expectCaretAndFocusStay(form, "a drag over the message");
    // Emptied first, so that text left from elsewhere cannot pass for the copied message. The copy
    // reaches the clipboard with a delay: each key press is given up to 1 s, and there are at most
    // three.
    QApplication::clipboard()->clear();
    for (int attempt = 0; attempt < 3 && QApplication::clipboard()->text().isEmpty(); ++attempt) {
        QTest::keyClick(surface, Qt::Key_C, Qt::ControlModifier);
        for (int i = 0; i < 50 && QApplication::clipboard()->text().isEmpty(); ++i)
            QTest::qWait(20);
    }
    EXPECT_TRUE(QApplication::clipboard()->text().contains("Undefined variable $x"))
        << "Ctrl+C copies the selected message: " << QApplication::clipboard()->text().toStdString();

    focusThePage(form);
    evaluate(form.viewer(), "window.getSelection().removeAllRanges(); 0");
    const QPoint word = pointInPage(form.viewer(), message, QStringLiteral("Undefined"));
    // Two clicks 50 ms apart, which the browser counts as a double-click.
    quint64 stamp = 1000000;
    // The events are built by hand to control their time stamps, which run 1000025, 1000050,
    // 1000075 and 1000100. On release the button is still named as the cause but is no longer
    // among those held down.
    for (int click = 0; click < 2; ++click) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool press = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, word, surface->mapToGlobal(word), Qt::LeftButton,
                              press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            event.setTimestamp(stamp += 25);
            QApplication::sendEvent(surface, &event);
        }
    }
    QTest::qWait(1000);
    expectCaretAndFocusStay(form, "a double-click on a word of the message");
    const QString selected = evaluate(form.viewer(), "window.getSelection().toString()").toString();
    EXPECT_TRUE(selected.contains("Undefined")) << selected.toStdString();

    focusThePage(form);
    // Drops the double-click's selection, so that the last click starts from a page with nothing
    // selected.
    evaluate(form.viewer(), "window.getSelection().removeAllRanges(); 0");
    clickInPage(form.viewer(), message, QStringLiteral("variable"));
    for (int i = 0; i < 100 && caretLine(*form.editor()) != 1; ++i)
        QTest::qWait(50);
    EXPECT_EQ(caretLine(*form.editor()), 1) << "a plain click takes the caret to line 2";
    EXPECT_TRUE(form.editor()->hasFocus());
}

// Builds one window and takes it through the cases in the order of the table. Each case sets its
// own text and writes the included file it needs. The first case runs before the window has been
// shown, which is enough for clicking buttons from code; those that click in the page call
// active() first.
TEST(WithEngineMarks, OneWindowThroughEveryCase)
{
    EngineMarksWindow window;
    const struct {
        const char *name;
        void (EngineMarksWindow::*check)();
    } cases[] = {
        {"ScriptsAndTheMarksTheyLeave", &EngineMarksWindow::scriptsAndTheMarksTheyLeave},
        {"AClickOnAnErrorMessageTakesTheCaretToItsLine",
         &EngineMarksWindow::aClickOnAnErrorMessageTakesTheCaretToItsLine},
        {"AClickOnAPlainTextErrorMessageTakesTheCaretToItsLine",
         &EngineMarksWindow::aClickOnAPlainTextErrorMessageTakesTheCaretToItsLine},
        {"NoPageScriptMovesTheCaretOrTakesTheFocus", &EngineMarksWindow::noPageScriptMovesTheCaretOrTakesTheFocus},
        {"ADragOverAnErrorMessageSelectsItWhereAClickMovesTheCaret",
         &EngineMarksWindow::aDragOverAnErrorMessageSelectsItWhereAClickMovesTheCaret},
        // Last: the editor then holds the opened file.
        {"OpenMarksTheOpenedFile", &EngineMarksWindow::openMarksTheOpenedFile},
    };
    // A failed ASSERT leaves just the check it stands in, so the remaining cases still run; the
    // trace adds the case's name to the failures, which would otherwise all carry the name of this
    // one test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (window.*c.check)();
    }
}

} // namespace
