/*
 * Collects the declarations of a PHP text in one pass over its words, without a parser. The pass
 * tracks brace depth, open parentheses and a stack of open class bodies; these decide whether a
 * function, constant or variable belongs to a class or to the text at large. Members are filed
 * under the lower-case class name, and each class body's byte range is kept. The lookup methods
 * then only search what the pass stored, so a changed text needs a new TextNames.
 */
#include "app/assist/TextNames.h"

#include "app/assist/PhpWords.h"

#include <QSet>

namespace zelto {

namespace {

QString textOf(QByteArrayView text, const PhpWord &word)
{
    return QString::fromUtf8(word.in(text));
}

// The word sought must be given in lower case, as only the text's side is lowered. Strings,
// comments and variables never match, whatever they spell.
bool isWord(QByteArrayView text, const PhpWord &word, QByteArrayView lowerCase)
{
    return word.kind == PhpWord::Name && word.in(text).toByteArray().toLower() == lowerCase;
}

// The parameters and return type that follow a function's name: "(int $a = 1): int",
// blanks and line breaks each made one space. `at` is the word after the name.
QString signatureFrom(QByteArrayView text, const QVector<PhpWord> &words, int at)
{
    if (at >= words.size() || !words.at(at).is(text, "("))
        return QStringLiteral("()");
    // Counts nesting so that a default such as "array(1)" does not end the list early. end stops
    // on the matching ")", or at words.size() when the list is never closed.
    int depth = 0;
    int end = at;
    for (; end < words.size(); ++end) {
        if (words.at(end).is(text, "("))
            ++depth;
        else if (words.at(end).is(text, ")") && --depth == 0)
            break;
    }
    // The return type runs from ":" to the body or the ";" of an abstract method.
    int last = end;
    // For "(int $a): int {" end is on ")" and last moves over ":" to "int", stopping before "{".
    if (end + 1 < words.size() && words.at(end + 1).is(text, ":")) {
        last = end + 1;
        while (last + 1 < words.size() && !words.at(last + 1).is(text, "{") && !words.at(last + 1).is(text, ";"))
            ++last;
    }
    // An unclosed list, usual while the user is typing, is shown up to the text's last word.
    if (end >= words.size())
        last = static_cast<int>(words.size()) - 1;
    QString signature;
    for (int i = at; i <= last; ++i) {
        const PhpWord &word = words.at(i);
        if (word.kind == PhpWord::Comment)
            continue;
        const QString piece = textOf(text, word).simplified();
        // Written as PHP's own signatures are: "(int|string $a = [], &...$b): ?int".
        const bool tight = signature.isEmpty() || signature.endsWith(u' ') || signature.endsWith(u'(') ||
                           signature.endsWith(u'[') || signature.endsWith(u'&') || signature.endsWith(u'.') ||
                           signature.endsWith(u'?') || signature.endsWith(u'|') || signature.endsWith(u'\\') ||
                           piece == QLatin1String(")") || piece == QLatin1String("]") || piece == QLatin1String(",") ||
                           piece == QLatin1String(":") || piece == QLatin1String("|");
        // In "(int $a = 1): int", "int" follows "(" without a space, "$a", "=" and "1" each get
        // one before them, and ")" and ":" are attached. The space after ":" is added below, so
        // the final "int" needs none.
        if (!tight)
            signature += u' ';
        signature += piece;
        // Only the colon right after the closing parenthesis introduces the return type and gets a
        // space.
        if (piece == QLatin1String(",") || (piece == QLatin1String(":") && i == end + 1))
            signature += u' ';
    }
    // A trailing comma leaves ", )" behind, so "(int $a, )" becomes "(int $a)".
    signature.replace(QLatin1String(", )"), QLatin1String(")"));
    return signature;
}

// The doc comment right before the declaration whose first modifier is word `first`.
QString docBefore(QByteArrayView text, const QVector<PhpWord> &words, int first)
{
    // Only the word immediately before counts: any other word or an ordinary comment in between
    // means no doc comment is found.
    if (first > 0 && words.at(first - 1).kind == PhpWord::Comment && words.at(first - 1).in(text).startsWith("/**"))
        return textOf(text, words.at(first - 1));
    return {};
}

// The first word of the declaration ending at `at`: modifiers and attributes before it.
int declarationStart(QByteArrayView text, const QVector<PhpWord> &words, int at)
{
    static const QSet<QByteArray> modifiers = {"public",   "protected", "private",  "static",
                                               "abstract", "final",     "readonly", "var"};
    // For "abstract public function" the walk goes from "function" back to "abstract", whose
    // predecessor may be the doc comment. With no modifiers, at is returned unchanged.
    while (at > 0 && words.at(at - 1).kind == PhpWord::Name &&
           modifiers.contains(words.at(at - 1).in(text).toByteArray().toLower()))
        --at;
    return at;
}

// The first word of a property's declaration: its modifiers and its type before `at`.
int propertyStart(QByteArrayView text, const QVector<PhpWord> &words, int at)
{
    // For "private static ?int $x" this steps back over "int", "?", "static" and "private". The
    // previous member's ";", the body's "{" or a comment ends the walk.
    while (at > 0) {
        const PhpWord &before = words.at(at - 1);
        if (before.kind != PhpWord::Name && !before.is(text, "?") && !before.is(text, "|"))
            break;
        if (before.kind == PhpWord::Name && (isWord(text, before, "function") || isWord(text, before, "const")))
            break;
        --at;
    }
    return at;
}

bool hasModifier(QByteArrayView text, const QVector<PhpWord> &words, int from, int to, QByteArrayView modifier)
{
    // The range is half open: word `to`, the declaration itself, is not examined.
    for (int i = from; i < to; ++i) {
        if (isWord(text, words.at(i), modifier))
            return true;
    }
    return false;
}

} // namespace

TextNames TextNames::of(QByteArrayView text)
{
    const QVector<PhpWord> words = cutIntoWords(text);
    TextNames names;
    QSet<QString> variablesSeen;
    // The class bodies open at this point, as indexes into bodies_, with their depth.
    QVector<QPair<int, int>> openBodies;
    int depth = 0;
    int parentheses = 0;
    int pendingClass = -1; // a class named, its body's "{" still to come
    // The class whose body directly encloses the current word. Inside a method's braces depth
    // exceeds the recorded one and the result is null, which keeps local variables from being
    // taken for properties. The pointer is into bodies_, so it must not be held across an append
    // to it.
    auto currentClass = [&]() -> const ClassBody * {
        if (openBodies.isEmpty() || openBodies.last().second != depth)
            return nullptr;
        return &names.bodies_.at(openBodies.last().first);
    };

    for (int i = 0; i < words.size(); ++i) {
        const PhpWord &word = words.at(i);
        // Words after these marks are uses, not declarations: "Foo::class" declares no class and
        // "$this->function" no function.
        const bool afterScope = i > 0 && (words.at(i - 1).is(text, "::") || words.at(i - 1).is(text, "->") ||
                                          words.at(i - 1).is(text, "?->"));
        if (word.is(text, "(") || word.is(text, ")")) {
            // Held at zero, so a stray ")" in unfinished text does not upset the count for
            // everything after it.
            parentheses = std::max(0, parentheses + (word.is(text, "(") ? 1 : -1));
            continue;
        }
        if (word.is(text, "{")) {
            ++depth;
            // The first "{" after a class header opens its body; any parent, interface names or
            // constructor arguments before it have left pendingClass standing. An index is stored
            // rather than a pointer because bodies_ may reallocate.
            if (pendingClass >= 0) {
                names.bodies_[pendingClass].start = word.start;
                openBodies.append({pendingClass, depth});
                pendingClass = -1;
            }
            continue;
        }
        if (word.is(text, "}")) {
            // Compared before depth drops, since the body was recorded with the depth inside it.
            // For a top-level class with one method, "{" records depth 1 and the method's "{"
            // makes 2; its "}" matches nothing and returns to 1, and the next "}" matches and
            // closes the class.
            if (!openBodies.isEmpty() && openBodies.last().second == depth) {
                names.bodies_[openBodies.last().first].end = word.end;
                openBodies.removeLast();
            }
            depth = std::max(0, depth - 1);
            continue;
        }
        if (word.kind == PhpWord::Variable) {
            const QString name = textOf(text, word);
            const ClassBody *inClass = currentClass();
            // A method's parameters also stand at the class's own depth; the open parenthesis is
            // what tells them from properties.
            if (inClass && !afterScope && parentheses == 0) {
                // A property of the class being declared.
                const int first = propertyStart(text, words, i);
                const bool isStatic = hasModifier(text, words, first, i, "static");
                // Named as it is written at the point of use: "static $count" is kept as "$count"
                // for "Foo::$count", while "$name" becomes "name" for "$this->name".
                NameEntry entry{isStatic ? name : name.mid(1),
                                isStatic ? NameKind::StaticProperty : NameKind::Property};
                entry.owner = inClass->name;
                entry.doc = docBefore(text, words, first);
                entry.position = word.start;
                names.members_[inClass->name.toLower()].append(entry);
            }
            // Names are compared with their case, as PHP does for variables. The position kept is
            // that of the first meeting; later ones are passed over.
            if (name != QLatin1String("$this") && !afterScope && !variablesSeen.contains(name)) {
                variablesSeen.insert(name);
                NameEntry entry{name, NameKind::Variable};
                entry.position = word.start;
                names.variables_.append(entry);
            }
            continue;
        }
        // Everything below looks at the following word, so the text's last word cannot begin a
        // declaration.
        if (word.kind != PhpWord::Name || afterScope || i + 1 >= words.size())
            continue;
        const PhpWord &next = words.at(i + 1);
        // A closure has "(" right after "function" and so is not recorded. The index i + 2 may lie
        // past the end; signatureFrom() then answers "()".
        if (isWord(text, word, "function") && next.kind == PhpWord::Name) {
            const int first = declarationStart(text, words, i);
            NameEntry entry{textOf(text, next), NameKind::Function, signatureFrom(text, words, i + 2)};
            entry.doc = docBefore(text, words, first);
            entry.position = next.start;
            // A function declared inside a method's body finds no current class and goes among the
            // text's functions.
            if (const ClassBody *inClass = currentClass()) {
                entry.kind = hasModifier(text, words, first, i, "static") ? NameKind::StaticMethod : NameKind::Method;
                entry.owner = inClass->name;
                names.members_[inClass->name.toLower()].append(entry);
            } else {
                names.functions_.append(entry);
            }
            continue;
        }
        const bool declaresClass = isWord(text, word, "class") || isWord(text, word, "interface") ||
                                   isWord(text, word, "trait") || isWord(text, word, "enum");
        const bool anonymous = i > 0 && isWord(text, words.at(i - 1), "new");
        // Recorded as a body like any other, so its members find a current class. Constructor
        // arguments may stand between "class" and the "{" awaited.
        if (declaresClass && anonymous) {
            // An anonymous class: its methods are no functions of the text.
            names.bodies_.append({QString(), static_cast<int>(text.size()), static_cast<int>(text.size())});
            pendingClass = static_cast<int>(names.bodies_.size()) - 1;
            continue;
        }
        if (declaresClass && !anonymous && next.kind == PhpWord::Name) {
            const QByteArray keyword = word.in(text).toByteArray().toLower();
            const NameKind kind = keyword == "interface" ? NameKind::Interface
                                  : keyword == "trait"   ? NameKind::Trait
                                  : keyword == "enum"    ? NameKind::Enum
                                                         : NameKind::Class;
            NameEntry entry{textOf(text, next), kind};
            entry.doc = docBefore(text, words, declarationStart(text, words, i));
            entry.position = next.start;
            names.classes_.append(entry);
            // Both ends start at the text's size: until "{" is met the body holds no position, and
            // until "}" is met it reaches to the end of the text.
            names.bodies_.append({entry.name, static_cast<int>(text.size()), static_cast<int>(text.size())});
            pendingClass = static_cast<int>(names.bodies_.size()) - 1;
            continue;
        }
        if (isWord(text, word, "const") && next.kind == PhpWord::Name) {
            // "const NAME =" or, typed, "const int NAME =".
            int at = i + 1;
            // In "const int NAME =" the word after "int" is again a name, so at moves to it; in
            // "const NAME =" the next word is "=" and at stays.
            if (at + 1 < words.size() && words.at(at + 1).kind == PhpWord::Name)
                ++at;
            NameEntry entry{textOf(text, words.at(at)), NameKind::Constant};
            entry.doc = docBefore(text, words, declarationStart(text, words, i));
            entry.position = words.at(at).start;
            if (const ClassBody *inClass = currentClass()) {
                entry.kind = NameKind::ClassConstant;
                entry.owner = inClass->name;
                names.members_[inClass->name.toLower()].append(entry);
            } else {
                names.constants_.append(entry);
            }
            continue;
        }
        if (isWord(text, word, "case") && next.kind == PhpWord::Name) {
            // A "case" of a switch inside a method is deeper than the class body, so it finds no
            // class and records nothing.
            if (const ClassBody *inClass = currentClass()) {
                // An enum's case, written as a constant of the enum.
                NameEntry entry{textOf(text, next), NameKind::ClassConstant};
                entry.owner = inClass->name;
                entry.position = next.start;
                names.members_[inClass->name.toLower()].append(entry);
            }
            continue;
        }
        // Only a name given as a string right after the parenthesis can be read without running
        // the code; a variable there is passed over.
        if (isWord(text, word, "define") && next.is(text, "(") && i + 2 < words.size() &&
            words.at(i + 2).kind == PhpWord::String) {
            const QByteArrayView quoted = words.at(i + 2).in(text);
            // A heredoc begins with "<" and is left out. For define('LIMIT', 5) the name is LIMIT
            // and the position is one past the quote, on the "L". The size check keeps the slice
            // valid when a lone quote ends the text.
            if (quoted.size() >= 2 && (quoted.front() == '\'' || quoted.front() == '"')) {
                NameEntry entry{QString::fromUtf8(quoted.sliced(1, quoted.size() - 2)), NameKind::Constant};
                entry.position = words.at(i + 2).start + 1;
                names.constants_.append(entry);
            }
        }
    }
    return names;
}

QVector<NameEntry> TextNames::membersOf(const QString &className) const
{
    // Returns a list by value, empty when the text declares no members for that class.
    return members_.value((className.startsWith(u'\\') ? className.mid(1) : className).toLower());
}

QString TextNames::classAt(int position) const
{
    // The innermost body holding the position: the latest one that opened before it.
    QString found;
    // Bodies are stored in the order they were declared, so a nested one comes later and
    // overwrites the outer name; within an anonymous class the answer is therefore empty. A body
    // with start 10 and end 20 holds positions 11 to 19: its "}" counts as inside, its "{" does
    // not.
    for (const ClassBody &body : bodies_) {
        if (body.start < position && position < body.end)
            found = body.name;
    }
    return found;
}

const NameEntry *TextNames::declaration(const QString &name) const
{
    const QString bare = name.startsWith(u'\\') ? name.mid(1) : name;
    // Functions are searched first, so a name shared by a function and a class gives the function.
    // The pointer returned is into this object's lists and lasts no longer than they do.
    for (const QVector<NameEntry> *list : {&functions_, &classes_}) {
        for (const NameEntry &entry : *list) {
            if (entry.name.compare(bare, Qt::CaseInsensitive) == 0)
                return &entry;
        }
    }
    // Compared exactly, because constant names are case-sensitive in PHP.
    for (const NameEntry &entry : constants_) {
        if (entry.name == bare)
            return &entry;
    }
    return nullptr;
}

} // namespace zelto
