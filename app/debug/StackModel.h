#pragma once
// The call stack of a pause as a table: one row per frame, the innermost first.

#include "debugger/DebugTypes.h"

#include <QAbstractTableModel>
#include <QVector>

namespace zelto {

class StackModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FunctionColumn, FileColumn, LineColumn, ColumnCount };

    explicit StackModel(QObject *parent = nullptr);

    // Replaces the rows by these frames, in their order.
    void setFrames(const QVector<debugger::StackFrame> &frames);
    const QVector<debugger::StackFrame> &frames() const { return frames_; }

    // Columns "Функция", "Файл", "Строка". The file shows as its name ("текст
    // редактора" for the editor's own text), a file: address as its path; the tool tip
    // of every cell is the file in full.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<debugger::StackFrame> frames_;
};

} // namespace zelto
