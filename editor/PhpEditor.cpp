#include "editor/PhpEditor.h"

#include "platform/FileReading.h"

#include "editor/FileWriting.h"
#include "editor/PhpHighlighter.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"

#include <Qsci/qscicommandset.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelto {

using Sci = QsciScintillaBase;

namespace {

// The document keeps its lines joined by LF, with no break after the last line, so that
// the editor shows exactly the lines it holds. An empty document is either no line or
// one empty line (PhpEditor::noLines_ tells which). What a caller gives is brought to
// that form; what a caller gets is built from the lines.

// The text with every break (CR LF, CR, LF) as one LF.
QByteArray lfBreaks(const QByteArray &text)
{
    QByteArray doc;
    doc.reserve(text.size());
    const char *p = text.constData();
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != '\r')
            continue;
        doc.append(p + runStart, i - runStart);
        doc.append('\n');
        if (i + 1 < n && p[i + 1] == '\n')
            ++i;
        runStart = i + 1;
    }
    doc.append(p + runStart, n - runStart);
    return doc;
}

// The lines of text as the document holds them: a final break adds no empty line.
QByteArray toDocumentText(const QByteArray &text)
{
    QByteArray doc = lfBreaks(text);
    if (doc.endsWith('\n'))
        doc.chop(1);
    return doc;
}

// The line-break style a file is saved with after it was loaded: LF or CR when the
// file used only that one, CR LF otherwise (also for a file with no break at all).
QByteArray fileLineBreak(const QByteArray &bytes)
{
    bool crlf = false, lf = false, cr = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            lf = true;
        } else if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                crlf = true;
                ++i;
            } else {
                cr = true;
            }
        }
    }
    if (lf && !cr && !crlf)
        return "\n";
    if (cr && !lf && !crlf)
        return "\r";
    return "\r\n";
}

const char *const OwnClipboardFormat = "application/x-zelto-editor-bytes";

// QScintilla's accessible interface counts the characters from the start of the text
// at every caret move, as its offset, whether or not anything reads it: a jump to the
// end of a 5 MB text costs tens of milliseconds. While no assistive technology runs,
// a plain widget interface stands in for it (asked for by the editor's own class,
// before QScintilla's factory is reached); once one runs, editors made then get
// QScintilla's own.
QAccessibleInterface *plainEditorInterface(const QString &, QObject *object)
{
    if (QAccessible::isActive())
        return nullptr;
    if (auto *editor = qobject_cast<PhpEditor *>(object))
        return new QAccessibleWidget(editor, QAccessible::EditableText);
    return nullptr;
}

} // namespace

PhpEditor::PhpEditor(QWidget *parent) : QsciScintilla(parent)
{
    static const bool plainInterfaceInstalled = (QAccessible::installFactory(plainEditorInterface), true);
    Q_UNUSED(plainInterfaceInstalled);
    applyDesign();
    // Whatever goes into an empty document makes it a line; an editor that was typed
    // into and emptied again holds one empty line, as the line the caret is on.
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (type & Sci::SC_MOD_BEFOREINSERT)
            noLines_ = false;
    });
    setUpLineMarks();
    setUpBreakpoints();
    for (const KeyStroke &stroke : defaultKeyStrokes())
        keyMap_.insert(stroke.key.toCombined(), stroke.command);
}

PhpEditor::~PhpEditor()
{
    // The highlighter outlives the editor in the main window; leave it unattached.
    if (highlighter_)
        setLexer(nullptr);
}

QByteArray PhpEditor::designText()
{
    return "$_GET[\"test1\"] = \"bye bye\";\r\n"
           "      echo $_GET[\"test1\"];\r\n"
           "      phpinfo();\r\n"
           "      $_GET[\"mor\"]=12;\r\n";
}

long PhpEditor::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return SendScintilla(message, wParam, lParam);
}

long PhpEditor::sendText(unsigned int message, unsigned long wParam, const char *text) const
{
    return SendScintilla(message, wParam, text);
}

const char *PhpEditor::rangePointer(int position, int length) const
{
    return reinterpret_cast<const char *>(send(Sci::SCI_GETRANGEPOINTER, position, length));
}

int PhpEditor::caret() const
{
    return static_cast<int>(send(Sci::SCI_GETCURRENTPOS));
}

