#pragma once
// The application object: title, default error handler, show-hint hook.

#include "platform/Colors.h"

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QHelpEvent;
class QWidget;

namespace zelto {

// What the hint machinery has prepared for a hint about to be shown; the show-hint
// handler may change any of it.
struct HintInfo {
    QWidget *hintControl = nullptr;    // the control under the pointer
    QPoint cursorPos;                  // pointer, in HintControl's client coordinates
    QPoint hintPos;                    // top-left of the hint window, screen coordinates
    int hintMaxWidth = 0;              // the screen width
    ColourNumber hintColor = clInfoBk; // background of the hint window
    QRect cursorRect;                  // while the pointer stays inside (client coordinates), the hint is left alone
    int hideTimeout = 2500;            // milliseconds
};

// The show-hint event: hint text, can-show flag, hint information; all may be changed.
using ShowHintHandler = std::function<void(QString &hintStr, bool &canShow, HintInfo &hintInfo)>;

class Application : public QApplication {
    Q_OBJECT
public:
    // The title is "Zelto PHP 2.0": the caption of the default error handler's boxes.
    Application(int &argc, char **argv);
    ~Application() override;

    static Application *instance();

    QString title() const { return title_; }
    void setTitle(const QString &title) { title_ = title; }

    // The default error handler: a message box with the title as caption, the error
    // icon and one OK button, showing defaultErrorText(error). Returns when it is closed.
    void handleException(const std::exception &error);

    // The message as the default error handler shows it: a full stop is appended when
    // the message's last character sorts after ".".
    static QString defaultErrorText(const QString &message);

    // The application-wide show-hint event; setting it replaces the previous handler.
    // An empty function means no handler.
    void setOnShowHint(ShowHintHandler handler) { onShowHint_ = std::move(handler); }
    const ShowHintHandler &onShowHint() const { return onShowHint_; }

    // The hint text a control shows: its own tooltip, or that of the nearest parent
    // that has one; empty when none has.
    static QString hintOf(const QWidget *control);

    // Every exception that an event handler lets go reaches HandleException here.
    bool notify(QObject *receiver, QEvent *event) override;

private:
    bool showHint(QWidget *control, QHelpEvent *event);

    QString title_;
    ShowHintHandler onShowHint_;
};

// Runs f; an exception it lets go is shown by the default error handler. For slots of
// commands, start-up and close handlers: Qt itself must never see an exception.
template <class F>
void guarded(F &&f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception &error) {
        if (auto *app = Application::instance())
            app->handleException(error);
    }
}

} // namespace zelto
