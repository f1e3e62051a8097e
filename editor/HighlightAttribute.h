#pragma once
// One token class of the PHP highlighter: its foreground colour number and font style.
// Setting a value that differs from the stored one emits changed(), on which the
// highlighter repaints the editor.

#include "platform/Colors.h"

#include <QObject>
#include <QString>

namespace zelto {

class HighlightAttribute : public QObject {
    Q_OBJECT
public:
    // name: the attribute's stored name ("Comment", "Key" ...).
    HighlightAttribute(const QString &name, ColourNumber foreground, bool bold, bool italic, QObject *parent = nullptr)
        : QObject(parent), name_(name), foreground_(foreground), bold_(bold), italic_(italic)
    {
    }

    QString name() const { return name_; }

    // The colour number, raw (a system colour stays 0xFF000000 + index).
    ColourNumber foreground() const { return foreground_; }
    void setForeground(ColourNumber color)
    {
        if (color == foreground_)
            return;
        foreground_ = color;
        emit changed();
    }

    bool bold() const { return bold_; }
    bool italic() const { return italic_; }

signals:
    void changed();

private:
    QString name_;
    ColourNumber foreground_;
    bool bold_;
    bool italic_;
};

} // namespace zelto