void PhpEditor::applyDesign()
{
    setUtf8(true);
    // QScintilla answers every insertion and deletion notification with an
    // accessibility event whose character offset it counts from the start of the
    // text: one keystroke would cost the length of the text before it. The "before"
    // notifications carry the same position and length and cost nothing.
    send(Sci::SCI_SETMODEVENTMASK, static_cast<unsigned long>(Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE));
    send(Sci::SCI_SETEOLMODE, Sci::SC_EOL_LF);
    send(Sci::SCI_SETPASTECONVERTENDINGS, 1);

    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10); // height -13 at 96 dpi; Scintilla takes point sizes only
    setFont(font);
    applyLightColours();

    // The gutter: 5 pixels, bookmarks only; line numbers are not shown.
    QFont gutterFont(QStringLiteral("Terminal"));
    gutterFont.setPointSize(8); // height -11 at 96 dpi
    setMarginsFont(gutterFont);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    setMarginType(0, SymbolMargin);
    setMarginLineNumbers(0, false);
    setMarginWidth(0, 5);
    setMarginMarkerMask(0, 0x3FF);
    for (int n = 0; n <= 9; ++n) {
        markerDefine(QsciScintilla::LeftRectangle, n);
        setMarkerBackgroundColor(colorToQColor(clNavy), n);
    }

    setEdgeMode(EdgeNone);
    setTabWidth(8);
    setIndentationsUseTabs(true);
    send(Sci::SCI_SETSCROLLWIDTHTRACKING, 1);
    send(Sci::SCI_SETSCROLLWIDTH, 1);
    send(Sci::SCI_SETLAYOUTCACHE, Sci::SC_CACHE_PAGE);
    send(Sci::SCI_USEPOPUP, 0);
    send(Sci::SCI_SETCURSOR, static_cast<unsigned long>(Sci::SC_CURSORNORMAL));
    viewport()->setCursor(Qt::IBeamCursor);

    // Only our key map acts on keys: QScintilla's command set and Scintilla's own
    // bindings would otherwise run, and claim the main menu's shortcuts.
    standardCommands()->clearKeys();
    standardCommands()->clearAlternateKeys();
    send(Sci::SCI_CLEARALLCMDKEYS);
}

void PhpEditor::setHighlighter(PhpHighlighter *highlighter)
{
    if (highlighter)
        highlighter->setBaseFont(font());
    highlighter_ = highlighter;
    setLexer(highlighter);
    if (!highlighter)
        applyLightColours();
}

void PhpEditor::applyLightColours()
{
    // The highlight colours are chosen for a light window: the text, the margins, the
    // selection and the caret keep that window's colours on any desktop palette.
    const QPalette &light = lightDesktopPalette();
    setColor(colorToQColor(clWindowText, light));
    setPaper(colorToQColor(clWindow, light));
    setMarginsBackgroundColor(colorToQColor(clBtnFace, light));
    setMarginsForegroundColor(colorToQColor(clWindowText, light));
    setSelectionBackgroundColor(colorToQColor(clHighlight, light));
    setSelectionForegroundColor(colorToQColor(clHighlightText, light));
    setCaretForegroundColor(colorToQColor(clWindowText, light));
}

// --- text

namespace {
// The document's bytes with every line break as CR LF and one after the last line,
// appended to an empty byte string of either kind in one pass.
template <class Bytes>
Bytes joinedLines(const char *p, int length, bool noLines)
{
    Bytes text;
    if (length == 0) {
        if (!noLines)
            text.append("\r\n", 2);
        return text;
    }
    text.reserve(length + length / 16 + 2);
    int runStart = 0;
    for (int i = 0; i < length; ++i) {
        if (p[i] != '\n' && p[i] != '\r')
            continue;
        text.append(p + runStart, i - runStart);
        text.append("\r\n", 2);
        if (p[i] == '\r' && i + 1 < length && p[i + 1] == '\n')
            ++i;
        runStart = i + 1;
    }
    // The last line has no break in the document; the text gives it one.
    text.append(p + runStart, length - runStart);
    text.append("\r\n", 2);
    return text;
}
} // namespace

QByteArray PhpEditor::textBytes() const
{
    const int length = static_cast<int>(send(Sci::SCI_GETLENGTH));
    return joinedLines<QByteArray>(rangePointer(0, length), length, noLines_);
}

std::string PhpEditor::textString() const
{
    const int length = static_cast<int>(send(Sci::SCI_GETLENGTH));
    return joinedLines<std::string>(rangePointer(0, length), length, noLines_);
}

