#include "app/debugrun/DebugRunController.h"

#include "app/debug/DebugPanel.h"
#include "app/debug/StackModel.h"
#include "app/debug/ValueWords.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "editor/PhpEditor.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace zelto {

using debugger::DebugSession;
using debugger::StackFrame;

DebugRunController::DebugRunController(RunSession &run, PhpEditor &editor, DebugPanel &panel,
                                       const DebugRunActions &actions, QObject *parent)
    : QObject(parent), run_(run), editor_(editor), panel_(panel), session_(std::make_unique<DebugSession>()),
      xdebugModule_(QStringLiteral(ZELTO_XDEBUG_MODULE))
{
    connectSession();
    connectPanel();
    connectValues();
    connectActions(actions);
    // Breakpoints set or cleared during the run take effect in it: at once during a
    // pause, at the next pause otherwise. Between runs they are read at the start.
    connect(&editor_, &PhpEditor::breakpointsChanged, this, [this] {
        if (debugging_)
            sendBreakpoints();
    });
}

DebugRunController::~DebugRunController() = default;

void DebugRunController::connectSession()
{
    DebugSession *session = session_.get();
    connect(session, &DebugSession::paused, this, &DebugRunController::showPause);
    connect(session, &DebugSession::resumed, this, &DebugRunController::showResumed);
    // A run whose connection went while it was paused is no longer held by the debugger.
    connect(session, &DebugSession::sessionEnded, this, [this] { run_.holdDebugRun(false); });
    connect(session, &DebugSession::variablesShown, this,
            [this](int depth, const QVector<debugger::DebugValue> &locals,
                   const QVector<debugger::DebugValue> &superglobals) {
                // Variables of a frame the user has since left are not shown over the new one's.
                if (depth == shownFrame_)
                    panel_.showVariables(locals, superglobals);
            });
    connect(session, &DebugSession::childrenShown, this,
            [this](const QString &expression, int page, const QVector<debugger::DebugValue> &children, int total) {
                const qint64 shown = static_cast<qint64>(page + 1) * DebugSession::PageSize;
                panel_.showChildren(expression, page, children, shown < total);
            });
    connect(session, &DebugSession::watchesShown, &panel_, &DebugPanel::showWatchResults);
}

void DebugRunController::connectPanel()
{
    DebugSession *session = session_.get();
    connect(&panel_, &DebugPanel::frameSelected, this, &DebugRunController::showFrame);
    connect(&panel_, &DebugPanel::childrenWanted, session, &DebugSession::requestChildren);
    connect(&panel_, &DebugPanel::watchesChanged, session, &DebugSession::setWatches);
    connect(&panel_, &DebugPanel::stepIntoRequested, session, &DebugSession::stepInto);
    connect(&panel_, &DebugPanel::stepOverRequested, session, &DebugSession::stepOver);
    connect(&panel_, &DebugPanel::stepOutRequested, session, &DebugSession::stepOut);
    connect(&panel_, &DebugPanel::continueRequested, session, &DebugSession::continueRun);
    connect(&panel_, &DebugPanel::stopRequested, this, &DebugRunController::stop);
}

