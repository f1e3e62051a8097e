#include "app/debug/DebugPanel.h"

#include "app/debug/ValueWords.h"

#include <QAction>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace zelto {

using debugger::DebugValue;
using debugger::WatchResult;

namespace {

// One row of the command table: the enum value that indexes actions_ and buttons_, the action's
// object name, its caption and the panel signal it raises.
struct CommandDesign {
    DebugPanel::Command command;
    const char *name;
    const char *caption;
    void (DebugPanel::*request)();
};

// The constructor fills actions_ and buttons_ from this table alone, and setPaused and
// placeCommandButtons then use the entries without a null check. A new command therefore needs a
// row here as well as room in both arrays.
const CommandDesign Commands[] = {
    {DebugPanel::Command::StepInto, "StepIntoAction", "Шаг с заходом", &DebugPanel::stepIntoRequested},
    {DebugPanel::Command::StepOver, "StepOverAction", "Шаг с обходом", &DebugPanel::stepOverRequested},
    {DebugPanel::Command::StepOut, "StepOutAction", "Шаг с выходом", &DebugPanel::stepOutRequested},
    {DebugPanel::Command::Continue, "ContinueAction", "Продолжить", &DebugPanel::continueRequested},
    {DebugPanel::Command::Stop, "StopAction", "Остановить", &DebugPanel::stopRequested},
};

// Plain UTF-8 bytes, so showVariables has to convert them with fromUtf8 before handing them to the
// model.
const char *const SuperglobalsTitle = "Суперглобальные";

// Stacks a caption, the content and an optional row below it. The box has no parent when it is
// returned, so the caller must put it into a layout or splitter that takes ownership; the layout
// inside reparents the content to the box.
QWidget *titled(const QString &title, QWidget *content, QWidget *below = nullptr)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *label = new QLabel(title);
    // The buddy ties the caption to the list it names, which assistive tools can read as the
    // list's label.
    label->setBuddy(content);
    layout->addWidget(label);
    layout->addWidget(content, 1);
    if (below)
        layout->addWidget(below);
    return box;
}

// A row's hint (a frame's file in full) as the view's own: the program's hints are those
// of widgets, not of the items a view draws.
void showRowHints(QAbstractItemView *view)
{
    view->setMouseTracking(true);
    QObject::connect(view, &QAbstractItemView::entered, view, [view](const QModelIndex &index) {
        view->viewport()->setToolTip(index.data(Qt::ToolTipRole).toString());
    });
    QObject::connect(view, &QAbstractItemView::viewportEntered, view,
                     [view] { view->viewport()->setToolTip(QString()); });
}

} // namespace

