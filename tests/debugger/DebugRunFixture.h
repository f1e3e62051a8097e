#pragma once
// A debug run of a script on the real engine, driven as the window drives one: the
// session listens, the run goes on a thread of its own through the bridge, and the test's
// thread handles the session's events while it waits for a signal.

#include "bridge/ScriptRunner.h"
#include "debugger/DebugSession.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace debugger {

class DebugRunFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    void SetUp() override;
    void TearDown() override;

    // Lines joined by "\n": the editor's text, run as Run runs it (code without tags)
    // under the file name the session puts its breakpoints on.
    static std::string script(const QStringList &lines);

    // Starts the debug run of `text` (ordinary when debug is false); the session listens
    // from here, under a key of this run's own.
    void start(const std::string &text, bool debug = true);
    // Waits for the next pause (true) or the end of the session (false), at most 20 s.
    bool waitForPause();
    // Waits for the run to end; its output. The session listens no more.
    std::string finish();
    std::int32_t resultCode() const { return code_; }
    // The port the last debug run was told to connect to.
    quint16 runPort() const { return runPort_; }

    // The pause's variable named `name` among locals then superglobals (a failure when
    // there is none).
    DebugValue variable(const QString &name);

    QTemporaryDir folder_;
    QString scriptPath_;
    DebugSession session_;
    zelto::ScriptRunner runner_;
    std::unique_ptr<QSignalSpy> paused_, ended_, variables_;

private:
    std::thread run_;
    std::atomic<bool> done_{false};
    std::string output_;
    std::int32_t code_ = 0;
    quint16 runPort_ = 0;
};

} // namespace debugger
