// Going to the definition of a name the text defines: the caret to it, by a key or a
// Ctrl+click on the name.
#include "editor/PhpDefinitions.h"
#include "editor/PhpEditor.h"

#include <QMouseEvent>

namespace zelto {

using Sci = QsciScintillaBase;

bool PhpEditor::goToDefinitionAt(int position)
{
    const int length = static_cast<int>(send(Sci::SCI_GETLENGTH));
    if (position < 0 || position > length)
        return false;
    const QByteArrayView text(rangePointer(0, length), length);
    const qsizetype found = definitionOf(text, position);
    if (found < 0)
        return false;
    const long end = send(Sci::SCI_WORDENDPOSITION, static_cast<unsigned long>(found), 1);
    // Scintilla's own: the selection from the name's end to its start, the caret
    // at the start, scrolled into view.
    send(Sci::SCI_SETSEL, static_cast<unsigned long>(end), static_cast<long>(found));
    send(Sci::SCI_SCROLLCARET);
    return true;
}

bool PhpEditor::definitionClicked(const QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || e->modifiers() != Qt::ControlModifier)
        return false;
    const QPoint point = e->position().toPoint();
    const long position = send(Sci::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(point.x()), point.y());
    return position >= 0 && goToDefinitionAt(static_cast<int>(position));
}

} // namespace zelto
