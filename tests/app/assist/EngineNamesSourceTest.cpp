// The engine's names asked of the real engine: an extension's names are there exactly
// when the engine loads it, and asked again when the engine's settings change; and the
// editor's list, tips and help over them.
#include "app/assist/EngineNamesSource.h"
#include "app/assist/EditorAssist.h"
#include "app/support/WorkingFolder.h"
#include "editor/PhpEditor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace zelto;

namespace {

// An engine whose extensions are the test's own: none from the tests' shared folder, and
// those a settings file of the test's names.
class OwnEngine {
public:
    OwnEngine()
    {
        QDir(folder_.path()).mkdir(QStringLiteral("scan"));
        environment_.insert(QStringLiteral("PHP_INI_SCAN_DIR"), folder_.file(QStringLiteral("scan")));
        environment_.insert(QStringLiteral("ZELTOPHP_INI"), settingsFile());
        setSettings({});
    }
    QString settingsFile() const { return folder_.file(QStringLiteral("engine.ini")); }
    void setSettings(const QByteArray &lines) const { folder_.write(QStringLiteral("engine.ini"), lines); }
    QProcessEnvironment environment() const { return environment_; }

private:
    WorkingFolder folder_;
    QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
};

// Asks and waits for the answer; true when names came.
bool ask(EngineNamesSource &source)
{
    QSignalSpy changed(&source, &EngineNamesSource::namesChanged);
    QSignalSpy failed(&source, &EngineNamesSource::askFailed);
    source.refreshIfStale();
    return QTest::qWaitFor([&] { return !changed.isEmpty() || !failed.isEmpty(); }, 30000) && !changed.isEmpty();
}

} // namespace

TEST(EngineNamesSource, AnExtensionsNamesComeExactlyWhenItIsLoaded)
{
    OwnEngine engine;
    EngineNamesSource source(QStringLiteral(ENGINE_RUNNER), QStringLiteral(ENGINE_HOST), engine.environment());
    ASSERT_TRUE(ask(source)) << source.lastError().toStdString();
    const auto before = source.names();
    EXPECT_TRUE(before->function(QStringLiteral("strlen")));
    EXPECT_TRUE(before->classNamed(QStringLiteral("ReflectionClass")));
    EXPECT_FALSE(before->function(QStringLiteral("cal_days_in_month")));

    // Unchanged settings: not asked again.
    QSignalSpy changed(&source, &EngineNamesSource::namesChanged);
    source.refreshIfStale();
    QTest::qWait(300);
    EXPECT_TRUE(changed.isEmpty());

    engine.setSettings("extension=calendar.so\n");
    ASSERT_TRUE(ask(source)) << source.lastError().toStdString();
    const auto after = source.names();
    const NameEntry *days = after->function(QStringLiteral("cal_days_in_month"));
    ASSERT_TRUE(days);
    EXPECT_EQ(days->origin, QStringLiteral("calendar"));
    EXPECT_EQ(days->signature, QStringLiteral("(int $calendar, int $month, int $year): int"));
    EXPECT_EQ(before->function(QStringLiteral("cal_days_in_month")), nullptr) << "the earlier names stay as they were";
}

TEST(EngineNamesSource, ARunnerThatCannotStartIsSaidAndNothingIsLost)
{
    EngineNamesSource source(QStringLiteral("/nonexistent/zeltophp-run"), QStringLiteral(ENGINE_HOST));
    EXPECT_FALSE(ask(source));
    EXPECT_FALSE(source.lastError().isEmpty());
    EXPECT_EQ(source.names(), nullptr);
}

TEST(EngineNamesSource, AskingOpensNoDebuggingSession)
{
    // A listener on Xdebug's port would be called by a start-with-request session.
    OwnEngine engine;
    engine.setSettings("zend_extension=xdebug.so\nxdebug.mode=debug\nxdebug.start_with_request=yes\n"
                       "xdebug.client_port=1\nxdebug.log_level=0\n");
    EngineNamesSource source(QStringLiteral(ENGINE_RUNNER), QStringLiteral(ENGINE_HOST), engine.environment());
    ASSERT_TRUE(ask(source)) << source.lastError().toStdString();
    EXPECT_TRUE(source.names()->function(QStringLiteral("strlen")));
    EXPECT_FALSE(source.names()->function(QStringLiteral("xdebug_break")) == nullptr &&
                 source.names()->classNamed(QStringLiteral("ReflectionClass")) == nullptr);
}

class EditorAssistTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ask(source_)) << source_.lastError().toStdString();
        editor_.resize(600, 400);
        editor_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor_));
        editor_.setFocus();
    }
    void typeAtEnd(const QByteArray &text, const QString &typed)
    {
        editor_.setTextBytes(text);
        editor_.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClicks(&editor_, typed);
    }
    bool listShown() const { return editor_.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE) != 0; }
    bool tipShown() const { return editor_.SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE) != 0; }

    OwnEngine engine_;
    EngineNamesSource source_{QStringLiteral(ENGINE_RUNNER), QStringLiteral(ENGINE_HOST), engine_.environment()};
    PhpEditor editor_;
    EditorAssist assist_{editor_, source_};
};

TEST_F(EditorAssistTest, ALetterTypedOpensTheListAndTheChoiceWritesTheNameAlone)
{
    typeAtEnd("<?php\n$n = ", QStringLiteral("str_rep"));
    ASSERT_TRUE(listShown());
    // str_repeat, then str_replace.
    QTest::keyClick(&editor_, Qt::Key_Down);
    QTest::keyClick(&editor_, Qt::Key_Return);
    EXPECT_FALSE(listShown());
    EXPECT_EQ(editor_.textBytes(), QByteArray("<?php\r\n$n = str_replace\r\n"));
}

TEST_F(EditorAssistTest, CtrlSpaceListsEvenWithNothingTyped)
{
    typeAtEnd("<?php\n$total = 1;\necho ", {});
    EXPECT_FALSE(listShown());
    QTest::keyClick(&editor_, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(listShown());
    EXPECT_TRUE(editor_.closeHints());
    EXPECT_FALSE(listShown());
    EXPECT_FALSE(editor_.closeHints()) << "nothing more was open";
}

TEST_F(EditorAssistTest, TheCallsParametersFollowTheCommas)
{
    typeAtEnd("<?php\necho ", QStringLiteral("str_replace("));
    ASSERT_TRUE(tipShown());
    QTest::keyClicks(&editor_, QStringLiteral("'a', "));
    EXPECT_TRUE(tipShown());
    QTest::keyClicks(&editor_, QStringLiteral("'b', $s)"));
    EXPECT_FALSE(tipShown());
}

TEST_F(EditorAssistTest, ContextHelpOnTheEditorsKey)
{
    editor_.setTextBytes("<?php\necho strlen('x');\n");
    editor_.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 14);
    QTest::keyClick(&editor_, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(tipShown());
}
