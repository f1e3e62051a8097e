/*
 * Turns PHP text into one class byte per text byte, a line at a time. PhpTokenizer::styleText cuts
 * the text at its line breaks and threads one integer through styleLine, which builds a fresh
 * LineScanner for each line. The scanner dispatches on the current mode: each mode function styles
 * a stretch, moves the shared cursor past it and returns the mode that follows. Heredoc bodies
 * also need their closing label, so the integer carries a number from PhpLabelTable; a saved state
 * is therefore only meaningful with the table that was in use when it was made.
 */
#include "editor/PhpTokenizer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace zelto {

// Equal bytes get the same number again, so states from repeated scans of unchanged text compare
// equal. The comparison is case-sensitive.
int PhpLabelTable::intern(QByteArrayView label)
{
    const QByteArray key = label.toByteArray();
    const auto found = ids_.constFind(key);
    if (found != ids_.constEnd())
        return found.value();
    // Number 0 is never handed out, so a state's label field of 0 means "none".
    labels_.append(key);
    // Taken after the append, so the first label gets 1 and label() subtracts 1 to index the list.
    const int id = static_cast<int>(labels_.size());
    ids_.insert(key, id);
    return id;
}

QByteArray PhpLabelTable::label(int id) const
{
    // State label 0 lands here too and yields an empty label, which closeHeredoc treats as no
    // match.
    if (id < 1 || id > labels_.size())
        return {};
    return labels_.at(id - 1);
}

// Folds the word to lower case in a stack buffer and looks it up in a set built once, on the first
// call. Entries must be lower case to be found.
bool isPhpReservedWord(QByteArrayView word)
{
    // Keywords, compile-time constants and the other reserved words of PHP 8.2; the
    // language matches them without regard to case.
    static const std::unordered_set<std::string_view> words = {
        "__halt_compiler",
        "abstract",
        "and",
        "array",
        "as",
        "break",
        "callable",
        "case",
        "catch",
        "class",
        "clone",
        "const",
        "continue",
        "declare",
        "default",
        "die",
        "do",
        "echo",
        "else",
        "elseif",
        "empty",
        "enddeclare",
        "endfor",
        "endforeach",
        "endif",
        "endswitch",
        "endwhile",
        "enum",
        "eval",
        "exit",
        "extends",
        "final",
        "finally",
        "fn",
        "for",
        "foreach",
        "function",
        "global",
        "goto",
        "if",
        "implements",
        "include",
        "include_once",
        "instanceof",
        "insteadof",
        "interface",
        "isset",
        "list",
        "match",
        "namespace",
        "new",
        "or",
        "print",
        "private",
        "protected",
        "public",
        "readonly",
        "require",
        "require_once",
        "return",
        "static",
        "switch",
        "throw",
        "trait",
        "try",
        "unset",
        "use",
        "var",
        "while",
        "xor",
        "yield",
        "__class__",
        "__dir__",
        "__file__",
        "__function__",
        "__line__",
        "__method__",
        "__namespace__",
        "__trait__",
        "int",
        "float",
        "bool",
        "string",
        "true",
        "false",
        "null",
        "void",
        "iterable",
        "object",
        "mixed",
        "never",
        "resource",
        "numeric",
        "self",
        "parent",
    };
    // Also the size of the buffer below, so the length test must stay ahead of the copy. A longer
    // word added to the set would never match unless this grows with it.
    constexpr qsizetype longest = 15; // "__halt_compiler"
    if (word.size() > longest || word.isEmpty())
        return false;
    char lower[longest];
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char c = word[i];
        // Folds ASCII only and ignores the locale; bytes from 0x80 up pass unchanged.
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return words.count(std::string_view(lower, static_cast<size_t>(word.size()))) != 0;
}

namespace {

using C = PhpTokenClass;
using namespace PhpState;

inline bool isLabelStart(unsigned char c)
{
    // Bytes from 0x80 up count as letters, so a name holding UTF-8 characters stays one token.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
inline bool isLabelChar(unsigned char c)
{
    return isLabelStart(c) || (c >= '0' && c <= '9');
}
inline bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
inline bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool isOctDigit(unsigned char c)
{
    return c >= '0' && c <= '7';
}
inline bool isBinDigit(unsigned char c)
{
    return c == '0' || c == '1';
}
inline bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}
inline bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool isBreak(unsigned char c)
{
    return c == '\r' || c == '\n';
}

// Printable ASCII that PHP reads as operators and punctuation.
inline bool isSymbol(unsigned char c)
{
    // strchr also finds the terminating zero of its string, so a NUL byte must be excluded
    // separately.
    return std::strchr("!%&()*+,-./:;<=>?@[\\]^{|}~", c) != nullptr && c != 0;
}

// One line being styled: the cursor, the bytes and the style output.
class LineScanner {
public:
    LineScanner(const char *text, qsizetype length, char *styles, PhpLabelTable &labels)
        : p_(reinterpret_cast<const unsigned char *>(text)), n_(length), out_(styles), labels_(labels)
    {
    }

