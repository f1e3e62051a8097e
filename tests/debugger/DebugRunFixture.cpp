#include "DebugRunFixture.h"

#include "bridge/BridgeLibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <cstdlib>

namespace debugger {

void DebugRunFixture::SetUpTestSuite()
{
    // The engine's extensions are the tests' own (none): what the machine's PHP enables
    // (Xdebug system-wide among them) does not reach the runs, and Xdebug is loaded by the
    // debug run alone.
    static QTemporaryDir scanFolder;
    qputenv("PHP_INI_SCAN_DIR", scanFolder.path().toLocal8Bit());
    zelto::loadBridgeFrom(ZELTOPHP_LIBRARY);
}

void DebugRunFixture::SetUp()
{
    ASSERT_TRUE(zelto::isBridgeLoaded());
    scriptPath_ = QDir(folder_.path()).filePath(QStringLiteral("script.php"));
    session_.setScriptFile(scriptPath_);
    paused_ = std::make_unique<QSignalSpy>(&session_, &DebugSession::paused);
    ended_ = std::make_unique<QSignalSpy>(&session_, &DebugSession::sessionEnded);
    variables_ = std::make_unique<QSignalSpy>(&session_, &DebugSession::variablesShown);
}

void DebugRunFixture::TearDown()
{
    if (run_.joinable()) {
        zelto::stopRun();
        finish();
    }
}

std::string DebugRunFixture::script(const QStringList &lines)
{
    return lines.join(u'\n').toStdString();
}

void DebugRunFixture::start(const std::string &text, bool debug)
{
    zelto::RunRequest request;
    request.scriptFile = QFile::encodeName(scriptPath_).toStdString();
    request.workingFolder = QFile::encodeName(folder_.path()).toStdString();
    if (debug) {
        // As the window does: the session listens from the debug run's start to its end.
        EXPECT_TRUE(session_.startListening()) << session_.listenError().toStdString();
        runPort_ = session_.port();
        request.debugPort = runPort_;
        request.debugKey = session_.ideKey().toStdString();
    }
    done_ = false;
    run_ = std::thread([this, text, request = std::move(request)]() mutable {
        output_ = runner_.runText(text, std::move(request));
        code_ = runner_.lastResultCode();
        done_ = true;
        QMetaObject::invokeMethod(
            &session_, [] {}, Qt::QueuedConnection);
    });
}

bool DebugRunFixture::waitForPause()
{
    variables_->clear(); // those of the pause to come, not of an earlier one
    const qsizetype pausesBefore = paused_->size();
    const qsizetype endsBefore = ended_->size();
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (paused_->size() > pausesBefore)
            return true;
        if (ended_->size() > endsBefore)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    ADD_FAILURE() << "no pause and no end in 20 s";
    return false;
}

std::string DebugRunFixture::finish()
{
    QDeadlineTimer deadline(20000);
    while (!done_ && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(done_) << "the run did not end in 20 s";
    if (!done_)
        zelto::stopRun();
    run_.join();
    // The session hears its connection close after the run's end.
    QDeadlineTimer settle(2000);
    while (session_.state() != DebugSession::State::Idle && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    session_.stopListening();
    return output_;
}

DebugValue DebugRunFixture::variable(const QString &name)
{
    if (variables_->isEmpty()) {
        EXPECT_TRUE(variables_->wait(10000)) << "no variables shown";
    }
    if (variables_->isEmpty())
        return {};
    const QList<QVariant> last = variables_->takeLast();
    for (int which = 1; which <= 2; ++which)
        for (const DebugValue &v : last.at(which).value<QVector<DebugValue>>())
            if (v.name == name)
                return v;
    ADD_FAILURE() << "no variable " << name.toStdString();
    return {};
}

} // namespace debugger
