#pragma once
// The editor's text cut into the words the assistance reads: names, variables, strings,
// comments and the punctuation between them, each with where it lies. Made from the
// highlighter's own token classes, so that what counts as code, a string or a comment is
// exactly what the editor shows.

#include <QByteArray>
#include <QByteArrayView>
#include <QVector>

namespace zelto {

struct PhpWord {
    enum Kind : char {
        Name,     // an identifier or a reserved word; a `\`-qualified name is one word
        Variable, // $name (the `$` included)
        String,   // a whole quoted, heredoc or nowdoc string
        Comment,  // a whole comment; a doc comment starts with "/**"
        Number,
        Symbol, // one punctuation mark; "::", "->", "?->" and "=>" are one word each
    };
    Kind kind;
    int start; // byte offset of the first byte
    int end;   // byte offset past the last byte

    QByteArrayView in(QByteArrayView text) const { return text.sliced(start, end - start); }
    bool is(QByteArrayView text, QByteArrayView what) const { return in(text) == what; }
};

// The words of text, in order, read from the tokenizer's state `startState` at the text's
// start (a state without a heredoc label: PhpState::Initial when the text is a document's
// beginning). Blanks and the inline HTML outside the PHP tags make no words.
QVector<PhpWord> cutIntoWords(QByteArrayView text, int startState = 0);

} // namespace zelto