    // Scans the line from the given state and returns the state for the next one. A heredoc can
    // close only at the start of a line, so that is tested once, before the loop.
    int run(int state)
    {
        Mode mode = modeOf(state);
        if (mode == Heredoc || mode == Nowdoc) {
            // The whole line belongs to the body, and state goes back untouched so that the label
            // number survives to the next line.
            if (!closeHeredoc(labelOf(state)))
                return fill(n_, C::String), state;
            // What follows the closing label is ordinary code, such as the semicolon in "EOT;".
            mode = Code;
        }
        while (i_ < n_) {
            switch (mode) {
            case Code: mode = code(state); break;
            case Html: mode = html(); break;
            case BlockComment: mode = blockComment(); break;
            case SingleQuoted: mode = quoted('\'', true); break;
            case DoubleQuoted: mode = quoted('"', false); break;
            case Backtick: mode = quoted('`', false); break;
            case Heredoc:
            case Nowdoc:
                // Only reached from a heredoc header: the body starts on the next line.
                fill(n_, C::Space);
                return state;
            }
            // make(mode) sets the label to 0. For a heredoc, code() has already stored the full
            // state, and rebuilding it here would lose the label.
            if (mode != Heredoc && mode != Nowdoc)
                state = make(mode);
        }
        return state;
    }

private:
    // Lets lookahead run past the end of the line: the 0 it gives there is no digit, letter, quote
    // or symbol.
    unsigned char at(qsizetype k) const { return k < n_ ? p_[k] : 0; }

    // Styles [i_, end) as cls and moves the cursor to end.
    void fill(qsizetype end, C cls)
    {
        // end must not lie before the cursor, or the size would wrap to a huge value.
        std::memset(out_ + i_, static_cast<char>(cls), static_cast<size_t>(end - i_));
        i_ = end;
    }

    // Accepts the label after optional blanks. With label EOT, "  EOT;" gives k = 2 and end = 5,
    // and bytes 0 to 4 become String. On failure nothing is styled and the cursor stays put.
    bool closeHeredoc(int labelId)
    {
        const QByteArray label = labels_.label(labelId);
        qsizetype k = 0;
        while (k < n_ && isBlank(p_[k]))
            ++k;
        const qsizetype end = k + label.size();
        if (label.isEmpty() || end > n_ ||
            std::memcmp(p_ + k, label.constData(), static_cast<size_t>(label.size())) != 0)
            return false;
        // A longer name that merely begins with the label, such as EOTX, does not close the
        // string.
        if (end < n_ && isLabelChar(p_[end]))
            return false;
        fill(end, C::String);
        return true;
    }

    Mode html()
    {
        for (qsizetype k = i_; k + 1 < n_; ++k) {
            if (p_[k] != '<' || p_[k + 1] != '?')
                continue;
            qsizetype tag = 0;
            // Setting bit 0x20 matches either letter case. The tag needs white space or the end of
            // the line after it, so "<?phpx" remains HTML.
            if (k + 4 < n_ && (p_[k + 2] | 0x20) == 'p' && (p_[k + 3] | 0x20) == 'h' && (p_[k + 4] | 0x20) == 'p' &&
                (k + 5 == n_ || isSpace(p_[k + 5])))
                tag = 5;
            else if (at(k + 2) == '=')
                tag = 3;
            if (tag == 0)
                continue;
            // For "ab<?php x", k is 2: bytes 0 and 1 become Space, bytes 2 to 6 Key, and code
            // resumes at byte 7.
            fill(k, C::Space);
            fill(k + tag, C::Key);
            return Code;
        }
        fill(n_, C::Space);
        return Html;
    }

    Mode blockComment()
    {
        for (qsizetype k = i_; k + 1 < n_; ++k) {
            if (p_[k] == '*' && p_[k + 1] == '/') {
                fill(k + 2, C::Comment);
                return Code;
            }
        }
        fill(n_, C::Comment);
        return BlockComment;
    }

