// A run from the request to the page, without a window: the session over a fake bridge
// library, a page that records what it is given, and the program's server.
#include "app/run/RunSession.h"
#include "RecordingPage.h"
#include "app/run/RunningWindow.h"
#include "app/support/WorkingFolder.h"
#include "fakes/FakeBridge.h"
#include "server/PageServer.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives a run through the session and checks what reaches the page, the server's site and the
// session's signals, with no engine or browser behind it. The fake library prints the script back,
// so a page's body shows which text the session handed to it, and a "#diag" line in the text turns
// into a diagnostic. The session reads the editor's text through a callback, so a test sets the
// text before the run it is meant for. Runs start either from a direct call or from the server's
// request signal, and the checks follow at once, without waiting for events.
class RunSessionTest : public ::testing::Test {
protected:
    // Built at the first call and shared by the rest of the test, so marks, names and the way the
    // page was made carry over from one run to the next.
    RunSession &session()
    {
        if (!session_)
            session_ = std::make_unique<RunSession>(&over, server, page, [this] { return editorText; });
        return *session_;
    }

    WorkingFolder working;
    FakeBridge fake{"extension"}; // prints the script back; "#diag" lines are diagnostics
    QWidget over;
    PageServer server;
    RecordingPage page;
    std::string editorText = "hello";
    // Declared last and so destroyed first: the session holds the window, server and page, which
    // must outlive it.
    std::unique_ptr<RunSession> session_;
};

TEST_F(RunSessionTest, TheEditorsTextIsThePageAtTheScriptsAddress)
{
    // The spies go up before the run, since the signals are emitted during it and would otherwise
    // be missed.
    QSignalSpy ran(&session(), &RunSession::scriptRan);
    QSignalSpy cost(&session(), &RunSession::costChanged);
    session().runEditorText(RunSession::PageMaker::Text);

    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0]->address, QUrl("http://127.0.0.1:1/"));
    EXPECT_EQ(page.pages[0]->body, "hello");
    EXPECT_TRUE(page.pages[0]->finished);
    EXPECT_EQ(session().lastAddress(), page.pages[0]->address);
    EXPECT_EQ(ran.count(), 1);
    EXPECT_EQ(cost.count(), 1);
    // Text never saved: the working folder is the site, the script its root.
    EXPECT_EQ(server.site().documentRoot, working.path());
    EXPECT_EQ(server.site().editorScriptPath, "/");
}

// The variables travel in the page's address: a space becomes "+", and the "&" inside "1&2"
// becomes "%26", as a bare one would split the value into two fields. "~x" needs no encoding. The
// request given to the library has only its cookie field filled; its query field stays empty.
TEST_F(RunSessionTest, TheCarriedVariablesAreThePagesQueryAndItsCookieGoesWithTheRun)
{
    ScriptVariables &variables = session().runner().variables();
    ScriptVariable &a = variables.addVariable();
    a.name = "a b";
    a.value = "1&2";
    ScriptVariable &c = variables.addVariable();
    c.name = "c";
    c.value = "~x";
    page.cookie = "id=7";
    session().runEditorText(RunSession::PageMaker::Text);

    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0]->address.toString(QUrl::FullyEncoded), "http://127.0.0.1:1/?a+b=1%262&c=~x");
    // The run's cookie field ("METHOD|query|type|body|cookie|referer").
    EXPECT_EQ(fake.LastRequest(), "||||id=7|");
}

TEST_F(RunSessionTest, RunWithTagsRunsTheTextWithoutItsTags)
{
    editorText = "<?php echo 1; ?>";
    session().runEditorText(RunSession::PageMaker::TextWithoutTags);
    ASSERT_EQ(page.pages.size(), 1u);
    // The body is the text the library was given, so the tag's absence here shows it was removed
    // before the run, not by it.
    EXPECT_EQ(page.pages[0]->body.find("<?php"), std::string::npos) << page.pages[0]->body;
    EXPECT_NE(page.pages[0]->body.find("echo 1;"), std::string::npos) << page.pages[0]->body;
}

