#include "app/run/RunningWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace zelto {

QString elapsedText(qint64 milliseconds)
{
    const qint64 tenths = milliseconds < 0 ? 0 : milliseconds / 100;
    return QStringLiteral("%1,%2 с").arg(tenths / 10).arg(tenths % 10);
}

QString outputSizeText(std::size_t bytes)
{
    QString digits = QString::number(bytes);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0)); // a space that keeps the number on one line
    const std::size_t lastTwo = bytes % 100;
    const std::size_t last = bytes % 10;
    const bool fewForm = last >= 2 && last <= 4 && !(lastTwo >= 12 && lastTwo <= 14);
    return digits + (fewForm ? QStringLiteral(" байта") : QStringLiteral(" байт"));
}

QString runCostText(const RunMeasures &measures)
{
    if (!measures.known)
        return QString();
    const double ms = static_cast<double>(measures.wallTimeNs) / 1e6;
    QString text = ms < 1000 ? QStringLiteral("%1 ms").arg(ms, 0, 'f', 1)
                             : QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 2);
    if (measures.peakMemory >= 0) {
        const double mib = static_cast<double>(measures.peakMemory) / (1024.0 * 1024.0);
        text += QStringLiteral(" · %1 MiB").arg(mib, 0, 'f', 1);
    }
    return text;
}

RunningWindow::RunningWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выполняется скрипт…"));
    // Not modal to Qt: Qt drops a window manager's close of a window a modal one blocks,
    // and the close box of the window below must stop the run. BackgroundRun keeps every
    // other window's input from it instead.
    // A title and a close button (which stops, as Esc does), nothing to resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    captionLabel = new QLabel(this);
    QFont bold = captionLabel->font();
    bold.setBold(true);
    captionLabel->setFont(bold);
    elapsedLabel = new QLabel(this);
    outputLabel = new QLabel(this);
    stopButton = new QPushButton(QStringLiteral("Остановить"), this);
    stopButton->setDefault(true);
    column->addWidget(captionLabel);
    column->addWidget(elapsedLabel);
    column->addWidget(outputLabel);
    column->addWidget(stopButton, 0, Qt::AlignHCenter);
    connect(stopButton, &QPushButton::clicked, this, &RunningWindow::stopRequested);
    showCaption(Caption::Running);
    showProgress(0, 0);
    captionLabel->setMinimumWidth(240); // room for the figures to grow without resizing the window
}

void RunningWindow::showProgress(qint64 elapsedMilliseconds, std::size_t outputBytes)
{
    elapsedLabel->setText(QStringLiteral("Прошло: ") + elapsedText(elapsedMilliseconds));
    outputLabel->setText(QStringLiteral("Вывод: ") + outputSizeText(outputBytes));
}

void RunningWindow::setStopAvailable(bool available)
{
    stopButton->setEnabled(available);
}

void RunningWindow::showCaption(Caption caption)
{
    switch (caption) {
    case Caption::Running: captionLabel->setText(QStringLiteral("Выполняется скрипт…")); break;
    case Caption::StoppingForCommand: captionLabel->setText(QStringLiteral("Останавливается запрос страницы…")); break;
    case Caption::WaitingForEnd: captionLabel->setText(QStringLiteral("Ожидается конец запроса страницы…")); break;
    }
}

bool RunningWindow::event(QEvent *event)
{
    // Esc is this window's own key, whatever shortcut the windows below give it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

void RunningWindow::reject()
{
    // Esc: the window stays until the run has ended, which the stop brings about.
    if (stopButton->isEnabled())
        stopButton->click();
}

void RunningWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}

// One thread that runs a task at a time, handed over by perform(), and ends with the
// object.
class BackgroundRun::TaskThread {
public:
    TaskThread() : thread_([this] { serve(); }) {}
    ~TaskThread()
    {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        signal_.notify_all();
        thread_.join();
    }
    TaskThread(const TaskThread &) = delete;
    TaskThread &operator=(const TaskThread &) = delete;

