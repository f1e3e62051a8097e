/*
 * Lets window tests go on without a user. Message boxes are accepted from a polling timer, and the
 * browser's asynchronous answers are waited for in a nested event loop that ends on the answer or
 * on a time limit. Timers keep firing inside such a loop, so boxes are answered during a wait too.
 */
#include "app/support/AppTestSupport.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

MessageBoxRecorder::MessageBoxRecorder()
{
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Polled because a modal box blocks the code that opened it; its texts are read before it
        // is accepted.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            captions << box->windowTitle();
            box->accept();
        }
    });
    timer_.start(20);
}

bool waitForLoad(QWebEngineView *view, int milliseconds)
{
    QEventLoop loop;
    bool ok = false;
    // Only a finished load of a page of the server counts: the start-up navigation to
    // about:blank may finish (or be cut short) first.
    auto connection = QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool success) {
        // A failed load does not end the wait, as a later one may still succeed.
        if (!success || view->url().scheme() != QLatin1String("http"))
            return;
        ok = true;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return ok;
}

QVariant evaluate(QWebEngineView *view, const QString &script, int milliseconds, quint32 world)
{
    QEventLoop loop;
    QVariant result;
    view->page()->runJavaScript(script, world, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

QStringList items(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

bool hasContent(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    // Every third pixel each way is enough: 300 by 300 takes at most 10000 reads.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}
