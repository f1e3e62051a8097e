#pragma once
// The names the editor's text declares itself: its functions, classes (with their
// methods, constants and properties), constants and variables, each with where it is
// declared and its doc comment, read from the highlighter's tokens (no PHP is run).

#include "app/assist/NameEntry.h"

#include <QByteArrayView>
#include <QHash>
#include <QVector>

namespace zelto {

class TextNames {
public:
    // The names text declares. Reads the whole text; a text that does not parse still
    // gives what can be read of it.
    static TextNames of(QByteArrayView text);

    const QVector<NameEntry> &functions() const { return functions_; }
    const QVector<NameEntry> &classes() const { return classes_; }
    const QVector<NameEntry> &constants() const { return constants_; }
    // Every variable the text names ($this left out), once each, in the order first met.
    const QVector<NameEntry> &variables() const { return variables_; }
    // The members the text declares in the class named (any case).
    QVector<NameEntry> membersOf(const QString &className) const;
    // The class whose body holds the byte at position; empty outside every class body.
    QString classAt(int position) const;
    // The function, class or constant of that name the text declares (functions and
    // classes in any case); null when it declares none.
    const NameEntry *declaration(const QString &name) const;

private:
    struct ClassBody {
        QString name;
        int start; // the body's "{"
        int end;   // past its "}" (the text's end while unclosed)
    };
    QVector<NameEntry> functions_;
    QVector<NameEntry> classes_;
    QVector<NameEntry> constants_;
    QVector<NameEntry> variables_;
    QHash<QString, QVector<NameEntry>> members_; // by the class's lower-case name
    QVector<ClassBody> bodies_;
};

} // namespace zelto
