#include "app/assist/Completion.h"

#include "app/assist/PhpWords.h"

#include <QSet>
#include <algorithm>

namespace zelto {

namespace {

// The variables PHP itself gives every script.
const QVector<NameEntry> &superglobals()
{
    static const QVector<NameEntry> list = [] {
        QVector<NameEntry> entries;
        for (const char *name : {"$GLOBALS", "$_SERVER", "$_GET", "$_POST", "$_FILES", "$_COOKIE", "$_SESSION",
                                 "$_REQUEST", "$_ENV", "$argv", "$argc"}) {
            NameEntry entry{QString::fromLatin1(name), NameKind::Variable};
            entry.origin = QStringLiteral("PHP");
            entries.append(entry);
        }
        return entries;
    }();
    return list;
}

bool isKeyword(QByteArrayView text, const PhpWord &word, QByteArrayView lowerCase)
{
    return word.kind == PhpWord::Name && word.in(text).toByteArray().toLower() == lowerCase;
}

QString wordText(QByteArrayView text, const PhpWord &word)
{
    return QString::fromUtf8(word.in(text));
}

// The words before which a parenthesis opens no call of a function.
bool opensNoCall(QByteArrayView text, const PhpWord &word)
{
    static const QSet<QByteArray> words = {"if",    "elseif", "while", "for",     "foreach", "switch", "match",
                                           "catch", "array",  "list",  "isset",   "empty",   "unset",  "function",
                                           "fn",    "echo",   "print", "return",  "declare", "exit",   "die",
                                           "and",   "or",     "xor",   "include", "require", "use",    "eval"};
    return word.kind != PhpWord::Name || words.contains(word.in(text).toByteArray().toLower());
}

// The class a member lookup means: the one the caret is in for self and static.
QString resolvedClass(const QString &written, int caretPosition, const TextNames &text)
{
    const QString lower = written.toLower();
    if (lower == QLatin1String("self") || lower == QLatin1String("static"))
        return text.classAt(caretPosition);
    if (lower == QLatin1String("parent"))
        return {};
    return written;
}

QVector<NameEntry> membersOf(const QString &className, const EngineNames *engine, const TextNames &text)
{
    QVector<NameEntry> members = text.membersOf(className);
    if (engine)
        members += engine->membersOf(className);
    return members;
}

bool startsWithPrefix(const NameEntry &entry, const QString &prefix)
{
    return entry.name.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

CompletionQuery completionQueryAt(QByteArrayView window, int caret, int startState)
{
    const QByteArrayView before = window.first(std::clamp(caret, 0, static_cast<int>(window.size())));
    const QVector<PhpWord> words = cutIntoWords(before, startState);
    CompletionQuery query;
    query.prefixStart = static_cast<int>(before.size());
    if (words.isEmpty())
        return {CompletionQuery::Names, {}, {}, query.prefixStart};
    int last = static_cast<int>(words.size()) - 1;
    const PhpWord &end = words.at(last);
    const bool atCaret = end.end == before.size();
    if (atCaret && (end.kind == PhpWord::String || end.kind == PhpWord::Comment || end.kind == PhpWord::Number))
        return query;

    auto previous = [&](int index) -> const PhpWord * { return index > 0 ? &words.at(index - 1) : nullptr; };
    if (atCaret && end.kind == PhpWord::Variable) {
        const PhpWord *scope = previous(last);
        if (scope && scope->is(before, "::")) {
            const PhpWord *cls = previous(last - 1);
            if (!cls || cls->kind != PhpWord::Name)
                return query;
            return {CompletionQuery::StaticMembers, wordText(before, end), wordText(before, *cls), end.start};
        }
        if (scope && (scope->is(before, "->") || scope->is(before, "?->")))
            return query;
        return {CompletionQuery::Variables, wordText(before, end).mid(1), {}, end.start + 1};
    }
    if (atCaret && end.is(before, "$"))
        return {CompletionQuery::Variables, {}, {}, end.end};
    QString prefix;
    int scopeIndex = last + 1;
    if (atCaret && end.kind == PhpWord::Name) {
        prefix = wordText(before, end);
        query.prefixStart = end.start;
        if (prefix.startsWith(u'\\')) {
            prefix.remove(0, 1);
            ++query.prefixStart;
        }
        scopeIndex = last;
    }
    query.prefix = prefix;
    const PhpWord *scope = previous(scopeIndex);
    if (!scope) {
        query.kind = CompletionQuery::Names;
        return query;
    }
    if (scope->is(before, "::")) {
        const PhpWord *cls = previous(scopeIndex - 1);
        if (!cls || cls->kind != PhpWord::Name)
            return {};
        query.kind = CompletionQuery::StaticMembers;
        query.className = wordText(before, *cls);
        return query;
    }
    if (scope->is(before, "->") || scope->is(before, "?->")) {
        const PhpWord *object = previous(scopeIndex - 1);
        if (object && object->is(before, "$this"))
            query.kind = CompletionQuery::ThisMembers;
        else
            query = CompletionQuery{};
        return query;
    }
    if (isKeyword(before, *scope, "new")) {
        query.kind = CompletionQuery::NewClass;
        return query;
    }
    // After these a new name is being written, not a known one.
    for (const char *declares : {"function", "class", "interface", "trait", "enum", "const", "namespace", "fn"}) {
        if (isKeyword(before, *scope, declares))
            return {};
    }
    if (scope->kind == PhpWord::Variable && prefix.isEmpty())
        return {};
    query.kind = CompletionQuery::Names;
    return query;
}

QVector<NameEntry> completionsFor(const CompletionQuery &query, int caretPosition, const EngineNames *engine,
                                  const TextNames &text)
{
    QVector<NameEntry> offered;
    auto offer = [&](const QVector<NameEntry> &entries, auto keep) {
        for (const NameEntry &entry : entries) {
            if (keep(entry))
                offered.append(entry);
        }
    };
    auto any = [](const NameEntry &) { return true; };
    QString prefix = query.prefix;
    switch (query.kind) {
    case CompletionQuery::Nothing: return {};
    case CompletionQuery::Names:
        offer(text.functions(), any);
        offer(text.classes(), any);
        offer(text.constants(), any);
        if (engine) {
            offer(engine->functions(), any);
            offer(engine->classes(), any);
            offer(engine->constants(), any);
        }
        break;
    case CompletionQuery::Variables:
        prefix.prepend(u'$');
        offer(text.variables(), any);
        if (!text.classAt(caretPosition).isEmpty())
            offered.append(NameEntry{QStringLiteral("$this"), NameKind::Variable});
        offer(superglobals(), any);
        break;
    case CompletionQuery::StaticMembers: {
        const QString cls = resolvedClass(query.className, caretPosition, text);
        offer(membersOf(cls, engine, text), [](const NameEntry &entry) {
            return entry.kind == NameKind::StaticMethod || entry.kind == NameKind::ClassConstant ||
                   entry.kind == NameKind::StaticProperty;
        });
        if (!cls.isEmpty())
            offered.append(NameEntry{QStringLiteral("class"), NameKind::Keyword});
        break;
    }
    case CompletionQuery::ThisMembers:
        offer(membersOf(text.classAt(caretPosition), engine, text), [](const NameEntry &entry) {
            return entry.kind == NameKind::Method || entry.kind == NameKind::StaticMethod ||
                   entry.kind == NameKind::Property;
        });
        break;
    case CompletionQuery::NewClass:
        offer(text.classes(), [](const NameEntry &entry) { return entry.kind == NameKind::Class; });
        if (engine)
            offer(engine->classes(), [](const NameEntry &entry) { return entry.kind == NameKind::Class; });
        break;
    }
    QVector<NameEntry> result;
    QSet<QString> seen;
    for (const NameEntry &entry : offered) {
        if (!startsWithPrefix(entry, prefix))
            continue;
        // Functions and classes are one name in any case; constants and variables are not.
        const bool anyCase = entry.kind != NameKind::Constant && entry.kind != NameKind::Variable &&
                             entry.kind != NameKind::ClassConstant && entry.kind != NameKind::Property &&
                             entry.kind != NameKind::StaticProperty;
        const QString key = QString::number(static_cast<int>(entry.kind == NameKind::Function)) +
                            (anyCase ? entry.name.toLower() : entry.name);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(entry);
    }
    std::stable_sort(result.begin(), result.end(), [](const NameEntry &a, const NameEntry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return result;
}

std::optional<CallAt> callAt(QByteArrayView window, int caret, int startState)
{
    const QByteArrayView before = window.first(std::clamp(caret, 0, static_cast<int>(window.size())));
    const QVector<PhpWord> words = cutIntoWords(before, startState);
    if (!words.isEmpty() && words.last().end == before.size() &&
        (words.last().kind == PhpWord::String || words.last().kind == PhpWord::Comment)) {
        // Typing in a string: the call is still the one around it, unless the string is
        // still open (then the caret is in the string, not between arguments).
        const QByteArrayView quoted = words.last().in(before);
        if (quoted.size() < 2 || quoted.back() != quoted.front())
            return std::nullopt;
    }
    int depth = 0;
    int commas = 0;
    for (auto i = words.size() - 1; i >= 0; --i) {
        const PhpWord &word = words.at(i);
        if (word.kind != PhpWord::Symbol)
            continue;
        if (word.is(before, ")") || word.is(before, "]") || word.is(before, "}")) {
            ++depth;
            continue;
        }
        if (word.is(before, "(") || word.is(before, "[") || word.is(before, "{")) {
            if (depth > 0) {
                --depth;
                continue;
            }
            if (word.is(before, "{"))
                return std::nullopt;
            const PhpWord *callee = i > 0 ? &words.at(i - 1) : nullptr;
            if (word.is(before, "[") || !callee || opensNoCall(before, *callee)) {
                // An array or a grouping: the call, if any, is further out.
                commas = 0;
                continue;
            }
            CallAt call;
            call.name = wordText(before, *callee);
            if (call.name.startsWith(u'\\'))
                call.name.remove(0, 1);
            call.argument = commas;
            const PhpWord *scope = i > 1 ? &words.at(i - 2) : nullptr;
            if (scope && scope->is(before, "::")) {
                if (i < 3 || words.at(i - 3).kind != PhpWord::Name)
                    return std::nullopt;
                call.kind = CallAt::StaticMethod;
                call.className = wordText(before, words.at(i - 3));
            } else if (scope && (scope->is(before, "->") || scope->is(before, "?->"))) {
                if (i < 3 || !words.at(i - 3).is(before, "$this"))
                    return std::nullopt;
                call.kind = CallAt::ThisMethod;
            } else if (scope && isKeyword(before, *scope, "new")) {
                call.kind = CallAt::Constructor;
            } else if (scope && isKeyword(before, *scope, "function")) {
                return std::nullopt;
            }
            return call;
        }
        if (depth == 0 && word.is(before, ","))
            ++commas;
        else if (depth == 0 && word.is(before, ";"))
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<NameEntry> calledEntry(const CallAt &call, int caretPosition, const EngineNames *engine,
                                     const TextNames &text)
{
    auto memberNamed = [&](const QString &cls, const QString &name) -> std::optional<NameEntry> {
        for (const NameEntry &member : membersOf(cls, engine, text)) {
            if ((member.kind == NameKind::Method || member.kind == NameKind::StaticMethod) &&
                member.name.compare(name, Qt::CaseInsensitive) == 0)
                return member;
        }
        return std::nullopt;
    };
    switch (call.kind) {
    case CallAt::Function:
        if (const NameEntry *own = text.declaration(call.name); own && own->kind == NameKind::Function)
            return *own;
        if (const NameEntry *internal = engine ? engine->function(call.name) : nullptr)
            return *internal;
        return std::nullopt;
    case CallAt::StaticMethod: return memberNamed(resolvedClass(call.className, caretPosition, text), call.name);
    case CallAt::ThisMethod: return memberNamed(text.classAt(caretPosition), call.name);
    case CallAt::Constructor: {
        std::optional<NameEntry> constructor = memberNamed(call.name, QStringLiteral("__construct"));
        if (constructor)
            constructor->name = call.name;
        return constructor;
    }
    }
    return std::nullopt;
}

QPair<int, int> parameterSpan(const NameEntry &entry, int argument)
{
    const QString shown = nameWithSignature(entry);
    const int open = static_cast<int>(entry.name.size());
    if (open >= shown.size() || shown.at(open) != u'(')
        return {static_cast<int>(shown.size()), static_cast<int>(shown.size())};
    QVector<QPair<int, int>> spans;
    int depth = 0;
    QChar quote;
    int start = open + 1;
    int close = static_cast<int>(shown.size());
    for (int i = open + 1; i < shown.size(); ++i) {
        const QChar c = shown.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            ++depth;
        } else if ((c == u')' || c == u']') && depth > 0) {
            --depth;
        } else if (c == u')') {
            close = i;
            break;
        } else if (c == u',' && depth == 0) {
            spans.append({start, i});
            start = i + 1;
        }
    }
    if (close > start)
        spans.append({start, close});
    for (auto &span : spans) {
        while (span.first < span.second && shown.at(span.first) == u' ')
            ++span.first;
    }
    if (argument < spans.size())
        return spans.at(argument);
    if (!spans.isEmpty() && shown.mid(spans.last().first, spans.last().second - spans.last().first).contains(u"..."))
        return spans.last();
    return {close, close};
}

QString contextHelpAt(QByteArrayView window, int offsetInWindow, int startState, int offsetInText,
                      const EngineNames *engine, const TextNames &text)
{
    const QVector<PhpWord> words = cutIntoWords(window, startState);
    int at = -1;
    for (int i = 0; i < words.size(); ++i) {
        const PhpWord &word = words.at(i);
        if (word.start <= offsetInWindow && offsetInWindow <= word.end && word.kind == PhpWord::Name) {
            at = i;
            break;
        }
        if (word.start > offsetInWindow)
            break;
    }
    if (at < 0)
        return {};
    QString name = wordText(window, words.at(at));
    if (name.startsWith(u'\\'))
        name.remove(0, 1);
    std::optional<NameEntry> entry;
    const PhpWord *scope = at > 0 ? &words.at(at - 1) : nullptr;
    if (scope && (scope->is(window, "::") || scope->is(window, "->") || scope->is(window, "?->"))) {
        QString cls;
        if (scope->is(window, "::") && at > 1 && words.at(at - 2).kind == PhpWord::Name)
            cls = resolvedClass(wordText(window, words.at(at - 2)), offsetInText, text);
        else if (at > 1 && words.at(at - 2).is(window, "$this"))
            cls = text.classAt(offsetInText);
        for (const NameEntry &member : membersOf(cls, engine, text)) {
            if (member.name.compare(name, Qt::CaseInsensitive) == 0) {
                entry = member;
                break;
            }
        }
    } else if (const NameEntry *own = text.declaration(name)) {
        entry = *own;
    } else if (const NameEntry *internal = engine ? engine->function(name) : nullptr) {
        entry = *internal;
    } else if (const NameEntry *cls = engine ? engine->classNamed(name) : nullptr) {
        entry = *cls;
    } else if (engine) {
        for (const NameEntry &constant : engine->constants()) {
            if (constant.name == name) {
                entry = constant;
                break;
            }
        }
    }
    if (!entry)
        return {};
    QString help = entry->owner.isEmpty() ? nameWithSignature(*entry)
                                          : entry->owner + QStringLiteral("::") + nameWithSignature(*entry);
    help += u'\n' + kindCaption(entry->kind);
    if (!entry->origin.isEmpty())
        help += QStringLiteral(", расширение ") + entry->origin;
    else
        help += QStringLiteral(" этого текста");
    if (!entry->doc.isEmpty()) {
        // The doc comment without its frame: "/**", "*/" and each line's leading "*".
        QStringList lines;
        for (QString line : entry->doc.split(u'\n')) {
            line = line.trimmed();
            if (line.startsWith(QLatin1String("/**")))
                line.remove(0, 3);
            if (line.endsWith(QLatin1String("*/")))
                line.chop(2);
            if (line.startsWith(u'*'))
                line.remove(0, 1);
            line = line.trimmed();
            if (!line.isEmpty())
                lines << line;
        }
        if (!lines.isEmpty())
            help += u'\n' + lines.join(u'\n');
    }
    return help;
}

} // namespace zelto
