/*
 * Supplies the script that lists the engine's names and turns the output, JSON behind possible
 * other text, into lookup tables. Functions, classes and constants become lists of entries in the
 * order given, while functions and classes also get an index from lower-case name to list
 * position. Class members are kept apart, under the same lower-case key as their class. The
 * lookups bring the asked name to that key form first, so they work in any case and with or
 * without a leading backslash.
 */
#include "app/assist/EngineNames.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The script lies in this library's resources, which a program linking the library
// statically must register itself.
static void registerAssistResources()
{
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // zelto to link.
    Q_INIT_RESOURCE(assist);
}

namespace zelto {

namespace {

QString lookupKey(const QString &name)
{
    // Drops one leading backslash only: `\Foo\Bar` becomes `foo\bar`. The index keys are merely
    // lower-cased, so a name listed with a leading backslash would not be found.
    return (name.startsWith(u'\\') ? name.mid(1) : name).toLower();
}

NameKind classKind(const QString &word)
{
    if (word == QLatin1String("interface"))
        return NameKind::Interface;
    if (word == QLatin1String("trait"))
        return NameKind::Trait;
    if (word == QLatin1String("enum"))
        return NameKind::Enum;
    return NameKind::Class;
}

NameEntry memberEntry(const QJsonArray &member, const QString &owner, const QString &origin)
{
    NameEntry entry;
    const QString tag = member.at(0).toString();
    entry.name = member.at(1).toString();
    entry.owner = owner;
    entry.origin = origin;
    if (tag == QLatin1String("m") || tag == QLatin1String("s")) {
        entry.kind = tag == QLatin1String("s") ? NameKind::StaticMethod : NameKind::Method;
        entry.signature = member.at(2).toString();
    } else if (tag == QLatin1String("k")) {
        entry.kind = NameKind::ClassConstant;
    } else {
        // Every tag not matched above lands here, and all but "S" give a plain property. ["S",
        // "count", "int"] becomes `$count` with the signature ": int".
        entry.kind = tag == QLatin1String("S") ? NameKind::StaticProperty : NameKind::Property;
        // A static property is written with its `$` after "::".
        if (entry.kind == NameKind::StaticProperty)
            entry.name.prepend(u'$');
        const QString type = member.at(2).toString();
        if (!type.isEmpty())
            entry.signature = QStringLiteral(": ") + type;
    }
    return entry;
}

} // namespace

QByteArray EngineNames::engineNamesScript()
{
    registerAssistResources();
    QFile script(QStringLiteral(":/assist/engine-names.php"));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    return script.readAll();
}

std::optional<EngineNames> EngineNames::fromJson(const QByteArray &output, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<EngineNames> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Anything printed before the list is skipped. The match is byte for byte, so the output must
    // start its object with "functions" and no blanks; text after the object makes the parse fail.
    const qsizetype start = output.indexOf("{\"functions\":");
    if (start < 0)
        return fail(QStringLiteral("в выводе движка нет списка имён"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(output.mid(start), &parseError);
    if (!document.isObject())
        return fail(parseError.errorString());
    const QJsonObject root = document.object();

    EngineNames names;
    for (const auto &item : root.value(QLatin1String("functions")).toArray()) {
        const QJsonArray function = item.toArray();
        NameEntry entry{function.at(0).toString(), NameKind::Function, function.at(1).toString(),
                        function.at(2).toString()};
        // The size before the append is the new entry's position. Positions stay right when the
        // list grows and moves, as pointers would not. Of two equal names the index keeps the
        // later.
        names.functionIndex_.insert(entry.name.toLower(), static_cast<int>(names.functions_.size()));
        names.functions_.append(entry);
    }
    for (const auto &item : root.value(QLatin1String("classes")).toArray()) {
        const QJsonArray cls = item.toArray();
        NameEntry entry{cls.at(0).toString(), classKind(cls.at(1).toString()), {}, cls.at(2).toString()};
        QVector<NameEntry> members;
        for (const auto &member : cls.at(3).toArray())
            members.append(memberEntry(member.toArray(), entry.name, entry.origin));
        const QString key = entry.name.toLower();
        names.members_.insert(key, members);
        names.classIndex_.insert(key, static_cast<int>(names.classes_.size()));
        names.classes_.append(entry);
    }
    for (const auto &item : root.value(QLatin1String("constants")).toArray()) {
        const QJsonArray constant = item.toArray();
        names.constants_.append({constant.at(0).toString(), NameKind::Constant, {}, constant.at(1).toString()});
    }
    return names;
}

QVector<NameEntry> EngineNames::membersOf(const QString &className) const
{
    // An unknown class gives an empty list, the same as a class without members.
    return members_.value(lookupKey(className));
}

const NameEntry *EngineNames::function(const QString &name) const
{
    const auto found = functionIndex_.constFind(lookupKey(name));
    // The pointer leads into this object's own list and must not outlive it.
    return found == functionIndex_.constEnd() ? nullptr : &functions_.at(found.value());
}

const NameEntry *EngineNames::classNamed(const QString &name) const
{
    const auto found = classIndex_.constFind(lookupKey(name));
    return found == classIndex_.constEnd() ? nullptr : &classes_.at(found.value());
}

} // namespace zelto
