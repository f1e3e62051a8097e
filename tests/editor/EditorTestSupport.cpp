#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"

#include <QFile>
#include <stdexcept>

using namespace zelto;

using Sci = QsciScintillaBase;

namespace editortest {

QByteArray documentBytes(const PhpEditor &editor)
{
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    const auto *p = reinterpret_cast<const char *>(editor.SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    return QByteArray(p, length);
}

void styleAll(PhpEditor &editor)
{
    editor.SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(editor.SendScintilla(Sci::SCI_GETENDSTYLED)),
                         -1L);
}

QByteArray documentStyles(const PhpEditor &editor)
{
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    QByteArray styles(length, '\0');
    for (long i = 0; i < length; ++i)
        styles[static_cast<qsizetype>(i)] = static_cast<char>(
            editor.SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(i)));
    return styles;
}

void setState(PhpEditor &editor, const QByteArray &marked)
{
    QByteArray text;
    long caret = -1, anchor = -1;
    for (char c : marked) {
        if (c == '|')
            caret = text.size();
        else if (c == '^')
            anchor = text.size();
        else
            text.append(c);
    }
    if (caret < 0)
        throw std::invalid_argument("a state needs a caret");
    editor.SendScintilla(Sci::SCI_CLEARALL);
    editor.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.constData());
    editor.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    editor.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(anchor < 0 ? caret : anchor), caret);
    // Up and Down keep the column the caret was put in, as after a click there (a bare
    // SCI_SETSEL leaves the column of an earlier move).
    editor.SendScintilla(Sci::SCI_CHOOSECARETX);
}

QByteArray state(const PhpEditor &editor)
{
    const QByteArray text = documentBytes(editor);
    const long caret = editor.SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long anchor = editor.SendScintilla(Sci::SCI_GETANCHOR);
    QByteArray marked;
    for (long i = 0; i <= text.size(); ++i) {
        if (i == anchor && anchor != caret)
            marked.append('^');
        if (i == caret)
            marked.append('|');
        if (i < text.size())
            marked.append(text[static_cast<qsizetype>(i)]);
    }
    return marked;
}

QByteArray textOf(const Tokens &tokens)
{
    QByteArray text;
    for (const auto &token : tokens)
        text += token.first;
    return text;
}

QByteArray stylesOf(const Tokens &tokens)
{
    QByteArray styles;
    for (const auto &token : tokens)
        styles += QByteArray(token.first.size(), static_cast<char>(token.second));
    return styles;
}

std::string letters(const QByteArray &styles)
{
    static const char letters[] = "_cixknsyv";
    std::string out;
    for (char s : styles)
        out += (s >= 0 && s < zelto::PhpTokenClassCount) ? letters[static_cast<int>(s)] : '?';
    return out;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace editortest
