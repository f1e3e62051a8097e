#include "editor/PhpHighlighter.h"

#include "platform/Colors.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

namespace zelto {

using Sci = QsciScintillaBase;

PhpHighlighter::PhpHighlighter(QObject *parent) : QsciLexerCustom(parent)
{
    // A zero-interval timer fires once the events waiting (keys, paints) are handled.
    idleStyling_.setSingleShot(true);
    idleStyling_.setInterval(0);
    connect(&idleStyling_, &QTimer::timeout, this, &PhpHighlighter::styleIdleSlice);
    struct Design {
        PhpTokenClass cls;
        const char *name;
        ColourNumber foreground;
        bool bold;
        bool italic;
    };
    static const Design design[] = {
        {PhpTokenClass::Space, "Space", clWindowText, false, false},
        {PhpTokenClass::Comment, "Comment", clTeal, false, true},
        {PhpTokenClass::Identifier, "Identifier", clPurple, false, false},
        {PhpTokenClass::InvalidSymbol, "InvalidSymbol", clRed, false, false},
        {PhpTokenClass::Key, "Key", clNavy, true, false},
        {PhpTokenClass::Number, "Number", clMaroon, false, false},
        {PhpTokenClass::String, "String", clGray, false, false},
        {PhpTokenClass::Symbol, "Symbol", clWindowText, false, false},
        {PhpTokenClass::Variable, "Variable", clFuchsia, false, false},
    };
    for (const Design &d : design) {
        auto *attr = new HighlightAttribute(QString::fromLatin1(d.name), d.foreground, d.bold, d.italic, this);
        attributes_[static_cast<int>(d.cls)] = attr;
        connect(attr, &HighlightAttribute::changed, this, &PhpHighlighter::onAttributeChanged);
    }
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10); // height -13 at 96 dpi; Scintilla takes point sizes only
    setBaseFont(font);
    for (int style = 0; style < PhpTokenClassCount; ++style) {
        setColor(defaultColor(style), style);
        setPaper(defaultPaper(style), style);
    }
}

PhpHighlighter::~PhpHighlighter() = default;

void PhpHighlighter::setBaseFont(const QFont &font)
{
    baseFont_ = font;
    for (int style = 0; style < PhpTokenClassCount; ++style)
        setFont(defaultFont(style), style);
}

const char *PhpHighlighter::language() const
{
    return "PHP";
}

QString PhpHighlighter::description(int style) const
{
    // QScintilla counts the lexer's styles by asking for descriptions until one is empty.
    if (style < 0 || style >= PhpTokenClassCount)
        return {};
    return attributes_[style]->name();
}

QColor PhpHighlighter::defaultColor(int style) const
{
    if (style < 0 || style >= PhpTokenClassCount)
        return colorToQColor(clWindowText, lightDesktopPalette());
    // A system colour chosen in the colours dialog is that of the light window the
    // editor keeps (see PhpEditor), not the desktop's.
    return colorToQColor(attributes_[style]->foreground(), lightDesktopPalette());
}

QColor PhpHighlighter::defaultPaper(int) const
{
    return colorToQColor(clWindow, lightDesktopPalette());
}

QFont PhpHighlighter::defaultFont(int style) const
{
    QFont font = baseFont_;
    if (style >= 0 && style < PhpTokenClassCount) {
        font.setBold(attributes_[style]->bold());
        font.setItalic(attributes_[style]->italic());
    }
    return font;
}

bool PhpHighlighter::defaultEolFill(int) const
{
    return false;
}

void PhpHighlighter::setEditor(QsciScintilla *newEditor)
{
    if (QsciScintilla *old = editor())
        disconnect(old, &QsciScintillaBase::SCN_MODIFIED, this, &PhpHighlighter::onModified);
    QsciLexerCustom::setEditor(newEditor);
    idleStyling_.stop();
    validEnd_ = 0;
    dirtyEnd_ = -1;
    if (newEditor) {
        // Edits are followed through the notifications sent just before them, which
        // the editor may be the only ones it sends.
        const long mask = newEditor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
        newEditor->SendScintilla(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask | Sci::SC_MOD_BEFOREINSERT |
                                                                                      Sci::SC_MOD_BEFOREDELETE));
        connect(newEditor, &QsciScintillaBase::SCN_MODIFIED, this, &PhpHighlighter::onModified);
    }
}

void PhpHighlighter::onAttributeChanged()
{
    for (int style = 0; style < PhpTokenClassCount; ++style) {
        if (attributes_[style] == sender())
            applyAttribute(style);
    }
}

void PhpHighlighter::applyAttribute(int style)
{
    // setColor emits colorChanged, on which the editor restyles and repaints.
    setColor(defaultColor(style), style);
}

