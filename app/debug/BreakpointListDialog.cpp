/*
 * Lets the user edit a set of breakpoints in a table whose cells hold the whole working state; the
 * set passed in is never written to. The constructor turns each breakpoint into a row through
 * addRow(), the buttons and the user's typing change only the rows, and breakpoints() builds a new
 * set from the rows that are left. Hit counts pass between fields and cell text through hitText()
 * and readHitText(), which have to agree on the format. OK and Cancel only close the dialog with a
 * result, so the edited set has to be fetched with breakpoints().
 */
#include "app/debug/BreakpointListDialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zelto {

namespace {

// The order must match the header labels set in the constructor; ColumnCount stays last, as it
// gives the table its width.
enum Column { FileColumn, LineColumn, ConditionColumn, HitColumn, LogColumn, ColumnCount };

// The row's file key (the editor's text is ""), apart from the name it shows.
constexpr int FileKeyRole = Qt::UserRole;

const QString EditorTextName = QStringLiteral("текст редактора");

QTableWidgetItem *fixedItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

BreakpointListDialog::BreakpointListDialog(const FileBreakpoints &breakpoints, QWidget *parent)
    : QDialog(parent), table_(new QTableWidget(0, ColumnCount, this))
{
    setObjectName(QStringLiteral("BreakpointListDialog"));
    setWindowTitle(QStringLiteral("Точки останова"));
    table_->setObjectName(QStringLiteral("BreakpointTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Строка"), QStringLiteral("Условие"),
                                       QStringLiteral("Число проходов"), QStringLiteral("Сообщение")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    // removeSelected() relies on this: selectedRows() returns a row only when all its cells are
    // selected.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (auto it = breakpoints.cbegin(); it != breakpoints.cend(); ++it) {
        for (const LineBreakpoint &b : it.value())
            addRow(it.key(), b);
    }
    // Done after the rows are in, so that the widths take their texts into account.
    table_->resizeColumnsToContents();
    // Delete in the list removes its selected rows, as "Удалить" does.
    auto *remove = new QAction(table_);
    remove->setShortcut(QKeySequence::Delete);
    // Active only while the table itself has the focus: in an open cell editor Delete still erases
    // text.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &BreakpointListDialog::removeSelected);
    table_->addAction(remove);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *name, const QString &caption, const std::function<void()> &action) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter from pressing one of these buttons in place of OK.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, action);
        buttons->addWidget(b);
    };
    button("EnableAllButton", QStringLiteral("&Включить все"), [this] { enableAll(true); });
    button("DisableAllButton", QStringLiteral("&Отключить все"), [this] { enableAll(false); });
    button("RemoveButton", QStringLiteral("&Удалить"), [this] { removeSelected(); });
    button("RemoveAllButton", QStringLiteral("Удалить в&се"), [this] { removeAll(); });
    buttons->addStretch(1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    layout->addWidget(box);
    resize(640, 320);
}

void BreakpointListDialog::addRow(const QString &file, const LineBreakpoint &breakpoint)
{
    const int row = table_->rowCount();
    table_->insertRow(row);
    QTableWidgetItem *fileItem = fixedItem(file.isEmpty() ? EditorTextName : file);
    fileItem->setData(FileKeyRole, file);
    fileItem->setFlags(fileItem->flags() | Qt::ItemIsUserCheckable);
    fileItem->setCheckState(breakpoint.enabled ? Qt::Checked : Qt::Unchecked);
    fileItem->setToolTip(file.isEmpty() ? EditorTextName : file);
    table_->setItem(row, FileColumn, fileItem);
    table_->setItem(row, LineColumn, fixedItem(QString::number(breakpoint.line)));
    table_->setItem(row, ConditionColumn, new QTableWidgetItem(breakpoint.condition));
    table_->setItem(row, HitColumn, new QTableWidgetItem(hitText(breakpoint)));
    table_->setItem(row, LogColumn, new QTableWidgetItem(breakpoint.logMessage));
}

// A file whose rows were all removed gets no entry in the result, not an empty list.
FileBreakpoints BreakpointListDialog::breakpoints() const
{
    FileBreakpoints found;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem *file = table_->item(row, FileColumn);
        LineBreakpoint b;
        // The cell is read-only, so this is the number addRow() wrote.
        b.line = table_->item(row, LineColumn)->text().toInt();
        b.enabled = file->checkState() == Qt::Checked;
        b.condition = table_->item(row, ConditionColumn)->text().trimmed();
        readHitText(table_->item(row, HitColumn)->text(), b);
        // Kept exactly as typed, unlike the condition, since spaces at the ends of a message may
        // be wanted.
        b.logMessage = table_->item(row, LogColumn)->text();
        found[file->data(FileKeyRole).toString()].append(b);
    }
    for (QVector<LineBreakpoint> &list : found)
        std::sort(list.begin(), list.end(),
                  [](const LineBreakpoint &a, const LineBreakpoint &b) { return a.line < b.line; });
    return found;
}

void BreakpointListDialog::enableAll(bool enabled)
{
    for (int row = 0; row < table_->rowCount(); ++row)
        table_->item(row, FileColumn)->setCheckState(enabled ? Qt::Checked : Qt::Unchecked);
}

void BreakpointListDialog::removeSelected()
{
    QList<int> rows;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        rows.append(index.row());
    // From the bottom up, because each removal shifts the rows below it: with rows 1 and 3
    // selected, removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows)
        table_->removeRow(row);
}

void BreakpointListDialog::removeAll()
{
    // Drops the rows but keeps the column headers.
    table_->setRowCount(0);
}

QString BreakpointListDialog::hitText(const LineBreakpoint &breakpoint)
{
    if (!breakpoint.hasHitCount())
        return {};
    return breakpoint.hitCondition + QLatin1Char(' ') + QString::number(breakpoint.hitValue);
}

void BreakpointListDialog::readHitText(const QString &text, LineBreakpoint &breakpoint)
{
    // At most nine digits, so the largest value, 999999999, still fits an int; a tenth digit makes
    // the whole text count as no hit count.
    static const QRegularExpression hit(QStringLiteral(R"(^\s*(>=|==|%)?\s*(\d{1,9})\s*$)"));
    const QRegularExpressionMatch match = hit.match(text);
    const int value = match.hasMatch() ? match.captured(2).toInt() : 0;
    // Catches text that doesn't match and also "0", which does. Both fields are reset, so no
    // earlier count survives in the breakpoint passed in.
    if (value < 1) {
        breakpoint.hitCondition.clear();
        breakpoint.hitValue = 0;
        return;
    }
    breakpoint.hitCondition = match.captured(1).isEmpty() ? QStringLiteral(">=") : match.captured(1);
    breakpoint.hitValue = value;
}

} // namespace zelto