TEST(DebugPageMaker, TheTextItselfSaysWhetherItRunsAsCodeOrAsAFileIs)
{
    using Maker = zelto::RunSession::PageMaker;
    // What comes first decides. Leading blanks are skipped, so a tag on the second line still
    // makes a file, while blanks alone stay code. An opening "<" is not enough: "<<<EOT" is code,
    // "<html>" is not.
    const struct {
        const char *text;
        Maker maker;
    } cases[] = {
        {"echo 1;", Maker::Text},
        {"$a = '<?php';", Maker::Text}, // a tag in a string is code's
        {"", Maker::Text},              // nothing: as F9 runs it
        {" \n\t", Maker::Text},
        {"<<<EOT\nx\nEOT;\n", Maker::Text}, // a heredoc opens code
        {"<?php echo 1;", Maker::File},     // F9 would stop at its tag
        {"\n  <?php\necho 1;", Maker::File},
        {"<?= 1 ?>", Maker::File},
        {"<html><?php echo 1; ?></html>", Maker::File}, // markup first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zelto::RunSession::debugPageMaker(c.text), c.maker);
    }
}

TEST_F(RunSessionTest, RunOfATextThatFailsOnItsOpeningTagPointsToRunWithTags)
{
    const std::string failing = "<?php echo 1;\n#diag 4 1 1 - syntax error, unexpected token\n";
    struct Case {
        const char *name;
        std::string text;
        RunSession::PageMaker maker;
        bool hinted;
    };
    // The hint needs both an opening tag in the text and a plain Run: the second row fails without
    // a tag, the third has the tag but already runs without it, and neither gets the hint.
    const Case cases[] = {
        {"Run", failing, RunSession::PageMaker::Text, true},
        {"Run of a text without the tag", "echo 1;\n#diag 4 1 1 - syntax error\n", RunSession::PageMaker::Text, false},
        {"Run with tags", failing, RunSession::PageMaker::TextWithoutTags, false},
    };
    for (const Case &c : cases) {
        editorText = c.text;
        page.pages.clear();
        session().runEditorText(c.maker);
        ASSERT_EQ(page.pages.size(), 1u) << c.name;
        EXPECT_EQ(page.pages[0]->body.find("Выполнить скрипт с тегами") != std::string::npos, c.hinted) << c.name;
        EXPECT_EQ(session().runner().lastOutput().find("Выполнить скрипт с тегами"), std::string::npos)
            << c.name << ": the run's own output stays as it is";
    }
}

TEST_F(RunSessionTest, MarksAndNamesOfTheScriptComeFromTheRunsDiagnostics)
{
    struct Case {
        const char *name;
        std::string text;
        int marks;
        const char *scriptName; // a name PHP gave the script in that run
    };
    // The third number is 1 where the diagnostic belongs to the script and 0 for another file;
    // only the former makes a mark. One session runs all rows, so the expected 0, 1, 0, 1 also
    // shows that each run replaces the marks of the one before.
    const Case cases[] = {
        {"no diagnostics", "plain", 0, "Command line code"},
        {"a warning in the script", "#diag 2 3 1 - Undefined variable $x\n", 1, "Command line code"},
        {"a warning in another file", "#diag 2 3 0 other.php Undefined\n", 0, "Command line code"},
        {"the script under another name", "#diag 2 1 1 /tmp/again.php Undefined\n", 1, "/tmp/again.php"},
    };
    for (const Case &c : cases) {
        editorText = c.text;
        session().runEditorText(RunSession::PageMaker::Text);
        EXPECT_EQ(session().scriptMarks().size(), c.marks) << c.name;
        EXPECT_TRUE(session().isScriptName(QString::fromLatin1(c.scriptName))) << c.name;
        // Holds even after the row whose diagnostic names other.php: a name from a diagnostic
        // outside the script must not be taken for the script's.
        EXPECT_FALSE(session().isScriptName(QStringLiteral("other.php"))) << c.name;
    }
}

