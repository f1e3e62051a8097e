#include "platform/Application.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMessageBox>
#include <QScreen>
#include <QToolTip>
#include <QWidget>

namespace zelto {

Application::Application(int &argc, char **argv) : QApplication(argc, argv), title_(QStringLiteral("Zelto PHP 2.0"))
{
    setApplicationName(QStringLiteral("ZeltoPHP"));
}

Application::~Application() = default;

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

QString Application::defaultErrorText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void Application::handleException(const std::exception &error)
{
    QMessageBox box(QMessageBox::Critical, title_, defaultErrorText(QString::fromUtf8(error.what())), QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        if (event->type() == QEvent::ToolTip && receiver->isWidgetType())
            return showHint(static_cast<QWidget *>(receiver), static_cast<QHelpEvent *>(event));
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        handleException(error);
        return true;
    }
}

QString Application::hintOf(const QWidget *control)
{
    for (const QWidget *w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return w->toolTip();
    }
    return {};
}

namespace {

// QToolTip places its window itself (below-right of the point, flipped above the
// pointer near the bottom edge). The hint window goes where HintPos says instead, its
// top-left corner there, moved back only as far as needed to lie wholly on the screen.
void placeHintWindow(const QPoint &hintPos)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->inherits("QTipLabel") || !w->isVisible())
            continue;
        const QScreen *screen = QGuiApplication::screenAt(hintPos);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        QRect r(hintPos, w->frameGeometry().size());
        if (screen) {
            const QRect s = screen->geometry();
            if (r.right() > s.right())
                r.moveRight(s.right());
            if (r.bottom() > s.bottom())
                r.moveBottom(s.bottom());
            if (r.left() < s.left())
                r.moveLeft(s.left());
            if (r.top() < s.top())
                r.moveTop(s.top());
        }
        w->move(r.topLeft());
    }
}

} // namespace

bool Application::showHint(QWidget *control, QHelpEvent *event)
{
    QString hint = hintOf(control);
    if (hint.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }

    const QScreen *screen = control->screen() ? control->screen() : QGuiApplication::primaryScreen();
    HintInfo info;
    info.hintControl = control;
    info.cursorPos = event->pos();
    info.hintPos = event->globalPos() + QPoint(0, 20); // below the pointer's picture
    info.hintMaxWidth = screen ? screen->geometry().width() : 0;
    info.hintColor = clInfoBk;
    info.cursorRect = control->rect();
    bool canShow = true;
    if (onShowHint_)
        onShowHint_(hint, canShow, info);
    if (!canShow)
        return true;

    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, colorToQColor(info.hintColor));
    palette.setColor(QPalette::Window, colorToQColor(info.hintColor));
    QToolTip::setPalette(palette);

    // The hint window breaks lines at a carriage return; Qt's tooltip label at a line feed.
    QString shown = hint;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // An empty cursor rectangle means: any pointer movement leaves it, so the hint is
    // hidden and shown again at the new place. Qt keeps a tooltip while the pointer is in
    // the rectangle, so a one-pixel rectangle at the pointer has that effect.
    QRect rect = info.cursorRect;
    if (rect.isEmpty())
        rect = QRect(info.cursorPos, QSize(1, 1));
    // QToolTip puts its window below-right of the point it is given: hand it the point
    // that lands the window on HintPos, then place the window there exactly.
    QToolTip::showText(info.hintPos - QPoint(2, 16), shown, control, rect, info.hideTimeout);
    placeHintWindow(info.hintPos);
    return true;
}

} // namespace zelto