void PhpEditor::replaceAll(const QByteArray &documentText)
{
    // Without undo collection the old text is not copied into the history only to be
    // thrown away: loading a big file stays cheap.
    send(Sci::SCI_SETUNDOCOLLECTION, 0);
    send(Sci::SCI_CLEARALL);
    send(Sci::SCI_MARKERDELETEALL, static_cast<unsigned long>(-1));
    lineMarks_.clear();
    breakpoints_.clear();
    pausedHandle_ = pausedArrowHandle_ = -1;
    sendText(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(documentText.size()), documentText.constData());
    send(Sci::SCI_SETUNDOCOLLECTION, 1);
    send(Sci::SCI_EMPTYUNDOBUFFER);
}

void PhpEditor::setTextBytes(const QByteArray &text)
{
    const QVector<LineBreakpoint> kept = breakpoints();
    replaceAll(toDocumentText(text));
    noLines_ = text.isEmpty();
    placeBreakpoints(kept);
    send(Sci::SCI_SETEMPTYSELECTION, 0);
    send(Sci::SCI_SETFIRSTVISIBLELINE, 0);
    send(Sci::SCI_SETXOFFSET, 0);
    if (breakpoints() != kept)
        emit breakpointsChanged();
}

int PhpEditor::lineCount() const
{
    if (send(Sci::SCI_GETLENGTH) == 0)
        return noLines_ ? 0 : 1;
    return static_cast<int>(send(Sci::SCI_GETLINECOUNT));
}

QByteArray PhpEditor::lineBytes(int i) const
{
    if (i < 0 || i >= lineCount())
        throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    const int start = static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, i));
    const int end = static_cast<int>(send(Sci::SCI_GETLINEENDPOSITION, i));
    return QByteArray(rangePointer(start, end - start), end - start);
}