void DebugRunController::connectActions(const DebugRunActions &actions)
{
    const auto on = [this](QAction *action, auto command) {
        if (action)
            connect(action, &QAction::triggered, this, [command] { guarded(command); });
    };
    on(actions.debug, [this] { startDebugRun(); });
    on(actions.runToCaret, [this] { runToCaret(); });
    on(actions.breakpoint, [this] { editor_.toggleBreakpointAtCaret(); });
    if (QAction *all = actions.allExceptions) {
        all->setCheckable(true);
        connect(all, &QAction::toggled, this, [this](bool every) {
            session_->setExceptionBreaks(every ? DebugSession::ExceptionBreaks::All
                                               : DebugSession::ExceptionBreaks::Uncaught);
        });
    }

    // The steps of the menu are the panel's: enabled while paused, as its buttons are.
    const std::pair<QAction *, DebugPanel::Command> steps[] = {
        {actions.stepInto, DebugPanel::Command::StepInto}, {actions.stepOver, DebugPanel::Command::StepOver},
        {actions.stepOut, DebugPanel::Command::StepOut},   {actions.continueRun, DebugPanel::Command::Continue},
        {actions.stop, DebugPanel::Command::Stop},
    };
    QList<QAction *> openWhileHeld;
    for (QAction *item : {actions.runToCaret, actions.breakpoint, actions.allExceptions})
        if (item)
            openWhileHeld << item;
    for (const auto &[menuItem, command] : steps) {
        if (!menuItem)
            continue;
        QAction *panelAction = panel_.action(command);
        openWhileHeld << menuItem;
        on(menuItem, [panelAction] { panelAction->trigger(); });
        const auto follow = [this, menuItem = menuItem, panelAction] {
            menuItem->setEnabled(panelAction->isEnabled() && debugging_);
        };
        connect(panelAction, &QAction::changed, menuItem, follow);
        connect(this, &DebugRunController::debugRunStarted, menuItem, follow);
        connect(this, &DebugRunController::debugRunEnded, menuItem, follow);
        follow();
    }
    pauseControls_ = {&panel_, &editor_};
    pauseActions_ = openWhileHeld;
    run_.setDebugControls(pauseControls_, pauseActions_);
}

void DebugRunController::addPauseControl(QWidget *control)
{
    if (!control || pauseControls_.contains(control))
        return;
    pauseControls_ << control;
    run_.setDebugControls(pauseControls_, pauseActions_);
}

void DebugRunController::connectValues()
{
    // Uncaught exceptions pause a debug run unless the menu says every one does.
    session_->setExceptionBreaks(DebugSession::ExceptionBreaks::Uncaught);
    connect(&panel_, &DebugPanel::valueEdited, this, &DebugRunController::setValue);
    connect(session_.get(), &DebugSession::valueSet, this, [this](const QString &expression, bool ok) {
        panel_.showNotice(ok ? QString() : QStringLiteral("Xdebug не установил значение %1.").arg(expression));
    });
    connect(&panel_, &DebugPanel::evaluateRequested, this, [this](const QString &expression) {
        if (!isPaused()) {
            panel_.showNotice(QStringLiteral("Выражение вычисляется только во время паузы."));
            return;
        }
        session_->evaluate(expression, [this](const debugger::WatchResult &result) { panel_.showEvaluation(result); });
    });
    // The pointer resting on the editor's text: Scintilla tells where after this long.
    constexpr int RestMs = 400;
    editor_.SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, RestMs);
    connect(&editor_, &QsciScintillaBase::SCN_DWELLSTART, this, &DebugRunController::showValueAt);
    connect(&editor_, &QsciScintillaBase::SCN_DWELLEND, panel_.valueTip(), &ValueTip::hideTip);
}

