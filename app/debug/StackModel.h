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
    // Whether the editor's text is a file's (opened or saved; the default) or text never
    // saved, which runs under a made-up name.
    void setEditorTextSaved(bool saved);

    // Columns "Функция", "Файл", "Строка". The file shows as its name, a file: address
    // as its path; the tool tip of every cell is the file in full. The frames of editor
    // text never saved say "текст редактора" instead, their tool tip that it is not saved.
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<debugger::StackFrame> frames_;
    bool editorTextSaved_ = true;
};

} // namespace zelto
