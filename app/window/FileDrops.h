#pragma once
// Files dropped on the main window: a file dragged from a file manager onto any part of
// the window (the viewer, the editor, the strip) is opened as the Open command opens a
// chosen one, instead of being shown by the browser or inserted as text.

#include <QObject>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace zelto {

// The file a drop of this data opens: the first URL of a local file (a file manager's
// drag of several files opens the first; the program holds one file at a time). Empty
// when the data holds no local file's URL (a web address, text): such a drop is left to
// the widget under it.
QString droppedFileToOpen(const QMimeData *data);

class FileDrops : public QObject {
    Q_OBJECT
public:
    // Takes the drags and drops of a local file over any widget of window and calls
    // open with the file once the drop has ended (the drag's source is not held while
    // the file runs). Other drags go on to their widgets.
    FileDrops(QWidget *window, std::function<void(const QString &)> open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<void(const QString &)> open_;
};

} // namespace zelto