void DebugRunController::showValueAt(int position, int x, int y)
{
    // Only the frame shown runs the editor's text: another file's frame has other variables.
    const auto frame = std::find_if(stack_.cbegin(), stack_.cend(),
                                    [this](const StackFrame &f) { return f.depth == shownFrame_; });
    if (position < 0 || !isPaused() || frame == stack_.cend() || !frame->inEditorText)
        return;
    const auto line = static_cast<int>(editor_.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    const auto start = static_cast<int>(editor_.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    // Scintilla's positions count bytes of the UTF-8 text: the column counts characters.
    const QByteArray bytes = editor_.text(line).toUtf8();
    const auto column = static_cast<int>(QString::fromUtf8(bytes.left(position - start)).size());
    const QString path = debugger::variablePathAt(editor_.text(line), column);
    if (path.isEmpty())
        return;
    const QPoint at = editor_.viewport()->mapToGlobal(QPoint(x, y));
    session_->evaluate(path, [this, at](const debugger::WatchResult &result) {
        // A name the frame does not have is no variable of the pause: no tip for it.
        if (result.failure != debugger::WatchResult::Failure::Undefined || !result.failed)
            panel_.valueTip()->showTip(at, resultLine(result));
    });
}

void DebugRunController::setValue(const QString &expression, const QString &typed, const QString &type)
{
    if (!isPaused())
        return;
    const debugger::ValueLiteral value = debugger::parseValueLiteral(typed, type);
    switch (value.error) {
    case debugger::ValueLiteral::Error::None:
        panel_.showNotice({});
        session_->setValue(expression, value);
        return;
    case debugger::ValueLiteral::Error::Empty:
        panel_.showNotice(
            QStringLiteral("Пустое значение: для пустой строки введите ''. %1 не изменено.").arg(expression));
        return;
    case debugger::ValueLiteral::Error::NotAValue:
        panel_.showNotice(QStringLiteral("«%1» — не значение: введите число, true, false, null или строку в "
                                         "кавычках. %2 не изменено.")
                              .arg(typed, expression));
        return;
    }
}

void DebugRunController::stop()
{
    if (!debugging_)
        return;
    // Nothing more goes to the paused engine: the stop ends its process.
    session_->abandon();
    run_.stopDebugRun();
}

void DebugRunController::startDebugRun()
{
    if (debugging_ || run_.background().isRunning())
        return;
    // Without the module the engine would run the text as F9 does, under PHP's warning
    // that it failed to load it: the user is told what to install instead.
    if (!QFileInfo::exists(xdebugModule_))
        throw Exception("Для отладки нужен модуль Xdebug: установите пакет php8.2-xdebug.");
    // The breakpoints are on the lines of the file the run's text runs under.
    session_->setScriptFile(run_.debugScriptFile());
    // Each debug run listens under a key of its own, and only while it is on: a key a
    // script read in an earlier run, or a connection between runs, reaches nothing.
    if (!session_->startListening())
        throw Exception("The debugger cannot listen on 127.0.0.1: " + session_->listenError().toStdString());
    debugging_ = true;
    struct Done {
        DebugRunController &controller;
        ~Done()
        {
            controller.session_->stopListening();
            controller.debugging_ = false;
            controller.stack_.clear();
            controller.shownFrame_ = 0;
            controller.editor_.clearPausedLine();
            controller.panel_.clear();
            emit controller.debugRunEnded();
        }
    } done{*this};
    panel_.clear();
    panel_.stackModel()->setEditorTextSaved(!run_.scriptFile().isEmpty());
    sendBreakpoints();
    session_->setWatches(panel_.watches());
    emit debugRunStarted();
    run_.debugEditorText({session_->port(), session_->ideKey().toStdString()});
}

void DebugRunController::runToCaret()
{
    int line = 0, index = 0;
    editor_.getCursorPosition(&line, &index);
    if (isPaused()) {
        session_->runToLine(line + 1);
        return;
    }
    if (debugging_ || run_.background().isRunning())
        return;
    session_->setRunToLine(line + 1);
    // A run that never connected (or could not start) leaves no temporary breakpoint
    // for the next one.
    struct UsedUp {
        DebugSession &session;
        ~UsedUp() { session.setRunToLine(0); }
    } usedUp{*session_};
    startDebugRun();
}

void DebugRunController::sendBreakpoints()
{
    session_->setBreakpoints(editor_.breakpoints());
}

void DebugRunController::showPause(const QVector<StackFrame> &stack)
{
    stack_ = stack;
    shownFrame_ = 0;
    panel_.setFrames(stack);
    panel_.setPaused(true);
    panel_.showException(session_->pauseException());
    if (!stack.isEmpty() && stack.first().inEditorText)
        editor_.showPausedLine(stack.first().line);
    else
        editor_.clearPausedLine(); // paused in another file: the editor has no line of it
    run_.holdDebugRun(true);
    emit pausedShown();
}

void DebugRunController::showFrame(int depth)
{
    if (!isPaused())
        return;
    const auto frame = std::find_if(stack_.cbegin(), stack_.cend(),
                                    [depth](const StackFrame &f) { return f.depth == depth; });
    if (frame == stack_.cend())
        return;
    shownFrame_ = depth;
    if (frame->inEditorText)
        editor_.showPausedLine(frame->line);
    else
        editor_.clearPausedLine();
    session_->selectFrame(depth);
}

void DebugRunController::showResumed()
{
    // The run goes on: no line is paused at, and the steps wait for the next pause.
    panel_.setPaused(false);
    editor_.clearPausedLine();
    run_.holdDebugRun(false);
}

} // namespace zelto