TEST_F(RunSessionTest, AFileRunsAtItsOwnAddressAndBecomesTheSite)
{
    working.write("page.php", "file body");
    const QString path = working.file("page.php");
    QSignalSpy ran(&session(), &RunSession::scriptRan);
    session().runFile(path);

    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0]->address, QUrl("http://127.0.0.1:1/page.php"));
    // For a file the fake answers with "file:" and the path, so this shows the library got the
    // path itself, not the file's contents.
    EXPECT_EQ(page.pages[0]->body, "file:" + path.toStdString());
    EXPECT_EQ(server.site().documentRoot, working.path());
    EXPECT_EQ(server.site().editorScriptPath, "/page.php");
    EXPECT_EQ(session().scriptFile(), path);
    EXPECT_TRUE(session().isScriptName(path));
    EXPECT_EQ(ran.count(), 0) << "the file's marks wait until the editor holds it";
}

// Uses its own fake, as the fixture's can run text. The text holds a diagnostic that would make
// one mark if it ran, so the empty marks come from the failed run. The run must still end fully:
// signal emitted, page finished, nothing left running.
TEST(RunSession, ARunTheLibraryCannotMakeShowsAnEmptyPageAndNoMarks)
{
    WorkingFolder working;
    FakeBridge fake("no_code"); // runs no text: the run raises an error
    QWidget over;
    PageServer server;
    RecordingPage page;
    RunSession session(&over, server, page, [] { return std::string("#diag 2 1 1 - Undefined\n"); });
    QSignalSpy ran(&session, &RunSession::scriptRan);
    EXPECT_NO_THROW(session.runEditorText(RunSession::PageMaker::Text));
    EXPECT_EQ(ran.count(), 1);
    EXPECT_TRUE(session.scriptMarks().isEmpty());
    EXPECT_FALSE(session.background().isRunning());
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages[0]->body, "");
    EXPECT_TRUE(page.pages[0]->finished);
}

// A request the page makes of the editor's script, as the server hands it over: it runs
// the editor's current text as the page was made, and its response goes to the request's
// connection, not to a new page.
TEST_F(RunSessionTest, APageRequestOfTheEditorsScriptRunsTheTextAsThePageWasMade)
{
    // This run settles that the page is made without tags; the text is then changed, so the reply
    // can hold "served" only if the request reads the editor afresh.
    session().runEditorText(RunSession::PageMaker::TextWithoutTags);
    editorText = "<?php served ?>";

    QByteArray sent;
    bool closed = false;
    ScriptRequest request;
    request.target = "/?q=1";
    request.query = "q=1";
    request.served.kind = ServedTarget::EditorScript;
    request.documentRoot = working.path();
    // The channel does its work at once on the caller's thread, so the reply is complete when the
    // emit returns. Its callbacks write to the locals above by reference, which must therefore
    // outlive it.
    request.reply = std::make_shared<ResponseChannel>(
        [](std::function<void()> write) {
            write();
            return true;
        },
        [&sent](const QByteArray &bytes) { sent += bytes; }, [&closed] { closed = true; }, false);
    // Created after the first run, so the count of 1 belongs to the request alone.
    QSignalSpy ran(&session(), &RunSession::scriptRan);
    emit server.scriptRequested(request);

    EXPECT_TRUE(closed);
    EXPECT_TRUE(sent.contains("served")) << sent.toStdString();
    EXPECT_FALSE(sent.contains("<?php")) << sent.toStdString();
    // The one page is that of the first run.
    EXPECT_EQ(page.pages.size(), 1u) << "no page of its own";
    EXPECT_EQ(ran.count(), 1);
    EXPECT_NE(fake.LastRequest().find("q=1"), std::string::npos) << fake.LastRequest();
}

TEST_F(RunSessionTest, ARequestWhoseBrowserHasGoneIsNotRun)
{
    session();
    ScriptRequest request;
    request.served.kind = ServedTarget::EditorScript;
    request.reply = std::make_shared<ResponseChannel>([](std::function<void()>) { return false; },
                                                      [](const QByteArray &) {}, [] {}, false);
    // Marked before the request is handed over, so the session can see it before starting
    // anything; neither a finished run nor a cost may then be reported.
    request.reply->markGone();
    QSignalSpy ran(&session(), &RunSession::scriptRan);
    QSignalSpy cost(&session(), &RunSession::costChanged);
    emit server.scriptRequested(request);
    EXPECT_EQ(ran.count(), 0);
    EXPECT_EQ(cost.count(), 0);
}

} // namespace