void PhpEditor::setLineBytes(int i, const QByteArray &line)
{
    if (i < 0 || i >= lineCount())
        throw Exception("List index out of bounds (" + std::to_string(i) + ")");
    const QByteArray bytes = toDocumentText(line);
    const int start = static_cast<int>(send(Sci::SCI_POSITIONFROMLINE, i));
    const int end = static_cast<int>(send(Sci::SCI_GETLINEENDPOSITION, i));
    send(Sci::SCI_SETUNDOCOLLECTION, 0);
    send(Sci::SCI_SETTARGETRANGE, start, end);
    sendText(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    send(Sci::SCI_SETUNDOCOLLECTION, 1);
    // Older steps were recorded against the text before this write; replaying them now
    // would put their bytes in the wrong places.
    send(Sci::SCI_EMPTYUNDOBUFFER);
}

void PhpEditor::replaceTextAsOneStep(const QByteArray &lines)
{
    const QByteArray doc = toDocumentText(lines);
    const int length = static_cast<int>(send(Sci::SCI_GETLENGTH));
    const long line = send(Sci::SCI_LINEFROMPOSITION, caret());
    const long column = send(Sci::SCI_GETCOLUMN, caret());
    const long firstVisible = send(Sci::SCI_GETFIRSTVISIBLELINE);
    // Replacing every line would gather the breakpoints on the first one: they are put
    // back on their line numbers.
    const QVector<LineBreakpoint> kept = breakpoints();
    const int paused = pausedLine();
    send(Sci::SCI_BEGINUNDOACTION);
    send(Sci::SCI_SETTARGETRANGE, 0, length);
    sendText(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(doc.size()), doc.constData());
    send(Sci::SCI_ENDUNDOACTION);
    noLines_ = lines.isEmpty();
    placeBreakpoints(kept);
    if (paused > 0)
        showPausedLine(paused);
    send(Sci::SCI_SETEMPTYSELECTION, send(Sci::SCI_FINDCOLUMN, line, column));
    send(Sci::SCI_SETFIRSTVISIBLELINE, firstVisible);
    if (breakpoints() != kept)
        emit breakpointsChanged();
}

// --- operations

bool PhpEditor::hasSelection() const
{
    return send(Sci::SCI_GETSELECTIONEMPTY) == 0;
}

QByteArray PhpEditor::selectedBytes() const
{
    if (!hasSelection())
        return {};
    const int size = static_cast<int>(send(Sci::SCI_GETSELTEXT, 0, static_cast<long>(0)));
    QByteArray bytes(size, '\0');
    SendScintilla(Sci::SCI_GETSELTEXT, 0ul, static_cast<void *>(bytes.data()));
    // Scintilla counts the terminating zero.
    if (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    return bytes.replace("\n", "\r\n");
}

void PhpEditor::replaceSelectedBytes(const QByteArray &text)
{
    // Inserted text keeps its own end: a final break starts a new line.
    const QByteArray bytes = lfBreaks(text);
    send(Sci::SCI_BEGINUNDOACTION);
    send(Sci::SCI_TARGETFROMSELECTION);
    sendText(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
    send(Sci::SCI_ENDUNDOACTION);
    send(Sci::SCI_GOTOPOS, send(Sci::SCI_GETTARGETEND));
}

bool PhpEditor::canUndo() const
{
    return !isReadOnly() && send(Sci::SCI_CANUNDO) != 0;
}
void PhpEditor::undoStep()
{
    send(Sci::SCI_UNDO);
}
bool PhpEditor::canRedo() const
{
    return !isReadOnly() && send(Sci::SCI_CANREDO) != 0;
}
void PhpEditor::redoStep()
{
    send(Sci::SCI_REDO);
}

void PhpEditor::copyToClipboard()
{
    if (!hasSelection())
        return;
    // Scintilla's own copy turns zero bytes into blanks; a column block needs its
    // layout, which only Scintilla builds.
    if (send(Sci::SCI_SELECTIONISRECTANGLE)) {
        send(Sci::SCI_COPY);
        return;
    }
    const int start = static_cast<int>(send(Sci::SCI_GETSELECTIONSTART));
    const int end = static_cast<int>(send(Sci::SCI_GETSELECTIONEND));
    const QByteArray bytes(rangePointer(start, end - start), end - start);
    QApplication::clipboard()->setMimeData(toMimeData(bytes, false));
}

void PhpEditor::cutToClipboard()
{
    if (!hasSelection())
        return;
    copyToClipboard();
    send(Sci::SCI_CLEAR);
}

bool PhpEditor::canPaste() const
{
    // Scintilla only asks whether the text may change; the clipboard is ours to ask.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return !isReadOnly() && data && canInsertFromMimeData(data);
}

void PhpEditor::pasteFromClipboard()
{
    if (!canPaste())
        return;
    bool rectangular = false;
    const QByteArray bytes = fromMimeData(QApplication::clipboard()->mimeData(), rectangular);
    // Scintilla's own paste turns zero bytes into blanks; a column block keeps its
    // shape only there.
    if (rectangular)
        send(Sci::SCI_PASTE);
    else
        replaceSelectedBytes(bytes);
}

void PhpEditor::deleteSelectedText()
{
    if (hasSelection())
        send(Sci::SCI_CLEAR);
}

void PhpEditor::selectAllText()
{
    send(Sci::SCI_SETSEL, 0, send(Sci::SCI_GETLENGTH));
}

QMimeData *PhpEditor::toMimeData(const QByteArray &text, bool rectangular) const
{
    QMimeData *data = QsciScintilla::toMimeData(text, rectangular);
    data->setData(QString::fromLatin1(OwnClipboardFormat), text);
    return data;
}

QByteArray PhpEditor::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    // The plain text is decoded from UTF-8 and would lose bytes that are not; the own
    // format brings them back unchanged.
    QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    if (source->hasFormat(QString::fromLatin1(OwnClipboardFormat)))
        text = source->data(QString::fromLatin1(OwnClipboardFormat));
    return text;
}

bool PhpEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(QString::fromLatin1(OwnClipboardFormat)) || QsciScintilla::canInsertFromMimeData(source);
}

// --- files

void PhpEditor::loadFromFile(const QString &path)
{
    const QByteArray bytes = readRegularFile(path);
    lineBreak_ = fileLineBreak(bytes);
    clearBreakpoints();
    setTextBytes(bytes);
}

void PhpEditor::saveToFile(const QString &path)
{
    const std::string shown = path.toStdString();
    if (QFileInfo(path).isDir())
        throw FileCreateError(shown, EISDIR);

    QByteArray data;
    const int count = lineCount();
    data.reserve(static_cast<qsizetype>(send(Sci::SCI_GETLENGTH)) + count * lineBreak_.size());
    for (int i = 0; i < count; ++i) {
        data.append(lineBytes(i));
        data.append(lineBreak_);
    }

    writeFileSafely(path, data);
}

// --- keys

void PhpEditor::releaseKeys(const QList<QKeySequence> &menuKeys)
{
    releasedKeys_.clear();
    for (const QKeySequence &sequence : menuKeys) {
        if (sequence.isEmpty())
            continue;
        const QKeyCombination combination = sequence[0];
        releasedKeys_.insert(normalizedKey(combination.key(), combination.keyboardModifiers()).toCombined());
    }
}

int PhpEditor::keyOf(const QKeyEvent *e) const
{
    const int combined = normalizedKey(e->key(), e->modifiers()).toCombined();
    const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!command || keyMap_.contains(combined) || releasedKeys_.contains(combined) ||
        (e->key() >= 0x20 && e->key() < 0x80))
        return combined;
    // A layout without Latin letters: the key's position tells which binding is meant.
    const int latin = latinKeyAtScanCode(e->nativeScanCode());
    return latin ? normalizedKey(latin, e->modifiers()).toCombined() : combined;
}