long PhpHighlighter::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return editor()->SendScintilla(message, wParam, lParam);
}

void PhpHighlighter::onModified(int position, int modificationType, const char *, int length, int, int, int, int, int,
                                int)
{
    // Keeps validEnd_ and dirtyEnd_ on the same text as before the edit, which is
    // reported just before it happens.
    if (modificationType & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE))
        idleStyling_.start();
    if (modificationType & Sci::SC_MOD_BEFOREINSERT) {
        if (position < validEnd_)
            validEnd_ += length;
        if (dirtyEnd_ >= position)
            dirtyEnd_ += length;
        dirtyEnd_ = std::max(dirtyEnd_, position + length);
    } else if (modificationType & Sci::SC_MOD_BEFOREDELETE) {
        if (validEnd_ > position)
            validEnd_ = std::max(position, validEnd_ - length);
        if (dirtyEnd_ > position)
            dirtyEnd_ = std::max(position, dirtyEnd_ - length);
        dirtyEnd_ = std::max(dirtyEnd_, position);
    }
}

void PhpHighlighter::styleIdleSlice()
{
    if (!editor())
        return;
    const long length = send(Sci::SCI_GETLENGTH);
    const long styledEnd = send(Sci::SCI_GETENDSTYLED);
    if (styledEnd >= length)
        return;
    // Through the editor, as painting would: it asks this highlighter for the range.
    send(Sci::SCI_COLOURISE, static_cast<unsigned long>(styledEnd), std::min<long>(length, styledEnd + IdleSliceBytes));
    if (send(Sci::SCI_GETENDSTYLED) < length)
        idleStyling_.start();
}

void PhpHighlighter::flushStyles(int start, const QByteArray &styles, qsizetype count)
{
    if (count <= 0)
        return;
    startStyling(start);
    editor()->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(count), styles.constData());
    styledBytes_ += count;
}

void PhpHighlighter::styleText(int start, int end)
{
    if (!editor())
        return;
    const int length = static_cast<int>(send(Sci::SCI_GETLENGTH));
    end = std::min(end, length);
    // A request with no edit since the last one means the styles were thrown away
    // (a full recolouring): nothing from start on can be trusted.
    if (dirtyEnd_ < 0)
        validEnd_ = std::min(validEnd_, start);
    // Styles are trusted line by line; styles that reach the end of the text are whole
    // (the last line has no break after it to start a line of its own).
    if (validEnd_ < length)
        validEnd_ = static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, send(Sci::SCI_LINEFROMPOSITION, validEnd_)));

    const int lineCount = static_cast<int>(send(Sci::SCI_GETLINECOUNT));
    int line = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, start));
    int pos = static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, line));
    int state = line == 0 ? PhpState::Initial : static_cast<int>(send(Sci::SCI_GETLINESTATE, line));
    const char *text = reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, pos, length - pos)) - pos;

    int runStart = pos;
    qsizetype runLength = 0;
    while (line < lineCount && pos < end) {
        if (send(Sci::SCI_GETLINESTATE, line) != state)
            send(Sci::SCI_SETLINESTATE, line, state);
        const int next = line + 1 < lineCount ? static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, line + 1)) : length;
        if (styleBuffer_.size() < runLength + (next - pos))
            styleBuffer_.resize(std::max<qsizetype>(runLength + (next - pos), styleBuffer_.size() * 2));
        state = tokenizer_.styleLine(text + pos, next - pos, state, styleBuffer_.data() + runLength);
        runLength += next - pos;
        pos = next;
        ++line;

        // A line that starts after the edited text, in the state its styles were made
        // with, keeps them, and so does everything after it that was styled before.
        const bool pastEdit = dirtyEnd_ < 0 || pos > dirtyEnd_;
        if (pastEdit && pos < validEnd_ && line < lineCount && send(Sci::SCI_GETLINESTATE, line) == state) {
            flushStyles(runStart, styleBuffer_, runLength);
            pos = validEnd_;
            line = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, pos));
            state = static_cast<int>(send(Sci::SCI_GETLINESTATE, line));
            startStyling(pos);
            runStart = pos;
            runLength = 0;
            dirtyEnd_ = -1;
        }
    }
    flushStyles(runStart, styleBuffer_, runLength);
    if (line < lineCount && send(Sci::SCI_GETLINESTATE, line) != state)
        send(Sci::SCI_SETLINESTATE, line, state);
    validEnd_ = std::max(validEnd_, pos);
    if (dirtyEnd_ >= 0 && (pos > dirtyEnd_ || pos >= length))
        dirtyEnd_ = -1;
}

} // namespace zelto