    // Starts `task` (which must outlive it) on the thread, as starting a thread for it
    // would; wait() then returns once it has returned, as joining that thread would.
    void start(const std::function<void()> &task)
    {
        {
            std::lock_guard lock(mutex_);
            task_ = &task;
        }
        signal_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        signal_.wait(lock, [this] { return task_ == nullptr; });
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            signal_.wait(lock, [this] { return ending_ || task_ != nullptr; });
            if (!task_)
                return;
            const std::function<void()> *task = task_;
            lock.unlock();
            (*task)();
            lock.lock();
            task_ = nullptr;
            signal_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable signal_;
    const std::function<void()> *task_ = nullptr; // under mutex_
    bool ending_ = false;                         // under mutex_
    std::thread thread_;
};

BackgroundRun::BackgroundRun(QWidget *over) : QObject(over), over_(over)
{
    ticker_.setInterval(TickMs);
    connect(&ticker_, &QTimer::timeout, this, &BackgroundRun::tick);
}

BackgroundRun::~BackgroundRun() = default;

void BackgroundRun::run(const std::function<void()> &task, Turn turn)
{
    if (running_)
        return;
    running_ = true;
    turn_ = turn;
    windowShown_ = false;
    stopRequested_ = false;
    closeRequested_ = false;
    held_ = false;
    questionOpen_ = false;
    clock_.start();
    sinceReleased_.start();

    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false; // under doneMutex
    std::exception_ptr failure;
    const std::function<void()> work = [&] {
        try {
            task();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneSignal.notify_one();
        // Wakes the GUI thread's event wait below (an empty call, harmless after it).
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    };
    if (!thread_)
        thread_ = std::make_unique<TaskThread>();
    thread_->start(work);
    const auto isDone = [&] {
        std::lock_guard lock(doneMutex);
        return done;
    };
    // Most runs end within a frame: for them the GUI thread simply waits, and handles
    // no event before the run has ended.
    {
        std::unique_lock lock(doneMutex);
        doneSignal.wait_for(lock, std::chrono::milliseconds(QuietWaitMs), [&] { return done; });
    }
    if (!isDone()) {
        qApp->installEventFilter(this);
        ticker_.start();
        // Not an event loop of its own: QCoreApplication::exit() during the run must
        // not end this wait while the worker still runs.
        while (!isDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ticker_.stop();
        qApp->removeEventFilter(this);
    }
    thread_->wait();

    if (window_ && window_->isVisible()) {
        const bool hadFocus = window_->isActiveWindow();
        window_->hide();
        // The focus goes back where it was before the window took it (a window
        // manager would see to that; without one nobody else does).
        if (hadFocus && over_)
            over_->activateWindow();
    }
    if (window_) {
        for (const QPointer<QAction> &command : runCommands_) {
            if (command)
                window_->removeAction(command);
        }
    }
    running_ = false;
    held_ = false;
    turn_ = Turn::Kept;
    if (waitingCommand_) {
        // From the event loop, once the caller has done with the run that gave way; until
        // then waitingCommand() tells whoever would start the next run to let it go first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (const QPointer<QAction> command = std::exchange(waitingCommand_, nullptr))
                    command->trigger();
            },
            Qt::QueuedConnection);
    }
    if (closeRequested_ && over_) {
        // The close the user asked for, now that the run is over: the window does what
        // its close does (a closed window's settings are stored, and the program ends).
        QMetaObject::invokeMethod(over_, &QWidget::close, Qt::QueuedConnection);
    }
    if (stopRequested_)
        sinceStoppedEnd_.start();
    else
        sinceStoppedEnd_.invalidate();
    if (failure)
        std::rethrow_exception(failure);
}

bool BackgroundRun::justStopped() const
{
    return !running_ && sinceStoppedEnd_.isValid() && sinceStoppedEnd_.elapsed() < StopKeyGraceMs;
}

void BackgroundRun::setHeld(bool held)
{
    if (!running_ || held == held_)
        return;
    held_ = held;
    if (held) {
        if (window_ && window_->isVisible()) {
            window_->hide();
            if (over_)
                over_->activateWindow();
        }
        windowShown_ = false;
    } else {
        sinceReleased_.restart();
    }
}

void BackgroundRun::setRunCommands(const QList<QAction *> &actions)
{
    runCommands_.clear();
    for (QAction *a : actions)
        runCommands_.append(a);
}

QAction *BackgroundRun::runCommandOf(QObject *object) const
{
    auto *action = qobject_cast<QAction *>(object);
    if (!action)
        return nullptr;
    const bool listed = std::any_of(runCommands_.cbegin(), runCommands_.cend(),
                                    [action](const QPointer<QAction> &a) { return a == action; });
    return listed ? action : nullptr;
}

void BackgroundRun::takeRunCommand(QAction *command)
{
    waitingCommand_ = command;
    requestStop();
    if (window_ && window_->isVisible())
        window_->showCaption(caption());
}

RunningWindow::Caption BackgroundRun::caption() const
{
    if (!waitingCommand_)
        return RunningWindow::Caption::Running;
    return stopRequested_ ? RunningWindow::Caption::StoppingForCommand : RunningWindow::Caption::WaitingForEnd;
}

void BackgroundRun::setOpenWhileHeld(const QList<QWidget *> &widgets, const QList<QAction *> &actions)
{
    openWhileHeld_.clear();
    for (QWidget *w : widgets)
        openWhileHeld_.append(w);
    actionsOpenWhileHeld_.clear();
    for (QAction *a : actions)
        actionsOpenWhileHeld_.append(a);
}

bool BackgroundRun::isOpenWhileHeld(QObject *object) const
{
    if (!held_)
        return false;
    // A menu key's shortcut event goes to its action, whose parent is the menu.
    if (auto *action = qobject_cast<QAction *>(object))
        return std::any_of(actionsOpenWhileHeld_.cbegin(), actionsOpenWhileHeld_.cend(),
                           [action](const QPointer<QAction> &a) { return a == action; });
    // A native window passes its input on to its widgets, which are filtered one by one:
    // the window of the open widgets lets it through, and so does a window of its own
    // (a box or a menu) that one of them opened.
    if (auto *handle = qobject_cast<QWindow *>(object)) {
        for (const QPointer<QWidget> &w : openWhileHeld_) {
            if (w && w->window()->windowHandle() == handle)
                return true;
        }
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto own = std::find_if(windows.cbegin(), windows.cend(),
                                      [handle](const QWidget *w) { return w->windowHandle() == handle; });
        return own != windows.cend() && isOpenedWhileHeld(*own);
    }
    return isOpenedWhileHeld(object);
}

bool BackgroundRun::isOpenedWhileHeld(QObject *object) const
{
    // A widget of the open ones, or of a window one of them opened (a breakpoint's
    // condition box, a menu); a modal box opened otherwise is a question (isInsideQuestion).
    for (QObject *o = object; o; o = o->parent()) {
        for (const QPointer<QWidget> &w : openWhileHeld_) {
            if (w && o == w)
                return true;
        }
    }
    return false;
}

QWindow *BackgroundRun::openQuestion()
{
    // The running window is not modal to Qt: any modal window is a question.
    return QGuiApplication::modalWindow();
}

bool BackgroundRun::isInsideQuestion(QObject *object)
{
    QWindow *question = openQuestion();
    if (!question)
        return false;
    // A native window passes its input on to its widgets; a question's own pop-ups (a
    // list of choices, a menu) are windows that belong to it.
    if (auto *handle = qobject_cast<QWindow *>(object)) {
        for (QWindow *w = handle; w; w = w->transientParent()) {
            if (w == question)
                return true;
        }
        return false;
    }
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *widget = qobject_cast<QWidget *>(o);
            widget && widget->isWindow() && widget->windowHandle() == question)
            return true;
    }
    return false;
}