bool PhpEditor::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Accepting the override keeps a key from the window's shortcuts: our own
        // bindings and plain typing do; the main menu's keys and all others do not.
        auto *ke = static_cast<QKeyEvent *>(e);
        const int combined = keyOf(ke);
        const bool typing = !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                            !ke->text().isEmpty() && ke->text().at(0).isPrint();
        const bool own = keyMap_.contains(combined) || combined == toggleBreakpointKey().toCombined();
        if (!releasedKeys_.contains(combined) && (own || typing))
            ke->accept();
        else
            ke->ignore();
        return true;
    }
    return QsciScintilla::event(e);
}

void PhpEditor::keyPressEvent(QKeyEvent *e)
{
    const int combined = keyOf(e);
    if (releasedKeys_.contains(combined)) {
        e->ignore();
        return;
    }
    const auto found = keyMap_.constFind(combined);
    if (found != keyMap_.constEnd()) {
        executeCommand(found.value());
        e->accept();
        return;
    }
    if (combined == toggleBreakpointKey().toCombined()) {
        toggleBreakpointAtCaret();
        e->accept();
        return;
    }
    // A combination outside the key map types nothing.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        e->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(e);
}

void PhpEditor::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    // A right click in the breakpoint margin asks for the condition instead (Scintilla
    // tells it as a margin's right click).
    if (e->reason() == QContextMenuEvent::Mouse && inBreakpointMargin(viewport()->mapFromGlobal(e->globalPos())))
        return;
    if (popupMenu_)
        popupMenu_->popup(e->globalPos());
}

void PhpEditor::movement(unsigned int plain, unsigned int extend, unsigned int rectExtend)
{
    // In column and line mode the caret extends the selection in that mode on its
    // own (Scintilla's selection modes); the extending commands would reset the mode.
    if (selectionMode_ != SelectionMode::Normal) {
        send(selectionMode_ == SelectionMode::Column && rectExtend ? rectExtend : plain);
        return;
    }
    send(extend ? extend : plain);
}

