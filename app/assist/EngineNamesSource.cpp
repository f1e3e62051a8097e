/*
 * Runs the engine's runner in a child process, has it execute the listing script, and keeps the
 * parsed answer as a shared snapshot. refreshIfStale() starts a process only when the stamp of the
 * settings files differs from that of the last ask, or when there was none; finished() takes the
 * output, parses it and emits one of the two signals. process_ is non-null exactly while an ask is
 * in flight, which bars both a second ask and a second answer. A failed ask leaves the earlier
 * names in place.
 */
#include "app/assist/EngineNamesSource.h"

#include "engine/common/EngineSettingsFile.h"

#include <QFileInfo>
#include <QTimer>

namespace zelto {

namespace {

constexpr int askTimeLimitMs = 20000;

} // namespace

EngineNamesSource::EngineNamesSource(QString runner, QString host, const QProcessEnvironment &environment,
                                     QObject *parent)
    : QObject(parent), runner_(std::move(runner)), host_(std::move(host)), environment_(environment)
{
    // The runner's library starts this host, and reads the settings files the window's
    // engine reads.
    environment_.insert(QStringLiteral("ZELTOPHP_HOST"), host_);
    environment_.insert(QStringLiteral("XDEBUG_MODE"), QStringLiteral("off"));
}

EngineNamesSource::~EngineNamesSource()
{
    if (process_) {
        // Disconnected first, because kill() and waitForFinished() would otherwise deliver
        // finished() to an object already being destroyed.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(2000);
    }
}

QStringList EngineNamesSource::settingsStamp() const
{
    // PHP_INI_SCAN_DIR and the settings files decide which extensions are loaded.
    QStringList stamp{environment_.value(QStringLiteral("PHP_INI_SCAN_DIR"))};
    QStringList files;
    for (const std::string &file : zeltophp::engineSettingsFiles(host_.toStdString()).files)
        files << QString::fromStdString(file);
    // The runner's own environment may name a settings file the program's does not.
    if (const QString named = environment_.value(QStringLiteral("ZELTOPHP_INI")); !named.isEmpty())
        files << QFileInfo(named).absoluteFilePath();
    for (const QString &file : files) {
        const QFileInfo info(file);
        // A file gives "path=milliseconds/size", a missing one "path=-", so creating or deleting a
        // file changes the stamp as surely as editing it.
        stamp << info.filePath() + u'=' +
                     (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch()) + u'/' +
                                          QString::number(info.size())
                                    : QStringLiteral("-"));
    }
    return stamp;
}

void EngineNamesSource::refreshIfStale()
{
    if (process_)
        return;
    const QStringList stamp = settingsStamp();
    if (asked_ && stamp == askedStamp_)
        return;
    // Recorded before the answer arrives: a failed ask is not repeated until the settings change,
    // and a change made while the runner works is noticed by the next call.
    asked_ = true;
    askedStamp_ = stamp;
    QByteArray code = EngineNames::engineNamesScript();
    // The runner's -r takes code without the opening tag.
    if (code.startsWith("<?php"))
        code.remove(0, 5);
    process_ = new QProcess(this);
    process_->setProcessEnvironment(environment_);
    process_->setProgram(runner_);
    process_->setArguments({QStringLiteral("-r"), QString::fromUtf8(code)});
    // With no input to wait for, a read from standard input ends at once.
    process_->setStandardInputFile(QProcess::nullDevice());
    connect(process_, &QProcess::finished, this, &EngineNamesSource::finished);
    // QProcess emits no finished() when the program cannot be started, so that one error is passed
    // on by hand; a crash arrives through finished() itself.
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(-1, QProcess::CrashExit);
    });
    // A runner that hangs (a settings file that blocks PHP's start) is given up on.
    QTimer::singleShot(askTimeLimitMs, process_, [process = process_] { process->kill(); });
    // Started after the connections are made, so that a failure reported from within start() is
    // still heard.
    process_->start();
}

void EngineNamesSource::finished(int exitCode, QProcess::ExitStatus status)
{
    QProcess *process = process_;
    if (!process)
        return;
    // Cleared before any signal goes out, so a slot that calls refreshIfStale() can begin a new
    // ask.
    process_ = nullptr;
    // Deleted later, since this runs inside the process's own signal and its output and error text
    // are still read below. The time limit's timer has the process as its context and lapses with
    // it.
    process->deleteLater();
    const QByteArray output = process->readAllStandardOutput();
    QString error;
    // The exit code alone does not fail an ask: after a normal exit the output decides.
    std::optional<EngineNames> names = status == QProcess::NormalExit ? EngineNames::fromJson(output, &error)
                                                                      : std::nullopt;
    if (!names) {
        lastError_ = status == QProcess::NormalExit
                         ? error
                         : QStringLiteral("движок не ответил (%1): %2").arg(exitCode).arg(process->errorString());
        emit askFailed();
        return;
    }
    lastError_.clear();
    // A new object each time, so whoever holds the previous pointer keeps a consistent older list.
    names_ = std::make_shared<const EngineNames>(std::move(*names));
    emit namesChanged();
}

} // namespace zelto