    // The rest of a string after its opening quote. In single quotes only \' and \\ are
    // escapes; elsewhere a backslash escapes whatever byte follows.
    Mode quoted(unsigned char quote, bool singleQuoted)
    {
        for (qsizetype k = i_; k < n_; ++k) {
            const unsigned char c = p_[k];
            // Skipping the escaped byte keeps it from being seen as a quote or a new backslash: in
            // '\\' the second backslash is passed over and the next quote closes the string.
            if (c == '\\' && k + 1 < n_ && (!singleQuoted || p_[k + 1] == '\'' || p_[k + 1] == '\\')) {
                ++k;
                continue;
            }
            if (c == quote) {
                fill(k + 1, C::String);
                return Code;
            }
        }
        fill(n_, C::String);
        return quote == '\'' ? SingleQuoted : quote == '"' ? DoubleQuoted : Backtick;
    }

    // digit+ ('_' digit+)* from k; returns the end, or k when no digit is there.
    template <class Pred>
    qsizetype digits(qsizetype k, Pred pred) const
    {
        if (!pred(at(k)))
            return k;
        while (true) {
            while (pred(at(k)))
                ++k;
            // An underscore counts only between two digits: "1_000" is taken whole, while "1__0"
            // and "1_" stop after the 1.
            if (at(k) == '_' && pred(at(k + 1)))
                ++k;
            else
                return k;
        }
    }

    // Returns the end of the literal without styling it. The caller guarantees a digit at k, or a
    // dot followed by a digit.
    qsizetype number(qsizetype k) const
    {
        // A prefix without a valid digit after it falls through to the decimal path, so "0xg"
        // gives the number 0 and then the name xg.
        if (p_[k] == '0') {
            const unsigned char x = at(k + 1) | 0x20;
            if (x == 'x' && isHexDigit(at(k + 2)))
                return digits(k + 2, isHexDigit);
            if (x == 'b' && isBinDigit(at(k + 2)))
                return digits(k + 2, isBinDigit);
            if (x == 'o' && isOctDigit(at(k + 2)))
                return digits(k + 2, isOctDigit);
        }
        qsizetype end = digits(k, isDigit);
        const bool hadInteger = end > k;
        // A dot needs digits on at least one side. "1." ends at 2 and ".5" at 2 as well, through
        // the fraction.
        if (at(end) == '.') {
            const qsizetype fraction = digits(end + 1, isDigit);
            if (fraction > end + 1 || hadInteger)
                end = fraction;
        }
        if ((at(end) | 0x20) == 'e') {
            qsizetype e = end + 1;
            if (at(e) == '+' || at(e) == '-')
                ++e;
            const qsizetype exponent = digits(e, isDigit);
            // Without exponent digits the number ends before the e: "1e+" is the number 1, then a
            // name and a symbol.
            if (exponent > e)
                end = exponent;
        }
        return end;
    }

    // A heredoc or nowdoc header at k ("<<<"): on success styles it with the rest of the
    // line and returns the state of the body; otherwise returns -1 and styles nothing.
    int heredocHeader(qsizetype k)
    {
        qsizetype j = k + 3;
        while (j < n_ && isBlank(p_[j]))
            ++j;
        unsigned char quote = 0;
        if (at(j) == '\'' || at(j) == '"')
            quote = p_[j++];
        const qsizetype start = j;
        if (!isLabelStart(at(j)))
            return -1;
        while (j < n_ && isLabelChar(p_[j]))
            ++j;
        const qsizetype labelEnd = j;
        if (quote != 0) {
            if (at(j) != quote)
                return -1;
            ++j;
        }
        // The label must end its line.
        if (j < n_ && !isBreak(p_[j]))
            return -1;
        // Interned only after all checks have passed, so a rejected header adds nothing to the
        // table.
        const int id = labels_.intern(QByteArrayView(reinterpret_cast<const char *>(p_ + start), labelEnd - start));
        fill(j, C::String);
        fill(n_, C::Space);
        // Only single quotes make a nowdoc; a bare and a double-quoted label both give Heredoc.
        return make(quote == '\'' ? Nowdoc : Heredoc, id);
    }

    // Returns where the comment stops and leaves the line break or "?>" unstyled, so that code()
    // meets it next and "?>" still switches to HTML.
    qsizetype lineComment(qsizetype k) const
    {
        for (; k < n_; ++k) {
            if (isBreak(p_[k]))
                return k;
            if (p_[k] == '?' && at(k + 1) == '>')
                return k;
        }
        return n_;
    }

