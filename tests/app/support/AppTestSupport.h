#pragma once
// Helpers of the main window tests: a working folder of their own, message boxes
// answered and recorded, the viewer's page read through JavaScript.

#include "app/support/WorkingFolder.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

// Accepts every message box that comes up while it lives, recording its text.
class MessageBoxRecorder : public QObject {
public:
    MessageBoxRecorder();
    QStringList texts;
    QStringList captions;

private:
    QTimer timer_;
};

// Waits until the view has finished loading (true) or the time is up (false).
bool waitForLoad(QWebEngineView *view, int milliseconds = 20000);

// The texts of a list's items, in order.
QStringList items(const QComboBox *list);

// Whether the picture is more than one flat colour (a painted window, not a blank one).
bool hasContent(const QImage &image);

// The result of a JavaScript expression evaluated in the view's page, in the page's own
// script world unless another is named.
QVariant evaluate(QWebEngineView *view, const QString &script, int milliseconds = 20000,
                  quint32 world = QWebEngineScript::MainWorld);

// As evaluate, in the application's script world (which sees closed shadow roots).
inline QVariant evaluateInApplicationWorld(QWebEngineView *view, const QString &script)
{
    return evaluate(view, script, 20000, QWebEngineScript::ApplicationWorld);
}

#include <QApplication>
#include <functional>

// Answers every modal dialog of type T that comes up while it lives with `answer`,
// counting them.
template <class T>
class DialogAnswer : public QObject {
public:
    explicit DialogAnswer(std::function<void(T *)> answer) : answer_(std::move(answer))
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            // A dialog is answered once per showing: the mark goes when it finishes.
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            QObject::connect(
                dialog, &QDialog::finished, dialog, [dialog] { dialog->setProperty("answered", QVariant()); },
                Qt::SingleShotConnection);
            ++answered;
            answer_(dialog);
        });
        timer_.start(20);
    }
    int answered = 0;

private:
    std::function<void(T *)> answer_;
    QTimer timer_;
};