bool BackgroundRun::giveWayToQuestion()
{
    const bool open = openQuestion() != nullptr;
    if (open && window_ && window_->isVisible()) {
        // Over the question it would hide what must be answered, and Qt's modality
        // would keep its Stop from answering anyway.
        window_->hide();
        windowShown_ = false;
    }
    if (!open && questionOpen_)
        sinceReleased_.restart();
    questionOpen_ = open;
    return open;
}

void BackgroundRun::tick()
{
    const qint64 elapsed = clock_.elapsed();
    if (held_ || giveWayToQuestion())
        return;
    if (!windowShown_) {
        if (sinceReleased_.elapsed() < WindowDelayMs)
            return;
        if (!window_) {
            window_ = new RunningWindow(over_);
            connect(window_, &RunningWindow::stopRequested, this, &BackgroundRun::requestStop);
        }
        window_->setStopAvailable(canStopRun() && !stopRequested_);
        window_->showCaption(caption());
        window_->showProgress(elapsed, outputBytesSoFar());
        // The running window is the active one now: the run commands' keys must match
        // there too (a window's shortcuts are those of the actions it holds).
        if (turn_ == Turn::GivenWay) {
            for (const QPointer<QAction> &command : runCommands_) {
                if (command)
                    window_->addAction(command);
            }
        }
        windowShown_ = true;
        placeInCorner();
        window_->show();
        window_->activateWindow();
        window_->stopButton->setFocus();
        return;
    }
    window_->showProgress(elapsed, outputBytesSoFar());
}

