#pragma once
// The debug panel: what a paused debug run shows and the commands that go on with it.
// A self-contained widget that only shows values and tells what the user asks for; the
// debug session answers (through the window's wiring):
//   - the call stack (function, file, line): setFrames; a click on a frame (or moving
//     the selection to it) emits frameSelected(depth);
//   - the variables of the selected frame: showVariables (the locals, then the
//     superglobals folded under a row "Суперглобальные"); opening an array or object
//     row emits childrenWanted(expression, 0), its "…ещё" row childrenWanted(expression,
//     next page); answered by showChildren. Rows opened at the last pause are opened
//     again (and so asked for again) when the next pause's values come;
//   - the watch expressions: the user adds (the field and "Добавить", or Enter) and
//     removes them ("Удалить", or Delete in the list); each change emits
//     watchesChanged(all expressions); their values come with showWatchResults;
//   - the value cell of a scalar variable can be edited (double click, F2): the text
//     typed is told by valueEdited(expression, typed, type); the variables come again;
//   - an "evaluate" line under the watches: Enter emits evaluateRequested(expression),
//     answered by showEvaluation (the result with its type, or why it failed);
//   - at a pause at an exception, a line over the lists says which and its message
//     (showException); a line in red tells what went wrong with what the user asked
//     (showNotice), until the next pause;
//   - resting the pointer on a row of the variables or watches, or on those lines, shows
//     its whole text in a value tip (the lists may cut it);
//   - the log "Журнал": the lines the run's log points wrote (appendLog), kept from a
//     run's start (clearLog) past its end; shown from its first line on;
//   - the buttons "Шаг с заходом", "Шаг с обходом", "Шаг с выходом", "Продолжить"
//     and "Остановить", emitting stepIntoRequested ... stopRequested. The steps and
//     continuing are enabled only while paused (setPaused); stopping always;
//   - a frame's hint in the stack is its file in full; in the three lists Ctrl+C copies
//     the current cell's whole text (a value or a path longer than its column).

#include "app/debug/StackModel.h"
#include "app/debug/ValueTip.h"
#include "app/debug/ValueTreeModel.h"
#include "debugger/DebugTypes.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;

namespace zelto {

class DebugPanel : public QWidget {
    Q_OBJECT
public:
    enum class Command { StepInto, StepOver, StepOut, Continue, Stop };

    // Empty, not paused, without watches.
    explicit DebugPanel(QWidget *parent = nullptr);

    // --- the call stack

    // Shows the frames (the innermost first) and selects the first one without
    // emitting frameSelected: a pause's own variables come for it anyway.
    void setFrames(const QVector<debugger::StackFrame> &frames);
    QVector<debugger::StackFrame> frames() const { return stack_->frames(); }
    // The depth of the selected frame; -1 without frames.
    int selectedDepth() const;
    // Selects the frame of that depth as a click does (frameSelected when it is another
    // one than the selected); an unknown depth: nothing.
    void selectFrame(int depth);

    // --- the variables of the selected frame, and the children of a row

    void showVariables(const QVector<debugger::DebugValue> &locals, const QVector<debugger::DebugValue> &superglobals);
    // A page of children asked for by childrenWanted, for the variables or the watches
    // (whichever waits for it); an answer no row waits for is dropped.
    void showChildren(const QString &expression, int page, const QVector<debugger::DebugValue> &children, bool more);

    // --- the watches

    QStringList watches() const { return watches_; }
    // Replaces the expressions (trimmed; empty ones and repeats dropped) without
    // emitting watchesChanged: for a caller restoring them.
    void setWatches(const QStringList &expressions);
    // As the user adds or removes one: false for an empty or present (for remove:
    // absent) expression; otherwise emits watchesChanged.
    bool addWatch(const QString &expression);
    bool removeWatch(const QString &expression);
    // Values of the watches at this pause; a watch without a result shows none.
    void showWatchResults(const QVector<debugger::WatchResult> &results);

    // --- evaluation, set values, exceptions

    // The evaluate line's result: "(type) value", or why it failed, in red.
    void showEvaluation(const debugger::WatchResult &result);
    // The exception the pause stopped at; an empty one hides the line.
    void showException(const debugger::ThrownException &thrown);
    // A message about what the user asked for (a value not set); empty hides it. It goes
    // at the next pause too.
    void showNotice(const QString &text);
    QString notice() const;
    // The value tip the panel and the editor's pointer share.
    ValueTip *valueTip() const { return tip_; }

    // --- the log of the log points

    // Adds a line at the end of the log, scrolled into view.
    void appendLog(const QString &line);
    void clearLog();
    // The log's lines, joined by "\n".
    QString logText() const;

    // --- the run's state

    // Paused at a line: steps and continuing enabled. Running: only stopping.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Forgets the frames, the variables and the watch values (the run ended); the watch
    // expressions stay for the next run.
    void clear();

    // The command's action (objectName "StepIntoAction", ...), for a menu or a key.
    QAction *action(Command command) const;

    // The models behind the three lists.
    StackModel *stackModel() const { return stack_; }
    ValueTreeModel *variablesModel() const { return variables_; }
    ValueTreeModel *watchesModel() const { return watchValues_; }

    // The lists are side by side (Qt::Horizontal, the default: the panel below the
    // editor and the viewer) or above each other (Qt::Vertical: beside them).
    void setOrientation(Qt::Orientation orientation);

signals:
    void frameSelected(int depth);
    void childrenWanted(const QString &expression, int page);
    void watchesChanged(const QStringList &expressions);
    void evaluateRequested(const QString &expression);
    void valueEdited(const QString &expression, const QString &typed, const QString &type);
    void stepIntoRequested();
    void stepOverRequested();
    void stepOutRequested();
    void continueRequested();
    void stopRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeView *makeTree(ValueTreeModel *model, const QString &objectName, const QString &accessibleName);
    void reopenRows(QTreeView *view, const QModelIndex &parent, int first, int last);
    void showWatchRows();
    void placeCommandButtons(Qt::Orientation orientation);
    void addWatchFromField();
    void removeSelectedWatch();
    QWidget *makeEvaluateRow();
    bool showTipFor(QObject *watched, const QPoint &globalPosition);

    StackModel *stack_;
    ValueTreeModel *variables_;
    ValueTreeModel *watchValues_;
    QTreeView *stackView_;
    QTreeView *variablesView_;
    QTreeView *watchesView_;
    QLineEdit *watchField_;
    QLineEdit *evaluateField_ = nullptr;
    QLabel *evaluateResult_ = nullptr;
    QLabel *exceptionLine_ = nullptr;
    QLabel *notice_ = nullptr;
    ValueTip *tip_ = nullptr;
    QList<QObject *> tipSources_; // the widgets whose text a resting pointer shows in the tip
    QTimer restTimer_;
    QPointer<QObject> restingOn_;
    QPoint restingAt_;
    QPlainTextEdit *log_;
    QSplitter *lists_;
    QWidget *commands_;
    QAction *actions_[5] = {};
    QToolButton *buttons_[5] = {};
    QStringList watches_;
    QVector<debugger::WatchResult> watchResults_;
    QHash<QTreeView *, QSet<QString>> openRows_; // rows the user keeps open, by rowKey
    int selectedRow_ = -1;
    bool paused_ = false;
};

} // namespace zelto