    // One token of PHP code; returns the mode after it. state is updated for heredocs.
    Mode code(int &state)
    {
        const qsizetype k = i_;
        const unsigned char c = p_[k];
        if (isSpace(c)) {
            qsizetype e = k + 1;
            while (e < n_ && isSpace(p_[e]))
                ++e;
            fill(e, C::Space);
            return Code;
        }
        if (c == '$') {
            qsizetype e = k;
            while (at(e) == '$')
                ++e;
            // Only one dollar is consumed here. "$$a" is a single Variable, but in "$$1" each
            // dollar becomes a Symbol and 1 a Number.
            if (!isLabelStart(at(e))) {
                fill(k + 1, C::Symbol);
                return Code;
            }
            while (e < n_ && isLabelChar(p_[e]))
                ++e;
            fill(e, C::Variable);
            return Code;
        }
        if (isLabelStart(c)) {
            // b"...", b'...' and b<<< are binary strings: the prefix belongs to the string.
            if ((c == 'b' || c == 'B') && (at(k + 1) == '"' || at(k + 1) == '\'')) {
                // fill moves the cursor but not k, so the quote can still be read at k + 1 below.
                fill(k + 2, C::String);
                return at(k + 1) == '"' ? DoubleQuoted : SingleQuoted;
            }
            qsizetype e = k + 1;
            while (e < n_ && isLabelChar(p_[e]))
                ++e;
            const bool reserved = isPhpReservedWord(QByteArrayView(reinterpret_cast<const char *>(p_ + k), e - k));
            fill(e, reserved ? C::Key : C::Identifier);
            return Code;
        }
        if (isDigit(c) || (c == '.' && isDigit(at(k + 1)))) {
            fill(number(k), C::Number);
            return Code;
        }
        switch (c) {
        case '\'': fill(k + 1, C::String); return SingleQuoted;
        case '"': fill(k + 1, C::String); return DoubleQuoted;
        case '`': fill(k + 1, C::String); return Backtick;
        case '#':
            if (at(k + 1) == '[') { // an attribute, not a comment
                fill(k + 2, C::Symbol);
                return Code;
            }
            fill(lineComment(k + 1), C::Comment);
            return Code;
        case '/':
            if (at(k + 1) == '/') {
                fill(lineComment(k + 2), C::Comment);
                return Code;
            }
            if (at(k + 1) == '*') {
                fill(k + 2, C::Comment);
                return BlockComment;
            }
            break;
        case '?':
            if (at(k + 1) == '>') {
                fill(k + 2, C::Key);
                return Html;
            }
            break;
        case '<':
            if (at(k + 1) == '<' && at(k + 2) == '<') {
                // On -1 nothing has been styled, and the break leads to the fallback below, which
                // takes a single "<" as a Symbol.
                const int body = heredocHeader(k);
                if (body >= 0) {
                    state = body;
                    return modeOf(body);
                }
            }
            break;
        default: break;
        }
        // Operators are taken one byte at a time. Each path through code() consumes at least one
        // byte, which is what ends the loop in run().
        fill(k + 1, isSymbol(c) ? C::Symbol : C::InvalidSymbol);
        return Code;
    }

    const unsigned char *p_;
    qsizetype n_;
    char *out_;
    PhpLabelTable &labels_;
    qsizetype i_ = 0;
};

} // namespace

int PhpTokenizer::styleLine(const char *text, qsizetype length, int state, char *styles)
{
    // An empty line leaves styles untouched and passes the state through.
    if (length <= 0)
        return state;
    return LineScanner(text, length, styles, labels_).run(state);
}

// Entries are appended to lineStates without clearing it. "a\r\nb" has the lines [0, 3) and [3, 4)
// and adds three states; an empty text adds just the one passed in.
QByteArray PhpTokenizer::styleText(QByteArrayView text, int state, std::vector<int> *lineStates)
{
    QByteArray styles(text.size(), '\0');
    qsizetype start = 0;
    while (start < text.size()) {
        if (lineStates)
            lineStates->push_back(state);
        // A line runs through its break: CR LF, lone CR or lone LF.
        qsizetype end = start;
        while (end < text.size() && !isBreak(static_cast<unsigned char>(text[end])))
            ++end;
        // CR LF counts as one break; splitting it would add a line and shift the states after it.
        if (end < text.size())
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        state = styleLine(text.data() + start, end - start, state, styles.data() + start);
        start = end;
    }
    if (lineStates)
        lineStates->push_back(state);
    return styles;
}

} // namespace zelto
