#include "app/debugrun/DebugRunController.h"

#include "app/debug/DebugPanel.h"
#include "app/debug/StackModel.h"
#include "app/debug/ValueWords.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "editor/CodeLines.h"
#include "editor/PhpEditor.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>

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
        if (replacingEditorText_)
            return; // they went with the text of the file the editor held
        keepEditorBreakpoints();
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
    connect(session, &DebugSession::breakpointResolved, this, &DebugRunController::moveResolvedBreakpoint);
    connect(session, &DebugSession::logWritten, this, [this](const QString &file, int line, const QString &text) {
        panel_.appendLog(QStringLiteral("%1:%2: %3").arg(QFileInfo(file).fileName()).arg(line).arg(text));
    });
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
    setDebugControls();
}

void DebugRunController::addPauseControl(QWidget *control)
{
    if (!control || pauseControls_.contains(control))
        return;
    pauseControls_ << control;
    setDebugControls();
}

void DebugRunController::setDebugControls()
{
    QList<QWidget *> controls = pauseControls_;
    if (sourceView_ && !controls.contains(sourceView_))
        controls << sourceView_;
    run_.setDebugControls(controls, pauseActions_);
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
            controller.hideSource();
            controller.panel_.clear();
            emit controller.debugRunEnded();
        }
    } done{*this};
    panel_.clear();
    panel_.stackModel()->setEditorTextSaved(!run_.scriptFile().isEmpty());
    panel_.clearLog();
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
    moveEditorBreakpointsToCode();
    session_->setBreakpoints(editor_.breakpoints());
    // The other files' by their paths; the editor's text runs under the run's name.
    FileBreakpoints others = kept_;
    others.remove(editorFile_);
    others.remove(QString());
    session_->setOtherFilesBreakpoints(others);
}

void DebugRunController::moveEditorBreakpointsToCode()
{
    // The engine resolves the lines of the files it compiles, not of the text it is
    // handed: the editor's are moved here, as it would move them.
    const QByteArray text = editor_.textBytes();
    QVector<LineBreakpoint> placed;
    bool moved = false;
    for (LineBreakpoint b : editor_.breakpoints()) {
        const int runs = firstLineThatRuns(text, b.line);
        if (runs > 0 && runs != b.line) {
            b.line = runs;
            moved = true;
        }
        const bool taken = std::any_of(placed.cbegin(), placed.cend(),
                                       [&](const LineBreakpoint &other) { return other.line == b.line; });
        if (!taken)
            placed.append(b);
    }
    if (moved)
        editor_.setBreakpoints(placed); // kept and sent through breakpointsChanged
}

FileBreakpoints DebugRunController::breakpoints() const
{
    FileBreakpoints all = kept_;
    const QVector<LineBreakpoint> editor = editor_.breakpoints();
    if (editor.isEmpty())
        all.remove(editorFile_);
    else
        all.insert(editorFile_, editor);
    return all;
}

void DebugRunController::setBreakpoints(const FileBreakpoints &breakpoints)
{
    const FileBreakpoints before = this->breakpoints();
    kept_.clear();
    for (auto it = breakpoints.cbegin(); it != breakpoints.cend(); ++it) {
        if (!it.value().isEmpty())
            kept_.insert(it.key(), it.value());
    }
    {
        const QScopedValueRollback<bool> quiet(replacingEditorText_, true);
        editor_.setBreakpoints(kept_.value(editorFile_));
        if (sourceView_ && !sourceFile_.isEmpty())
            sourceView_->setBreakpoints(kept_.value(sourceFile_));
    }
    if (debugging_)
        sendBreakpoints();
    if (this->breakpoints() != before)
        emit breakpointsChanged();
}

void DebugRunController::keepEditorBreakpoints()
{
    const QVector<LineBreakpoint> now = editor_.breakpoints();
    if (kept_.value(editorFile_) == now)
        return;
    if (now.isEmpty())
        kept_.remove(editorFile_);
    else
        kept_.insert(editorFile_, now);
    emit breakpointsChanged();
}

void DebugRunController::keepSourceBreakpoints()
{
    if (!sourceView_ || sourceFile_.isEmpty())
        return;
    const QVector<LineBreakpoint> now = sourceView_->breakpoints();
    if (kept_.value(sourceFile_) == now)
        return;
    if (now.isEmpty())
        kept_.remove(sourceFile_);
    else
        kept_.insert(sourceFile_, now);
    emit breakpointsChanged();
    if (debugging_)
        sendBreakpoints();
}

