#pragma once
// The PHP tokenizer behind the highlighter `php`, free of any widget so that it can be
// tested and reused by printing. It gives every byte of a text one of the nine token
// classes and carries the state that spans lines (comments, strings, heredoc, inline
// HTML) from one line to the next as one integer.
//
// The text starts in PHP: no opening tag is needed. "?>" switches to inline HTML and
// "<?php" or "<?=" switches back (short tags are off, as in the engine).

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <vector>

namespace zelto {

// The token classes. The number is also the editor style that shows the class.
enum class PhpTokenClass : char {
    Space = 0,         // blanks, line breaks and inline HTML outside the PHP tags
    Comment = 1,       // //, # and /* */ comments
    Identifier = 2,    // names that are not reserved words
    InvalidSymbol = 3, // a byte that starts no PHP token (control characters)
    Key = 4,           // reserved words and the tags <?php, <?= and ?>
    Number = 5,        // integer and floating-point literals
    String = 6,        // quoted, backtick, heredoc and nowdoc strings
    Symbol = 7,        // operators and punctuation
    Variable = 8,      // $name
};
constexpr int PhpTokenClassCount = 9;

// The heredoc and nowdoc labels met so far, so that a line state (one integer) can name
// the label that closes the string it is in. Labels are only ever added.
class PhpLabelTable {
public:
    // The number standing for label, adding it on first sight.
    int intern(QByteArrayView label);
    // The label for a number Intern returned; empty for an unknown number.
    QByteArray label(int id) const;

private:
    QList<QByteArray> labels_;
    QHash<QByteArray, int> ids_;
};

// The state at a line start, packed into one integer: where the text is (PHP code, HTML,
// inside a comment or string) and, for heredoc and nowdoc, the closing label's number.
// 0 is the state at the start of a text (PHP code).
namespace PhpState {
enum Mode : int {
    Code = 0,
    Html = 1,
    BlockComment = 2,
    SingleQuoted = 3,
    DoubleQuoted = 4,
    Backtick = 5,
    Heredoc = 6,
    Nowdoc = 7,
};
constexpr int Initial = 0;
constexpr int make(Mode mode, int label = 0)
{
    return mode | (label << 4);
}
constexpr Mode modeOf(int state)
{
    return static_cast<Mode>(state & 0xF);
}
constexpr int labelOf(int state)
{
    return state >> 4;
}
} // namespace PhpState

class PhpTokenizer {
public:
    // labels: shared by every text whose states are kept together (one document).
    explicit PhpTokenizer(PhpLabelTable &labels) : labels_(labels) {}

    // Styles one line: text[0, length) begins at a line start and ends with its line
    // break (the last line of a document may have none); state is the state at its
    // start. Writes one PhpTokenClass per byte to styles[0, length) and returns the
    // state at the start of the next line.
    int styleLine(const char *text, qsizetype length, int state, char *styles);

    // Styles a whole text line by line from state; returns one class per byte.
    // lineStates, when given, receives the state at the start of each line (the first
    // entry is state) and, last, the state at the end of the text.
    QByteArray styleText(QByteArrayView text, int state = PhpState::Initial, std::vector<int> *lineStates = nullptr);

private:
    PhpLabelTable &labels_;
};

// True when the lower-case form of word is a reserved word of PHP 8.2.
bool isPhpReservedWord(QByteArrayView word);

} // namespace zelto