DebugPanel::DebugPanel(QWidget *parent)
    : QWidget(parent), stack_(new StackModel(this)), variables_(new ValueTreeModel(QStringLiteral("Имя"), this)),
      watchValues_(new ValueTreeModel(QStringLiteral("Выражение"), this))
{
    setObjectName(QStringLiteral("DebugPanel"));
    setAccessibleName(QStringLiteral("Отладка"));

    // The commands' buttons on a grid of their own, not a tool bar: beside the editor the
    // panel is too narrow for one row of them, and a tool bar would hide the rest.
    commands_ = new QWidget(this);
    commands_->setObjectName(QStringLiteral("DebugCommands"));
    commands_->setAccessibleName(QStringLiteral("Команды отладки"));
    auto *grid = new QGridLayout(commands_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (const CommandDesign &design : Commands) {
        const auto i = static_cast<std::size_t>(design.command);
        auto *action = new QAction(QString::fromUtf8(design.caption), this);
        action->setObjectName(QString::fromLatin1(design.name));
        connect(action, &QAction::triggered, this, design.request);
        auto *button = new QToolButton(commands_);
        button->setDefaultAction(action);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAccessibleName(action->text());
        actions_[i] = action;
        buttons_[i] = button;
    }
    placeCommandButtons(Qt::Horizontal);

    stackView_ = new QTreeView;
    stackView_->setObjectName(QStringLiteral("CallStack"));
    stackView_->setAccessibleName(QStringLiteral("Стек вызовов"));
    stackView_->setRootIsDecorated(false);
    stackView_->setUniformRowHeights(true);
    stackView_->setSelectionMode(QAbstractItemView::SingleSelection);
    stackView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    stackView_->setModel(stack_);
    stackView_->setMinimumHeight(4 * stackView_->fontMetrics().height());
    showRowHints(stackView_);
    connect(stackView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid() || current.row() == selectedRow_)
                    return;
                selectedRow_ = current.row();
                emit frameSelected(stack_->frames()[selectedRow_].depth);
            });

    variablesView_ = makeTree(variables_, QStringLiteral("Variables"), QStringLiteral("Переменные"));
    watchesView_ = makeTree(watchValues_, QStringLiteral("Watches"), QStringLiteral("Выражения"));
    for (QTreeView *view : {stackView_, variablesView_, watchesView_})
        view->installEventFilter(this);

    watchField_ = new QLineEdit;
    watchField_->setObjectName(QStringLiteral("WatchExpression"));
    watchField_->setAccessibleName(QStringLiteral("Новое выражение"));
    watchField_->setPlaceholderText(QStringLiteral("Выражение PHP"));
    auto *addButton = new QPushButton(QStringLiteral("Добавить"));
    addButton->setObjectName(QStringLiteral("AddWatchButton"));
    addButton->setAccessibleName(addButton->text());
    auto *removeButton = new QPushButton(QStringLiteral("Удалить"));
    removeButton->setObjectName(QStringLiteral("RemoveWatchButton"));
    removeButton->setAccessibleName(removeButton->text());
    connect(watchField_, &QLineEdit::returnPressed, this, &DebugPanel::addWatchFromField);
    connect(addButton, &QPushButton::clicked, this, &DebugPanel::addWatchFromField);
    connect(removeButton, &QPushButton::clicked, this, &DebugPanel::removeSelectedWatch);
    auto *watchRow = new QWidget;
    auto *watchLayout = new QHBoxLayout(watchRow);
    watchLayout->setContentsMargins(0, 0, 0, 0);
    watchLayout->addWidget(watchField_, 1);
    watchLayout->addWidget(addButton);
    watchLayout->addWidget(removeButton);

    lists_ = new QSplitter(Qt::Horizontal);
    lists_->setObjectName(QStringLiteral("DebugLists"));
    lists_->addWidget(titled(QStringLiteral("Стек вызовов"), stackView_));
    lists_->addWidget(titled(QStringLiteral("Переменные"), variablesView_));
    auto *watchRows = new QWidget;
    auto *watchRowsLayout = new QVBoxLayout(watchRows);
    watchRowsLayout->setContentsMargins(0, 0, 0, 0);
    watchRowsLayout->setSpacing(2);
    watchRowsLayout->addWidget(watchRow);
    watchRowsLayout->addWidget(makeEvaluateRow());
    lists_->addWidget(titled(QStringLiteral("Выражения"), watchesView_, watchRows));

    variables_->setValuesEditable(true);
    connect(variables_, &ValueTreeModel::valueEdited, this, &DebugPanel::valueEdited);
    tip_ = new ValueTip(this);
    exceptionLine_ = new QLabel;
    exceptionLine_->setObjectName(QStringLiteral("ExceptionLine"));
    exceptionLine_->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // A long message wraps: the panel keeps its width.
    exceptionLine_->setWordWrap(true);
    exceptionLine_->hide();
    notice_ = new QLabel;
    notice_->setObjectName(QStringLiteral("DebugNotice"));
    notice_->setStyleSheet(QStringLiteral("color: #c00000"));
    notice_->setWordWrap(true);
    notice_->hide();
    for (QWidget *source : std::initializer_list<QWidget *>{exceptionLine_, notice_, evaluateResult_,
                                                            variablesView_->viewport(), watchesView_->viewport()}) {
        source->setMouseTracking(true);
        source->installEventFilter(this);
        tipSources_.append(source);
    }
    constexpr int RestMs = 500;
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(RestMs);
    connect(&restTimer_, &QTimer::timeout, this, [this] {
        if (restingOn_)
            showTipFor(restingOn_, restingAt_);
    });
    log_ = new QPlainTextEdit;
    log_->setObjectName(QStringLiteral("DebugLog"));
    log_->setAccessibleName(QStringLiteral("Журнал"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setMinimumHeight(2 * log_->fontMetrics().lineSpacing());
    lists_->addWidget(titled(QStringLiteral("Журнал"), log_));
    // There from the run's first log line on: without log points the lists keep their room.
    lists_->widget(lists_->count() - 1)->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(commands_);
    layout->addWidget(exceptionLine_);
    layout->addWidget(notice_);
    layout->addWidget(lists_, 1);
    setPaused(false);
}

QTreeView *DebugPanel::makeTree(ValueTreeModel *model, const QString &objectName, const QString &accessibleName)
{
    auto *view = new QTreeView;
    view->setObjectName(objectName);
    // A few rows at least, not the scroll area's own minimum: the panel's lists, lines
    // and fields fit the height of a small window without making it grow.
    view->setMinimumHeight(4 * view->fontMetrics().height());
    view->setAccessibleName(accessibleName);
    // A page of many thousand rows lays out without measuring each of them.
    view->setUniformRowHeights(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setModel(model);
    view->header()->setStretchLastSection(true);
    // Room for a nested name ("Суперглобальные", "$_SERVER['HTTP_HOST']") beside its expander.
    view->header()->resizeSection(ValueTreeModel::NameColumn, 160);
    connect(view, &QTreeView::clicked, model, &ValueTreeModel::requestMore);
    connect(view, &QTreeView::activated, model, &ValueTreeModel::requestMore);
    connect(model, &ValueTreeModel::childrenWanted, this, &DebugPanel::childrenWanted);
    // The rows the user opened stay open from pause to pause. An opening the view only
    // notes (its layout is still to be done after the rows were replaced) asks too.
    connect(view, &QTreeView::expanded, this, [this, view, model](const QModelIndex &index) {
        model->fetchMore(index);
        const QString key = model->rowKey(index);
        if (!key.isEmpty())
            openRows_[view].insert(key);
    });
    connect(view, &QTreeView::collapsed, this,
            [this, view, model](const QModelIndex &index) { openRows_[view].remove(model->rowKey(index)); });
    connect(model, &QAbstractItemModel::modelReset, this,
            [this, view, model] { reopenRows(view, {}, 0, model->rowCount() - 1); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this, view](const QModelIndex &parent, int first, int last) { reopenRows(view, parent, first, last); });
    return view;
}

// Expands those rows from first to last under parent whose keys the user had opened in this view,
// then goes down into the children already present. A row that is not remembered ends the descent
// there, so opened rows beneath a closed one stay untouched.
void DebugPanel::reopenRows(QTreeView *view, const QModelIndex &parent, int first, int last)
{
    const QSet<QString> &open = openRows_[view];
    if (open.isEmpty())
        return;
    // The cast holds because makeTree gives each view in openRows_ a ValueTreeModel; a proxy model
    // placed between them would break it.
    auto *model = static_cast<ValueTreeModel *>(view->model());
    // Rows to look at, and below an opened row whose children are there already (a
    // group's), its children too.
    QVector<QModelIndex> pending;
    for (int row = first; row <= last; ++row)
        pending.append(model->index(row, 0, parent));
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeLast();
        if (!open.contains(model->rowKey(index)))
            continue;
        // Opening asks for an array's first page.
        view->expand(index);
        for (int row = 0; row < model->rowCount(index); ++row)
            pending.append(model->index(row, 0, index));
    }
}

void DebugPanel::setFrames(const QVector<debugger::StackFrame> &frames)
{
    // A new pause: what was said about the last one's values is over.
    showNotice({});
    stack_->setFrames(frames);
    selectedRow_ = frames.isEmpty() ? -1 : 0;
    if (selectedRow_ == 0)
        stackView_->selectionModel()->setCurrentIndex(stack_->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Gives the depth of the selected frame, or -1 when there is none.
int DebugPanel::selectedDepth() const
{
    return selectedRow_ < 0 ? -1 : stack_->frames()[selectedRow_].depth;
}

// Selects the first row with this depth. selectedRow_ is left to the selection handler, so moving
// to another row emits frameSelected as a click would. An unknown depth changes nothing.
void DebugPanel::selectFrame(int depth)
{
    const QVector<debugger::StackFrame> &frames = stack_->frames();
    for (int row = 0; row < frames.size(); ++row) {
        if (frames[row].depth == depth) {
            stackView_->selectionModel()->setCurrentIndex(stack_->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                     QItemSelectionModel::Rows);
            return;
        }
    }
}

void DebugPanel::showVariables(const QVector<DebugValue> &locals, const QVector<DebugValue> &superglobals)
{
    variables_->setValues(locals, superglobals, QString::fromUtf8(SuperglobalsTitle));
}

void DebugPanel::showChildren(const QString &expression, int page, const QVector<DebugValue> &children, bool more)
{
    // Both lists may show the same expression; each takes the page it waits for.
    variables_->showChildren(expression, page, children, more);
    watchValues_->showChildren(expression, page, children, more);
}

// Replaces the list without emitting watchesChanged, unlike addWatch and removeWatch. Expressions
// are trimmed, and blanks and repeats dropped: " $a ", "$a" and "" leave the single watch "$a".
void DebugPanel::setWatches(const QStringList &expressions)
{
    watches_.clear();
    for (const QString &expression : expressions) {
        const QString trimmed = expression.trimmed();
        if (!trimmed.isEmpty() && !watches_.contains(trimmed))
            watches_.append(trimmed);
    }
    showWatchRows();
}

// Returns false, with no signal and no change, for a blank expression or one already listed.
// Comparison is by trimmed text, so "$a+1" and "$a + 1" count as two watches.
bool DebugPanel::addWatch(const QString &expression)
{
    const QString trimmed = expression.trimmed();
    if (trimmed.isEmpty() || watches_.contains(trimmed))
        return false;
    watches_.append(trimmed);
    showWatchRows();
    emit watchesChanged(watches_);
    return true;
}

bool DebugPanel::removeWatch(const QString &expression)
{
    // Removing one entry is enough, since setWatches and addWatch both refuse repeats.
    if (!watches_.removeOne(expression.trimmed()))
        return false;
    showWatchRows();
    emit watchesChanged(watches_);
    return true;
}

void DebugPanel::showWatchResults(const QVector<WatchResult> &results)
{
    // The results are kept so that adding or removing a watch later can redraw the list without
    // losing the other values.
    watchResults_ = results;
    showWatchRows();
}

void DebugPanel::showWatchRows()
{
    // One row per watch, in the user's order, with the value this pause gave it.
    QVector<WatchResult> rows;
    for (const QString &expression : watches_) {
        auto found = std::find_if(watchResults_.cbegin(), watchResults_.cend(),
                                  [&](const WatchResult &r) { return r.expression == expression; });
        // A watch with no result yet still gets a row, with an empty value. With watches "$a" and
        // "$b" and a result for "$b" alone, "$a" shows empty and "$b" shows its result. Results
        // for expressions no longer watched are passed over.
        rows.append(found != watchResults_.cend() ? *found : WatchResult{expression, {}, false});
    }
    watchValues_->setWatchResults(rows);
}

void DebugPanel::addWatchFromField()
{
    // The text stays in the field when it was refused, so the user can correct it.
    if (addWatch(watchField_->text()))
        watchField_->clear();
}

void DebugPanel::removeSelectedWatch()
{
    QModelIndex index = watchesView_->currentIndex();
    // The current row may be an element deep inside a watched array; climbing to the top level
    // finds the watch it belongs to.
    while (index.parent().isValid())
        index = index.parent();
    // A top-level row number is also an index into watches_, because showWatchRows builds one row
    // per watch in the same order.
    if (index.isValid() && index.row() < watches_.size())
        removeWatch(watches_[index.row()]);
}

QWidget *DebugPanel::makeEvaluateRow()
{
    evaluateField_ = new QLineEdit;
    evaluateField_->setObjectName(QStringLiteral("EvaluateExpression"));
    evaluateField_->setAccessibleName(QStringLiteral("Вычислить выражение"));
    evaluateField_->setPlaceholderText(QStringLiteral("Вычислить (Enter)"));
    evaluateResult_ = new QLabel;
    evaluateResult_->setObjectName(QStringLiteral("EvaluateResult"));
    evaluateResult_->setAccessibleName(QStringLiteral("Результат вычисления"));
    evaluateResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long result is cut at the panel's edge (its tip has all of it): the panel keeps
    // its width.
    evaluateResult_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(evaluateField_, &QLineEdit::returnPressed, this, [this] {
        const QString expression = evaluateField_->text().trimmed();
        if (!expression.isEmpty())
            emit evaluateRequested(expression);
    });
    // The result beside the line, not under it: the panel beside the editor has no
    // height to spare.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(evaluateField_, 1);
    layout->addWidget(evaluateResult_, 1);
    return row;
}

void DebugPanel::showEvaluation(const WatchResult &result)
{
    const QString text = result.failed ? failureText(result)
                                       : QStringLiteral("(%1) %2").arg(typeText(result.value), result.value.text);
    evaluateResult_->setText(text);
    evaluateResult_->setStyleSheet(result.failed ? QStringLiteral("color: #c00000") : QString());
    evaluateResult_->setProperty("tipText", resultLine(result));
}

void DebugPanel::showException(const debugger::ThrownException &thrown)
{
    const QString line = exceptionLine(thrown);
    exceptionLine_->setText(line);
    exceptionLine_->setProperty("tipText", line);
    exceptionLine_->setVisible(!line.isEmpty());
}

void DebugPanel::showNotice(const QString &text)
{
    notice_->setText(text);
    notice_->setProperty("tipText", text);
    notice_->setVisible(!text.isEmpty());
}

QString DebugPanel::notice() const
{
    return notice_->text();
}

bool DebugPanel::showTipFor(QObject *watched, const QPoint &globalPosition)
{
    // A line's whole text, or a row's: the panel is narrow, its cells cut long values.
    if (auto *line = qobject_cast<QLabel *>(watched)) {
        tip_->showTip(globalPosition, line->property("tipText").toString());
        return true;
    }
    for (QTreeView *view : {variablesView_, watchesView_}) {
        if (watched != view->viewport())
            continue;
        const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(globalPosition));
        auto *model = static_cast<ValueTreeModel *>(view->model());
        const ValueTreeModel::RowKind kind = model->rowKind(index);
        if (!index.isValid() || kind == ValueTreeModel::RowKind::More || kind == ValueTreeModel::RowKind::Group) {
            tip_->hideTip();
            return true;
        }
        const auto cell = [&](int column) {
            return model->index(index.row(), column, index.parent()).data().toString();
        };
        const QString name = model->index(index.row(), 0, index.parent()).data(Qt::ToolTipRole).toString();
        tip_->showTip(globalPosition,
                      kind == ValueTreeModel::RowKind::Failed
                          ? QStringLiteral("%1: %2").arg(name, cell(ValueTreeModel::ValueColumn))
                          : QStringLiteral("%1 (%2) = %3")
                                .arg(name, cell(ValueTreeModel::TypeColumn), cell(ValueTreeModel::ValueColumn)));
        return true;
    }
    return false;
}

bool DebugPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer coming to rest is timed here, not by the application's tool tips: those
    // come only to the active window, and a paused run's window may not be that.
    if (event->type() == QEvent::MouseMove && tipSources_.contains(watched)) {
        tip_->hideTip();
        restingOn_ = watched;
        restingAt_ = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        restTimer_.start();
    }
    if (event->type() == QEvent::ToolTip && tipSources_.contains(watched))
        return true;
    if (event->type() == QEvent::Leave && tipSources_.contains(watched)) {
        restTimer_.stop();
        tip_->hideTip();
    }
    if (watched == watchesView_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeSelectedWatch();
        return true;
    }
    // Delete in the list is the list's, not a window shortcut's on the same key (the
    // main menu's "Удалить", which would delete in the editor).
    if (watched == watchesView_ && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        return true;
    }
    // Ctrl+C in a list is the list's: it copies the current cell's text whole (a value
    // or a path longer than its column), not the editor's selection as the main menu's
    // "Копировать" would; at a pause too, when the menu's items take no keys.
    const bool list = watched == stackView_ || watched == variablesView_ || watched == watchesView_;
    const bool copy = (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
                      static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy);
    if (list && copy) {
        if (event->type() == QEvent::KeyPress) {
            const QModelIndex current = static_cast<QTreeView *>(watched)->currentIndex();
            if (current.isValid())
                QGuiApplication::clipboard()->setText(current.data(Qt::DisplayRole).toString());
        }
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DebugPanel::setPaused(bool paused)
{
    paused_ = paused;
    tip_->hideTip();
    if (!paused)
        showException({});
    for (const CommandDesign &design : Commands)
        actions_[static_cast<std::size_t>(design.command)]->setEnabled(paused || design.command == Command::Stop);
}

void DebugPanel::clear()
{
    stack_->setFrames({});
    selectedRow_ = -1;
    variables_->clear();
    watchResults_.clear();
    showWatchRows();
    showNotice({});
    evaluateResult_->clear();
    setPaused(false);
}

QAction *DebugPanel::action(Command command) const
{
    return actions_[static_cast<std::size_t>(command)];
}

void DebugPanel::appendLog(const QString &line)
{
    lists_->widget(lists_->count() - 1)->show();
    log_->appendPlainText(line);
}

void DebugPanel::clearLog()
{
    log_->clear();
    lists_->widget(lists_->count() - 1)->hide();
}

QString DebugPanel::logText() const
{
    return log_->toPlainText();
}

// Turns the three lists and the command buttons together: side by side for a wide panel, stacked
// for a narrow one.
void DebugPanel::setOrientation(Qt::Orientation orientation)
{
    lists_->setOrientation(orientation);
    placeCommandButtons(orientation);
}

// Places each button by dividing its index by the row length. With five buttons, index 3 goes to
// row 0, column 3 when horizontal, and to row 1, column 0 when vertical.
void DebugPanel::placeCommandButtons(Qt::Orientation orientation)
{
    // Side by side in one row, or, in a narrow panel, the steps in one row and
    // continuing and stopping in the next.
    auto *grid = static_cast<QGridLayout *>(commands_->layout());
    const int count = static_cast<int>(std::size(buttons_));
    const int perRow = orientation == Qt::Horizontal ? count : 3;
    for (int i = 0; i < count; ++i) {
        grid->removeWidget(buttons_[i]);
        grid->addWidget(buttons_[i], i / perRow, i % perRow);
    }
    // A grid layout does not drop columns once used, so the stretch set for the previous
    // orientation has to be cleared first. The column just past the buttons then takes the spare
    // width and keeps them packed together.
    for (int column = 0; column < grid->columnCount(); ++column)
        grid->setColumnStretch(column, 0);
    grid->setColumnStretch(perRow, 1);
}

} // namespace zelto