void BackgroundRun::placeInCorner()
{
    // The page behind shows the output so far as it arrives: the window keeps off it, in
    // the bottom right-hand corner of the window it runs for (over the editor's end).
    if (!over_ || !over_->isVisible())
        return;
    window_->adjustSize();
    const QRect area = over_->geometry();
    constexpr int margin = 12;
    QRect frame = window_->frameGeometry();
    frame.moveBottomRight(area.bottomRight() - QPoint(margin, margin));
    window_->move(frame.topLeft());
}

void BackgroundRun::requestStop()
{
    if (!running_ || stopRequested_)
        return;
    if (stopRun()) {
        stopRequested_ = true;
        if (window_)
            window_->setStopAvailable(false);
    }
}

bool BackgroundRun::isInsideWindow(QObject *object) const
{
    if (!window_ || !window_->isVisible())
        return false;
    if (auto *handle = qobject_cast<QWindow *>(object))
        return handle == window_->windowHandle();
    for (QObject *o = object; o; o = o->parent()) {
        if (o == window_)
            return true;
    }
    return false;
}

bool BackgroundRun::eventFilter(QObject *watched, QEvent *event)
{
    // A run command's key, while a page's request runs: the user's run goes next.
    if (event->type() == QEvent::Shortcut && turn_ == Turn::GivenWay) {
        if (QAction *command = runCommandOf(watched)) {
            takeRunCommand(command);
            return true;
        }
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::ToolTip: return !isInsideWindow(watched) && !isOpenWhileHeld(watched) && !isInsideQuestion(watched);
    case QEvent::Show:
    case QEvent::Hide:
        // A question opened or closed: the running window gives way at once, not at the
        // next tick.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->isWindow() && widget != window_)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (running_)
                        giveWayToQuestion();
                },
                Qt::QueuedConnection);
        return false;
    case QEvent::WindowActivate:
        // As a modal window would: the running window stays the one that takes keys
        // (a click on the window below made that one active).
        if (watched == over_ && window_ && window_->isVisible())
            QMetaObject::invokeMethod(
                window_,
                [this] {
                    if (window_->isVisible())
                        window_->activateWindow();
                },
                Qt::QueuedConnection);
        return false;
    case QEvent::Close:
        if (over_ && (watched == over_ || watched == over_->windowHandle())) {
            // The close box of the window below: the run stops first, the window
            // closes after it.
            closeRequested_ = true;
            requestStop();
            event->ignore();
            return true;
        }
        // Only the running window and a question take input while a run goes on (and,
        // during a pause, the windows the pause's controls opened: their close box and
        // Esc close them); everything else is dropped, not kept for after the run.
        return !isInsideWindow(watched) && !isOpenWhileHeld(watched) && !isInsideQuestion(watched);
    default: return false;
    }
}

} // namespace zelto
