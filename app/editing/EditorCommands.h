#pragma once
// The text commands as they act on the editor: each takes the editor's lines or text,
// changes them with the text commands, and gives them back as one undo step.

#include <QByteArray>

namespace zelto {

class EditorPrinter;
class PhpEditor;

// Prefixes every line with its number ("1: "), as one undo step; nothing for no lines.
void numberEditorLines(PhpEditor &editor);

// Replaces every occurrence of search, ignoring case, with replacement; nothing for an
// editor without lines.
void replaceAllInEditor(PhpEditor &editor, const QByteArray &search, const QByteArray &replacement);

// Prints the editor's lines as they stand.
void printEditorLines(const PhpEditor &editor, EditorPrinter &printer);

} // namespace zelto
