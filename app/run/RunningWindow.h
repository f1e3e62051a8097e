#pragma once
// A run of a script that never freezes the window: the run goes on a worker thread
// while the GUI thread keeps painting and takes no input; a run that has not ended
// after a moment brings up the running window over the main window, with the time so
// far, the size of the output so far and a Stop button (Esc presses it too). It comes up
// in the main window's bottom right-hand corner, off the page, which shows the output
// as it arrives.

#include "bridge/BridgeLibrary.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QWindow;

namespace zelto {

// "1,2 с": the time in tenths of a second, rounded down.
QString elapsedText(qint64 milliseconds);

// "1 234 байта": the count with its thousands apart and the word in its Russian form.
QString outputSizeText(std::size_t bytes);

// The status bar's figures of a run: "12.4 ms · 2.0 MiB" (the time in seconds from 1 s
// on: "3.21 s"); the time alone when the peak memory is not known; empty when the
// library reported nothing.
QString runCostText(const RunMeasures &measures);

// The window of a run in progress, over the window it runs for, which takes no input
// meanwhile (BackgroundRun sees to it). Stop (the button, Esc, the window's close)
// asks for the stop and leaves the window up until the run has ended.
class RunningWindow : public QDialog {
    Q_OBJECT
public:
    explicit RunningWindow(QWidget *parent = nullptr);

    void showProgress(qint64 elapsedMilliseconds, std::size_t outputBytes);
    // Whether Stop can do anything (the library has the stop entry).
    void setStopAvailable(bool available);
    // What the caption says of the run: that it goes on; or, once the user's own run
    // waits for it, that it is being stopped for that run, or (when it cannot be stopped)
    // that the user's run waits for its end.
    enum class Caption { Running, StoppingForCommand, WaitingForEnd };
    void showCaption(Caption caption);

    QLabel *captionLabel = nullptr;
    QLabel *elapsedLabel = nullptr;
    QLabel *outputLabel = nullptr;
    QPushButton *stopButton = nullptr;

signals:
    void stopRequested();

protected:
    bool event(QEvent *event) override;
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
};

// Runs tasks off the GUI thread, one at a time, for the window `over`.
class BackgroundRun : public QObject {
    Q_OBJECT
public:
    // The running window comes up when a run has not ended after this long.
    static constexpr int WindowDelayMs = 300;
    // How often its figures are brought up to date.
    static constexpr int TickMs = 100;
    // A run is waited for this long before the GUI thread turns to events (less than
    // a frame; a run that ends by then costs no event handling).
    static constexpr int QuietWaitMs = 10;

    explicit BackgroundRun(QWidget *over);
    ~BackgroundRun() override;

    // Whose a run is: the user's own (Run, Open, the debug run...), or that of a request
    // a page made, which gives way to the user's run commands (setRunCommands).
    enum class Turn { Kept, GivenWay };

    // Runs task on a worker thread and returns once it has ended (an error it raised
    // is raised here). Meanwhile, after QuietWaitMs, the GUI thread handles events:
    // windows paint and timers fire, but no key, click or close reaches any window
    // other than the running window (for a run that gives way, the keys of the run
    // commands besides). Not re-entrant: a call while a run is under way does nothing.
    void run(const std::function<void()> &task, Turn turn = Turn::Kept);

    // The commands of the user's own runs (Run, Run with tags, Open, the debug run).
    // Their keys, pressed while a run that gives way goes on, are not lost: the run is
    // stopped as Stop stops it (with a library without the stop entry, it goes on to its
    // end), the running window saying so, and the command is triggered once the run has
    // ended, before anything else waiting. Of several pressed, the last one goes.
    void setRunCommands(const QList<QAction *> &actions);
    // The run command waiting for the run under way to end (null: none).
    QAction *waitingCommand() const { return waitingCommand_; }

    bool isRunning() const { return running_; }

    // While a debug run is paused at a line (held): the running window is down and does
    // not come up, and input reaches the widgets given to setOpenWhileHeld (and what they
    // hold, and the windows they open: a box, a menu, their close boxes too) besides,
    // and the keys of the actions given with them (the debug run's menu items). Once the hold ends, the window comes up
    // WindowDelayMs later if the run still goes on. A run's end ends its hold.
    void setHeld(bool held);
    bool isHeld() const { return held_; }
    void setOpenWhileHeld(const QList<QWidget *> &widgets, const QList<QAction *> &actions = {});
    // A question the user must answer (a modal window other than the running window: a
    // download's save question, a page's dialog) opened during a run, or open when it
    // starts, takes input as Qt's modality lets it, and the running window is down meanwhile
    // and does not come up; once the question has gone, the window comes up WindowDelayMs
    // later if the run still goes on. Null: none is open.
    static QWindow *openQuestion();
    // The running window once it was first needed (null before).
    RunningWindow *window() const { return window_; }
    // Whether the running window came up during the last run.
    bool windowWasShown() const { return windowShown_; }
    // Whether Stop was asked for during the last run.
    bool stopWasRequested() const { return stopRequested_; }
    // Whether the window `over` was asked to close during the last run: its close box
    // stops the run, and the window is closed once the run has ended.
    bool closeWasRequested() const { return closeRequested_; }
    // How long after a stopped run's end a key meant for the stop (Esc pressed again
    // while the run was ending) is still taken as one.
    static constexpr int StopKeyGraceMs = 500;
    // Whether the last run was stopped and ended less than StopKeyGraceMs ago: an Esc
    // now was the user stopping, not leaving.
    bool justStopped() const;
    // Asks the run under way to stop, as the running window's Stop does.
    void requestStop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void placeInCorner();
    bool isInsideWindow(QObject *object) const;
    bool isOpenWhileHeld(QObject *object) const;
    bool isOpenedWhileHeld(QObject *object) const;
    static bool isInsideQuestion(QObject *object);
    // Takes the running window down while a question is open.
    bool giveWayToQuestion();
    QAction *runCommandOf(QObject *object) const;
    void takeRunCommand(QAction *command);
    RunningWindow::Caption caption() const;

    // The thread the runs' tasks run on, one after another, kept from run to run: a page
    // asking for many requests pays no thread's start for each.
    class TaskThread;
    std::unique_ptr<TaskThread> thread_;
    QWidget *over_;
    RunningWindow *window_ = nullptr;
    QTimer ticker_;
    QElapsedTimer clock_;
    QElapsedTimer sinceReleased_; // the running window's delay, from the run's start or its last hold
    bool held_ = false;
    bool questionOpen_ = false; // a question was open at the last look
    QList<QPointer<QWidget>> openWhileHeld_;
    QList<QPointer<QAction>> actionsOpenWhileHeld_;
    QList<QPointer<QAction>> runCommands_;
    QPointer<QAction> waitingCommand_; // pressed during the run under way
    Turn turn_ = Turn::Kept;
    QElapsedTimer sinceStoppedEnd_; // from the end of the last run that was stopped
    bool running_ = false;
    bool windowShown_ = false;
    bool stopRequested_ = false;
    bool closeRequested_ = false;
};

} // namespace zelto
