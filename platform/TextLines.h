#pragma once
// Splitting 8-bit text into lines, as the list files and the editor's whole-text write
// read it.

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

namespace zelto {

// Splits text into lines. A line ends at CR LF, at a lone CR or at a lone LF; a zero
// byte ends the text; a line break at the very end adds no empty line; empty lines
// elsewhere are kept as empty items. An empty text gives no lines.
QByteArrayList splitTextLines(QByteArrayView text);

// The line-break style of a text: the first break found (CR LF, LF or CR), or CR LF
// when the text holds none.
QByteArray detectLineBreak(QByteArrayView text);

} // namespace zelto