void PhpEditor::executeCommand(EditorCommand command)
{
    switch (command) {
    case ecUp: send(Sci::SCI_LINEUP); break;
    case ecSelUp: movement(Sci::SCI_LINEUP, Sci::SCI_LINEUPEXTEND, Sci::SCI_LINEUPRECTEXTEND); break;
    case ecScrollUp: send(Sci::SCI_LINESCROLLUP); break;
    case ecDown: send(Sci::SCI_LINEDOWN); break;
    case ecSelDown: movement(Sci::SCI_LINEDOWN, Sci::SCI_LINEDOWNEXTEND, Sci::SCI_LINEDOWNRECTEXTEND); break;
    case ecScrollDown: send(Sci::SCI_LINESCROLLDOWN); break;
    case ecLeft: send(Sci::SCI_CHARLEFT); break;
    case ecSelLeft: movement(Sci::SCI_CHARLEFT, Sci::SCI_CHARLEFTEXTEND, Sci::SCI_CHARLEFTRECTEXTEND); break;
    case ecWordLeft: send(Sci::SCI_WORDLEFT); break;
    case ecSelWordLeft: movement(Sci::SCI_WORDLEFT, Sci::SCI_WORDLEFTEXTEND); break;
    case ecRight: send(Sci::SCI_CHARRIGHT); break;
    case ecSelRight: movement(Sci::SCI_CHARRIGHT, Sci::SCI_CHARRIGHTEXTEND, Sci::SCI_CHARRIGHTRECTEXTEND); break;
    case ecWordRight: send(Sci::SCI_WORDRIGHT); break;
    case ecSelWordRight: movement(Sci::SCI_WORDRIGHT, Sci::SCI_WORDRIGHTEXTEND); break;
    case ecPageDown: send(Sci::SCI_PAGEDOWN); break;
    case ecSelPageDown: movement(Sci::SCI_PAGEDOWN, Sci::SCI_PAGEDOWNEXTEND, Sci::SCI_PAGEDOWNRECTEXTEND); break;
    case ecPageBottom: pageEdge(true, false); break;
    case ecSelPageBottom: pageEdge(true, true); break;
    case ecPageUp: send(Sci::SCI_PAGEUP); break;
    case ecSelPageUp: movement(Sci::SCI_PAGEUP, Sci::SCI_PAGEUPEXTEND, Sci::SCI_PAGEUPRECTEXTEND); break;
    case ecPageTop: pageEdge(false, false); break;
    case ecSelPageTop: pageEdge(false, true); break;
    case ecLineStart: send(Sci::SCI_HOME); break;
    case ecSelLineStart: movement(Sci::SCI_HOME, Sci::SCI_HOMEEXTEND, Sci::SCI_HOMERECTEXTEND); break;
    case ecEditorTop: send(Sci::SCI_DOCUMENTSTART); break;
    case ecSelEditorTop: movement(Sci::SCI_DOCUMENTSTART, Sci::SCI_DOCUMENTSTARTEXTEND); break;
    case ecLineEnd: send(Sci::SCI_LINEEND); break;
    case ecSelLineEnd: movement(Sci::SCI_LINEEND, Sci::SCI_LINEENDEXTEND, Sci::SCI_LINEENDRECTEXTEND); break;
    case ecEditorBottom: send(Sci::SCI_DOCUMENTEND); break;
    case ecSelEditorBottom: movement(Sci::SCI_DOCUMENTEND, Sci::SCI_DOCUMENTENDEXTEND); break;
    case ecToggleMode: send(Sci::SCI_EDITTOGGLEOVERTYPE); break;
    case ecCopy: copyToClipboard(); break;
    case ecCut: cutToClipboard(); break;
    case ecPaste: pasteFromClipboard(); break;
    case ecDeleteChar: send(Sci::SCI_CLEAR); break;
    case ecDeleteLastChar: send(Sci::SCI_DELETEBACK); break;
    case ecDeleteLastWord: send(Sci::SCI_DELWORDLEFT); break;
    case ecUndo: undoStep(); break;
    case ecRedo: redoStep(); break;
    case ecLineBreak: send(Sci::SCI_NEWLINE); break;
    case ecTab: send(Sci::SCI_TAB); break;
    case ecShiftTab: send(Sci::SCI_BACKTAB); break;
    case ecContextHelp: emit contextHelpAsked(); break;
    case ecSelectAll: selectAllText(); break;
    case ecBlockIndent: blockIndent(+2); break;
    case ecBlockUnindent: blockIndent(-2); break;
    case ecInsertLine: insertLine(); break;
    case ecDeleteWord: send(Sci::SCI_DELWORDRIGHT); break;
    case ecDeleteLine: send(Sci::SCI_LINEDELETE); break;
    case ecDeleteEOL: send(Sci::SCI_DELLINERIGHT); break;
    case ecNormalSelect: setSelectionMode(SelectionMode::Normal); break;
    case ecColumnSelect: setSelectionMode(SelectionMode::Column); break;
    case ecLineSelect: setSelectionMode(SelectionMode::lineBytes); break;
    case ecMatchBracket: matchBracket(); break;
    default:
        if (command >= ecGotoMarker0 && command <= ecGotoMarker9)
            gotoMarker(command - ecGotoMarker0);
        else if (command >= ecSetMarker0 && command <= ecSetMarker9)
            setMarker(command - ecSetMarker0);
        break;
    }
}

