#pragma once
// Asks the engine for its names (EngineNames) in a process of its own, the engine's
// command-line runner, so that asking never waits on a run of the window and a run never
// waits on it; asks again when the engine's settings files change (an extension added or
// removed). Xdebug is kept off in that process: asking must not open a debugging session.

#include "app/assist/EngineNames.h"

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>

namespace zelto {

class EngineNamesSource : public QObject {
    Q_OBJECT
public:
    // runner: the engine's command-line runner (zeltophp-run); host: the engine host it
    // starts (whose folder decides which settings files the engine reads); environment:
    // the runner's environment (the program's own by default).
    EngineNamesSource(QString runner, QString host,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      QObject *parent = nullptr);
    ~EngineNamesSource() override;

    // The names last read; null until the first answer.
    std::shared_ptr<const EngineNames> names() const { return names_; }

    // Asks the engine when it was never asked, or when a settings file changed since it
    // was (cheap otherwise: one look at the files' times). An ask in flight is let finish.
    void refreshIfStale();

    // The last failure's message ("" after a good answer), for the log and the tests.
    QString lastError() const { return lastError_; }

signals:
    // The names were read (again).
    void namesChanged();
    // An ask ended without names; lastError() says why.
    void askFailed();

private:
    QStringList settingsStamp() const;
    void finished(int exitCode, QProcess::ExitStatus status);

    QString runner_;
    QString host_;
    QProcessEnvironment environment_;
    QProcess *process_ = nullptr;
    QStringList askedStamp_;
    bool asked_ = false;
    std::shared_ptr<const EngineNames> names_;
    QString lastError_;
};

} // namespace zelto
