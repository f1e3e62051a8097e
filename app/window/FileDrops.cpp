#include "app/window/FileDrops.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace zelto {

QString droppedFileToOpen(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return {};
}

FileDrops::FileDrops(QWidget *window, std::function<void(const QString &)> open)
    : QObject(window), window_(window), open_(std::move(open))
{
    window_->setAcceptDrops(true);
    // The viewer's drops reach a widget of the browser's own and the editor's its
    // viewport: watching the application sees them all, and those of this window are
    // taken before any of its widgets handles them.
    qApp->installEventFilter(this);
}

bool FileDrops::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window_)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    const QString file = droppedFileToOpen(drop->mimeData());
    if (file.isEmpty())
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        QTimer::singleShot(0, this, [this, file] { open_(file); });
    }
    return true;
}

} // namespace zelto
