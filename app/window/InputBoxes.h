#pragma once
// The class library's input box and the placing of a dialog in the middle of the screen.

#include <QByteArray>
#include <QString>

class QDialog;
class QWidget;

namespace zelto {

// Places a dialog, frame included, in the middle of its window's screen (Qt would put
// it over the window). The frame is taken to be the window's until the real one is known.
void centreOnScreen(QDialog &box, const QWidget *window);

// Asks for one text in the class library's input box: caption, prompt, an empty edit
// field of at most 255 characters, centred on the screen. Cancel gives an empty text.
QByteArray askText(QWidget *parent, const QString &caption, const QString &prompt);

} // namespace zelto
