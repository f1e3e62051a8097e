#include "editor/PhpDefinitions.h"

#include "editor/PhpTokenizer.h"

#include <vector>

namespace zelto {

namespace {

struct Token {
    qsizetype start = 0;
    qsizetype end = 0;
    PhpTokenClass kind = PhpTokenClass::Space;
};

bool isWordByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || u >= 0x80;
}

// The text's tokens without blanks and comments: each word of names and reserved words,
// each string whole, each other byte alone.
std::vector<Token> tokensOf(QByteArrayView text, const QByteArray &classes)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const auto kind = static_cast<PhpTokenClass>(classes[i]);
        qsizetype end = i + 1;
        if (kind == PhpTokenClass::Space || kind == PhpTokenClass::Comment) {
            i = end;
            continue;
        }
        if (kind == PhpTokenClass::String) {
            while (end < n && static_cast<PhpTokenClass>(classes[end]) == kind)
                ++end;
        } else if (isWordByte(text[i])) {
            while (end < n && static_cast<PhpTokenClass>(classes[end]) == kind && isWordByte(text[end]))
                ++end;
        }
        tokens.push_back({i, end, kind});
        i = end;
    }
    return tokens;
}

QByteArray lower(QByteArrayView text, const Token &t)
{
    return text.sliced(t.start, t.end - t.start).toByteArray().toLower();
}

bool isName(QByteArrayView text, const Token &t)
{
    return (t.kind == PhpTokenClass::Identifier || t.kind == PhpTokenClass::Key) && isWordByte(text[t.start]);
}

bool is(QByteArrayView text, const Token &t, char c)
{
    return t.end - t.start == 1 && text[t.start] == c;
}

enum class Defined { Nothing, FunctionOrClass, Constant };

struct Definition {
    Defined kind = Defined::Nothing;
    qsizetype start = 0; // the name's bytes
    qsizetype end = 0;
};

// The definition that tokens[i] starts, if any.
Definition definitionAt(QByteArrayView text, const std::vector<Token> &tokens, size_t i)
{
    const auto next = [&](size_t k) -> const Token * { return k < tokens.size() ? &tokens[k] : nullptr; };
    const Token &t = tokens[i];
    if (!isName(text, t))
        return {};
    const QByteArray word = lower(text, t);
    const bool afterScope = i >= 2 && is(text, tokens[i - 1], ':') && is(text, tokens[i - 2], ':');
    if (word == "function" || word == "class" || word == "interface" || word == "trait" || word == "enum") {
        size_t k = i + 1;
        if (word == "function" && next(k) && is(text, *next(k), '&'))
            ++k; // returns by reference
        // Foo::class names a class; "enum" may be a name of its own.
        if (afterScope || !next(k) || next(k)->kind != PhpTokenClass::Identifier || !isWordByte(text[next(k)->start]))
            return {};
        return {Defined::FunctionOrClass, next(k)->start, next(k)->end};
    }
    if (word == "const" && !afterScope) {
        const Token *name = next(i + 1);
        if (name && isName(text, *name) && next(i + 2) && is(text, *next(i + 2), '='))
            return {Defined::Constant, name->start, name->end};
        return {};
    }
    if (word == "define" && next(i + 1) && is(text, *next(i + 1), '(')) {
        const Token *name = next(i + 2);
        // A literal name, quoted: its bytes inside the quotes.
        if (name && name->kind == PhpTokenClass::String && name->end - name->start >= 2 &&
            (text[name->start] == '\'' || text[name->start] == '"'))
            return {Defined::Constant, name->start + 1, name->end - 1};
    }
    return {};
}

} // namespace

qsizetype definitionOf(QByteArrayView text, qsizetype at)
{
    if (at < 0 || at > text.size())
        return -1;
    PhpLabelTable labels;
    const QByteArray classes = PhpTokenizer(labels).styleText(text);
    const std::vector<Token> tokens = tokensOf(text, classes);
    const Token *wanted = nullptr;
    for (const Token &t : tokens) {
        if (t.start <= at && at <= t.end && t.kind == PhpTokenClass::Identifier && isWordByte(text[t.start])) {
            wanted = &t;
            if (at < t.end)
                break; // on it wins over right after the name before
        }
        if (t.start > at)
            break;
    }
    if (!wanted)
        return -1;
    const QByteArrayView name = text.sliced(wanted->start, wanted->end - wanted->start);
    const QByteArray nameLower = name.toByteArray().toLower();
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Definition d = definitionAt(text, tokens, i);
        if (d.kind == Defined::Nothing)
            continue;
        const QByteArrayView defined = text.sliced(d.start, d.end - d.start);
        const bool same = d.kind == Defined::Constant ? defined == name : defined.toByteArray().toLower() == nameLower;
        if (same)
            return d.start;
    }
    return -1;
}

} // namespace zelto
