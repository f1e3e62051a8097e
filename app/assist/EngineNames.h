#pragma once
// What the engine itself knows, as the editor offers it: the functions, classes,
// interfaces, traits, enums and constants of every extension it has loaded, with the
// signatures of the functions and of the classes' public members. Asked of the engine by
// running a script of its own (engineNamesScript()), whose output fromJson() reads.

#include "app/assist/NameEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <optional>

namespace zelto {

class EngineNames {
public:
    // The script that lists the engine's names; its output is fromJson()'s input.
    static QByteArray engineNamesScript();

    // Reads the script's output. Text before the JSON (a notice the user's settings make
    // PHP print) is skipped. Nothing, and error set, when there is no such JSON in it.
    static std::optional<EngineNames> fromJson(const QByteArray &output, QString *error = nullptr);

    const QVector<NameEntry> &functions() const { return functions_; }
    const QVector<NameEntry> &classes() const { return classes_; }
    const QVector<NameEntry> &constants() const { return constants_; }

    // The public members of the class, interface, trait or enum named (any case, a leading
    // `\` ignored); empty for a name the engine does not know.
    QVector<NameEntry> membersOf(const QString &className) const;
    // The function, or the class, of that name (any case, a leading `\` ignored); null when
    // the engine has none.
    const NameEntry *function(const QString &name) const;
    const NameEntry *classNamed(const QString &name) const;

private:
    QVector<NameEntry> functions_;
    QVector<NameEntry> classes_;
    QVector<NameEntry> constants_;
    QHash<QString, QVector<NameEntry>> members_; // by the class's lower-case name
    QHash<QString, int> functionIndex_;          // lower-case name -> index in functions_
    QHash<QString, int> classIndex_;
};

} // namespace zelto
