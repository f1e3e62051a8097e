#pragma once
// Where a PHP text defines the names it uses, read from the editor's tokenizer (so that
// a name in a comment, a string or inline HTML is none): the functions (and methods),
// classes, interfaces, traits and enums, and the constants (const, define()) the text
// itself defines.

#include <QByteArrayView>

namespace zelto {

// The byte offset in `text` of the definition's name of the name at byte `at` (on it,
// or right after its last byte, where a caret after it stands); -1 when no name is
// there or the text defines none of that name. A function's and a class's name is
// matched whatever its case, a constant's exactly, as PHP matches them; a qualified
// name (Foo\Bar) by its last part. The first definition in the text wins.
qsizetype definitionOf(QByteArrayView text, qsizetype at);

} // namespace zelto
