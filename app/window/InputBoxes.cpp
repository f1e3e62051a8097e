/*
 * Asks for a line of text in a modal box, which is first sized and then centred on the screen with
 * an allowance for its frame.
 */
#include "app/window/InputBoxes.h"

#include "settings/OuterBounds.h"

#include <QDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>

namespace zelto {

void centreOnScreen(QDialog &box, const QWidget *window)
{
    box.adjustSize();
    QMargins frame;
    if (window && window->isVisible()) {
        const QRect f = window->frameGeometry(), g = window->geometry();
        // A client area 4 pixels in from the frame's left edge gives a left margin of 4; a hidden
        // window leaves all four at zero.
        frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    const QScreen *screen = window ? window->screen() : QGuiApplication::primaryScreen();
    QRect outer(QPoint(), box.size().grownBy(frame));
    outer.moveCenter(screen->geometry().center());
    setOuterBounds(box, outer);
}

QByteArray askText(QWidget *parent, const QString &caption, const QString &prompt)
{
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString());
    if (auto *edit = box.findChild<QLineEdit *>())
        edit->setMaxLength(255);
    centreOnScreen(box, parent);
    // The caller can't tell Cancel from OK on an empty field: both give an empty text.
    if (box.exec() != QDialog::Accepted)
        return {};
    return box.textValue().toUtf8();
}

} // namespace zelto
