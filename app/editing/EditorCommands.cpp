#include "app/editing/EditorCommands.h"

#include "app/editing/TextCommands.h"
#include "editor/EditorPrinter.h"
#include "editor/PhpEditor.h"

namespace zelto {

namespace {
QByteArrayList linesOf(const PhpEditor &editor)
{
    QByteArrayList lines;
    lines.reserve(editor.lineCount());
    for (int i = 0; i < editor.lineCount(); ++i)
        lines.append(editor.lineBytes(i));
    return lines;
}
} // namespace

void numberEditorLines(PhpEditor &editor)
{
    if (editor.lineCount() == 0)
        return;
    // One undo step: Undo brings the unnumbered lines back and older steps stay valid.
    editor.replaceTextAsOneStep(numberedLines(linesOf(editor)).join("\r\n"));
}

void replaceAllInEditor(PhpEditor &editor, const QByteArray &search, const QByteArray &replacement)
{
    if (editor.lineCount() == 0)
        return;
    editor.setTextBytes(replaceAllIgnoringCase(editor.textBytes(), search, replacement));
}

void printEditorLines(const PhpEditor &editor, EditorPrinter &printer)
{
    printer.lines() = linesOf(editor);
    printer.print();
}

} // namespace zelto
