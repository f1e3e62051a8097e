#include "app/debug/StackModel.h"

#include <QFileInfo>
#include <QUrl>

namespace zelto {

namespace {

// The engine names files by file: address; the user knows them by path.
QString shownPath(const QString &file)
{
    const QUrl url(file);
    return url.isLocalFile() ? url.toLocalFile() : file;
}

} // namespace

StackModel::StackModel(QObject *parent) : QAbstractTableModel(parent) {}

void StackModel::setFrames(const QVector<debugger::StackFrame> &frames)
{
    beginResetModel();
    frames_ = frames;
    endResetModel();
}

void StackModel::setEditorTextSaved(bool saved)
{
    if (saved == editorTextSaved_)
        return;
    beginResetModel();
    editorTextSaved_ = saved;
    endResetModel();
}

int StackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(frames_.size());
}

int StackModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant StackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= frames_.size())
        return {};
    const debugger::StackFrame &frame = frames_[index.row()];
    // Text never saved has no file of its own: its made-up name would mean nothing.
    const bool unsavedText = frame.inEditorText && !editorTextSaved_;
    if (role == Qt::ToolTipRole)
        return unsavedText ? QStringLiteral("текст редактора, не сохранённый в файл") : shownPath(frame.file);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FunctionColumn: return frame.function;
    case FileColumn:
        return unsavedText ? QStringLiteral("текст редактора") : QFileInfo(shownPath(frame.file)).fileName();
    case LineColumn: return frame.line;
    default: return {};
    }
}

QVariant StackModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FunctionColumn: return QStringLiteral("Функция");
    case FileColumn: return QStringLiteral("Файл");
    case LineColumn: return QStringLiteral("Строка");
    default: return {};
    }
}

} // namespace zelto
