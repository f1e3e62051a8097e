#pragma once
// A value shown where the pointer rests (a variable in the editor, a cell of the debug
// panel): a small window of the tool-tip kind holding one text. Its window title and
// accessible name are that text, so the window system and a screen reader see what it
// says. It goes when hideTip() is called or the pointer leaves it.

#include <QLabel>
#include <QPoint>
#include <QString>

namespace zelto {

class ValueTip : public QLabel {
    Q_OBJECT
public:
    explicit ValueTip(QWidget *parent = nullptr);

    // Shows `text` just below and right of `globalPosition`, kept on its screen; an
    // empty text hides the tip.
    void showTip(const QPoint &globalPosition, const QString &text);
    void hideTip() { hide(); }

protected:
    void leaveEvent(QEvent *event) override;
};

} // namespace zelto