void PhpEditor::pageEdge(bool bottom, bool extend)
{
    const int first = static_cast<int>(send(Sci::SCI_GETFIRSTVISIBLELINE));
    const int onScreen = std::max(1, static_cast<int>(send(Sci::SCI_LINESONSCREEN)));
    const int lastDisplay = static_cast<int>(send(Sci::SCI_VISIBLEFROMDOCLINE, send(Sci::SCI_GETLINECOUNT) - 1));
    const int display = bottom ? std::min(first + onScreen - 1, lastDisplay) : first;
    const int line = static_cast<int>(send(Sci::SCI_DOCLINEFROMVISIBLE, display));
    const int column = static_cast<int>(send(Sci::SCI_GETCOLUMN, caret()));
    const int target = static_cast<int>(send(Sci::SCI_FINDCOLUMN, line, column));
    if (extend || selectionMode_ != SelectionMode::Normal)
        send(Sci::SCI_SETSEL, send(Sci::SCI_GETANCHOR), target);
    else
        send(Sci::SCI_SETEMPTYSELECTION, target);
    send(Sci::SCI_CHOOSECARETX);
}

void PhpEditor::blockIndent(int delta)
{
    const int selStart = static_cast<int>(send(Sci::SCI_GETSELECTIONSTART));
    const int selEnd = static_cast<int>(send(Sci::SCI_GETSELECTIONEND));
    const int first = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, selStart));
    int last = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, selEnd));
    // A selection that ends at the start of a line does not take that line along.
    if (last > first && send(Sci::SCI_POSITIONFROMLINE, last) == selEnd)
        --last;
    send(Sci::SCI_BEGINUNDOACTION);
    for (int line = first; line <= last; ++line) {
        const int indent = static_cast<int>(send(Sci::SCI_GETLINEINDENTATION, line));
        send(Sci::SCI_SETLINEINDENTATION, line, std::max(0, indent + delta));
    }
    send(Sci::SCI_ENDUNDOACTION);
}

void PhpEditor::insertLine()
{
    // A break after the caret: the caret stays where it is.
    const int pos = caret();
    sendText(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(pos), "\n");
    send(Sci::SCI_SETEMPTYSELECTION, pos);
}

void PhpEditor::setMarker(int n)
{
    const int line = static_cast<int>(send(Sci::SCI_LINEFROMPOSITION, caret()));
    if (send(Sci::SCI_MARKERGET, line) & (1 << n)) {
        send(Sci::SCI_MARKERDELETE, line, n);
        return;
    }
    send(Sci::SCI_MARKERDELETEALL, n);
    send(Sci::SCI_MARKERADD, line, n);
    markerColumns_[n] = static_cast<int>(send(Sci::SCI_GETCOLUMN, caret()));
}

void PhpEditor::gotoMarker(int n)
{
    const int line = static_cast<int>(send(Sci::SCI_MARKERNEXT, 0, 1 << n));
    if (line < 0)
        return;
    send(Sci::SCI_GOTOPOS, send(Sci::SCI_FINDCOLUMN, line, markerColumns_[n]));
}

void PhpEditor::setSelectionMode(SelectionMode mode)
{
    // Scintilla's mode switch toggles whether moving extends: start from the plain
    // stream mode so that every switch ends in the same state.
    send(Sci::SCI_SETSELECTIONMODE, Sci::SC_SEL_STREAM);
    send(Sci::SCI_CANCEL);
    if (mode == SelectionMode::Column)
        send(Sci::SCI_SETSELECTIONMODE, Sci::SC_SEL_RECTANGLE);
    else if (mode == SelectionMode::lineBytes)
        send(Sci::SCI_SETSELECTIONMODE, Sci::SC_SEL_LINES);
    selectionMode_ = mode;
}

void PhpEditor::matchBracket()
{
    const int pos = caret();
    int match = static_cast<int>(send(Sci::SCI_BRACEMATCH, pos, 0));
    if (match < 0 && pos > 0)
        match = static_cast<int>(send(Sci::SCI_BRACEMATCH, pos - 1, 0));
    if (match >= 0)
        send(Sci::SCI_GOTOPOS, match);
}

bool PhpEditor::closeHints()
{
    bool closed = false;
    if (send(Sci::SCI_AUTOCACTIVE)) {
        send(Sci::SCI_AUTOCCANCEL);
        closed = true;
    }
    if (send(Sci::SCI_CALLTIPACTIVE)) {
        send(Sci::SCI_CALLTIPCANCEL);
        closed = true;
    }
    return closed;
}

} // namespace zelto