void DebugRunController::openInEditor(const QString &path, const std::function<void()> &load)
{
    const QString file = QDir::cleanPath(path);
    keepEditorBreakpoints();
    {
        const QScopedValueRollback<bool> quiet(replacingEditorText_, true);
        load();
        editorFile_ = file;
        editor_.setBreakpoints(kept_.value(file));
    }
    // The file may show in the source view too: one place edits its breakpoints.
    if (sourceFile_ == file)
        hideSource();
    emit breakpointsChanged();
}

void DebugRunController::editorSavedAs(const QString &path)
{
    const QString file = QDir::cleanPath(path);
    if (file == editorFile_)
        return;
    kept_.remove(editorFile_);
    editorFile_ = file;
    kept_.remove(file);
    keepEditorBreakpoints();
    emit breakpointsChanged();
}

void DebugRunController::setSourceView(PhpEditor *view)
{
    sourceView_ = view;
    if (view) {
        view->setReadOnly(true);
        connect(view, &PhpEditor::breakpointsChanged, this, [this] {
            if (!replacingEditorText_)
                keepSourceBreakpoints();
        });
    }
    setDebugControls();
}

QString DebugRunController::keyOf(const QString &file) const
{
    const QString clean = QDir::cleanPath(file);
    return clean == QDir::cleanPath(run_.debugScriptFile()) ? editorFile_ : clean;
}

void DebugRunController::moveResolvedBreakpoint(const QString &file, int line, int resolvedLine)
{
    const QString key = keyOf(file);
    // The session has it there already; the editor or the source view show it there.
    PhpEditor *view = key == editorFile_ ? &editor_ : (sourceView_ && key == sourceFile_ ? sourceView_ : nullptr);
    QVector<LineBreakpoint> list = view ? view->breakpoints() : kept_.value(key);
    const auto at = [&](int l) {
        return std::find_if(list.begin(), list.end(), [l](const LineBreakpoint &b) { return b.line == l; });
    };
    const auto moved = at(line);
    if (moved == list.end())
        return;
    if (at(resolvedLine) != list.end())
        list.erase(moved);
    else
        moved->line = resolvedLine;
    std::sort(list.begin(), list.end(),
              [](const LineBreakpoint &a, const LineBreakpoint &b) { return a.line < b.line; });
    if (view) {
        view->setBreakpoints(list); // told back through its breakpointsChanged
    } else {
        kept_.insert(key, list);
        emit breakpointsChanged();
    }
}

void DebugRunController::showSource(const QString &file, int line)
{
    if (!sourceView_)
        return;
    if (file != sourceFile_) {
        const QScopedValueRollback<bool> quiet(replacingEditorText_, true);
        // Read-only for the user, not for its loading.
        sourceView_->setReadOnly(false);
        try {
            sourceView_->loadFromFile(file);
        } catch (const Exception &) {
            // A file gone or unreadable since the run read it: its text cannot be shown.
            sourceView_->setReadOnly(true);
            hideSource();
            return;
        }
        sourceView_->setReadOnly(true);
        sourceFile_ = file;
        sourceView_->setBreakpoints(kept_.value(file));
        emit sourceShown(file);
    }
    sourceView_->showPausedLine(line);
}

void DebugRunController::hideSource()
{
    if (sourceFile_.isEmpty())
        return;
    sourceFile_.clear();
    if (sourceView_) {
        const QScopedValueRollback<bool> quiet(replacingEditorText_, true);
        sourceView_->clearPausedLine();
        sourceView_->clearBreakpoints();
        sourceView_->setReadOnly(false);
        sourceView_->setTextBytes({});
        sourceView_->setReadOnly(true);
    }
    emit sourceShown(QString());
}

void DebugRunController::showPause(const QVector<StackFrame> &stack)
{
    stack_ = stack;
    shownFrame_ = 0;
    panel_.setFrames(stack);
    panel_.setPaused(true);
    panel_.showException(session_->pauseException());
    if (!stack.isEmpty() && stack.first().inEditorText) {
        editor_.showPausedLine(stack.first().line);
        if (sourceView_)
            sourceView_->clearPausedLine();
    } else {
        editor_.clearPausedLine(); // paused in another file: the source view shows it
        if (!stack.isEmpty())
            showSource(stack.first().file, stack.first().line);
    }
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
    if (frame->inEditorText) {
        editor_.showPausedLine(frame->line);
        if (sourceView_)
            sourceView_->clearPausedLine();
    } else {
        editor_.clearPausedLine();
        showSource(frame->file, frame->line);
    }
    session_->selectFrame(depth);
}

void DebugRunController::showResumed()
{
    // The run goes on: no line is paused at, and the steps wait for the next pause.
    panel_.setPaused(false);
    editor_.clearPausedLine();
    if (sourceView_)
        sourceView_->clearPausedLine();
    run_.holdDebugRun(false);
}

} // namespace zelto
