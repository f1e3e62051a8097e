#pragma once
// Helpers shared by the editor tests: the document as Scintilla holds it, its styles,
// and a small notation for an editor state: the document text with "|" at the caret
// and "^" at the selection anchor (no "^": nothing selected).

#include "editor/PhpTokenizer.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace zelto {
class PhpEditor;
}
using namespace zelto;

namespace editortest {

// The document bytes (lines joined by LF).
QByteArray documentBytes(const PhpEditor &editor);
// Makes the highlighter style the whole document, as painting all of it would.
void styleAll(PhpEditor &editor);
// The style of every document byte.
QByteArray documentStyles(const PhpEditor &editor);

// Puts exactly this document (no break added) with caret and anchor into the editor.
void setState(PhpEditor &editor, const QByteArray &marked);
// The document with "|" at the caret and "^" at the anchor.
QByteArray state(const PhpEditor &editor);

// A text given as its tokens: the text is their concatenation, the expected styles
// give every byte its token's class.
using Tokens = std::vector<std::pair<QByteArray, zelto::PhpTokenClass>>;
QByteArray textOf(const Tokens &tokens);
QByteArray stylesOf(const Tokens &tokens);
// Styles shown one letter per byte (c i x k n _ s y v), so that a failure is readable.
std::string letters(const QByteArray &styles);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace editortest
