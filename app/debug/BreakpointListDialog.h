#pragma once
// The list of every file's breakpoints, "Точки останова": one row each (its file, its
// line, whether it is enabled as the row's check box, its condition, its hit count as
// ">= N", "== N" or "% N", its log message), the last three edited in place. The buttons
// "Включить все", "Отключить все", "Удалить" (the selected rows; Delete in the list too)
// and "Удалить все"; OK
// takes what the list then holds, Cancel leaves the breakpoints as they were.

#include "marks/LineBreakpoint.h"

#include <QDialog>

class QTableWidget;

namespace zelto {

class BreakpointListDialog : public QDialog {
    Q_OBJECT
public:
    // The list of these breakpoints; the key "" is named "текст редактора".
    explicit BreakpointListDialog(const FileBreakpoints &breakpoints, QWidget *parent = nullptr);

    // What the list holds now, by file and line.
    FileBreakpoints breakpoints() const;
    QTableWidget *table() const { return table_; }

    // Every row enabled (or disabled), as the buttons do.
    void enableAll(bool enabled);
    void removeSelected();
    void removeAll();

    // A hit count as the list shows it ("" without one) and as it reads one: ">= 3",
    // "==2", "% 4"; a bare number N is ">= N"; anything else, or a count below 1, is none.
    static QString hitText(const LineBreakpoint &breakpoint);
    static void readHitText(const QString &text, LineBreakpoint &breakpoint);

private:
    void addRow(const QString &file, const LineBreakpoint &breakpoint);

    QTableWidget *table_;
};

} // namespace zelto
