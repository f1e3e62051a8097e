#include "app/assist/EditorAssist.h"

#include "app/assist/Completion.h"
#include "app/assist/EngineNamesSource.h"
#include "editor/PhpEditor.h"
#include "editor/PhpTokenizer.h"

#include <QKeyEvent>
#include <QtConcurrent/QtConcurrentRun>

namespace zelto {

namespace {

using Sci = QsciScintillaBase;

// A text this large is read for its names on a worker thread only; a smaller one is read
// at once when a list needs it (a few milliseconds).
constexpr int scanAtOnceBytes = 1 << 20;
// How many letters of a name make the list come on its own.
constexpr int lettersBeforeList = 3;
// How far up the window of a query reaches at least, and at most past that looking for a
// line whose state carries no heredoc label.
constexpr int linesUp = 60;
constexpr int moreLinesUp = 200;
constexpr int listRows = 12;
constexpr int listColumns = 100; // a longer signature is cut at the list's edge
constexpr int listedAtMost = 400;

bool isNameCharacter(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

QString shownLine(const NameEntry &entry)
{
    QString line = nameWithSignature(entry) + QStringLiteral("  — ") + kindCaption(entry.kind);
    if (!entry.origin.isEmpty())
        line += QStringLiteral(", ") + entry.origin;
    // The list's lines are separated by line breaks; a signature holds none.
    line.replace(u'\n', u' ');
    return line;
}

} // namespace

EditorAssist::EditorAssist(PhpEditor &editor, EngineNamesSource &names, QObject *parent)
    : QObject(parent), editor_(editor), names_(names)
{
    editor.installEventFilter(this);
    editor.SendScintilla(Sci::SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>('\n'));
    // Types ("?string") must not read as the list's image numbers.
    editor.SendScintilla(Sci::SCI_AUTOCSETTYPESEPARATOR, static_cast<unsigned long>('\x1e'));
    editor.SendScintilla(Sci::SCI_AUTOCSETIGNORECASE, 1UL);
    editor.SendScintilla(Sci::SCI_AUTOCSETORDER, 1UL); // the list sorts its lines itself
    editor.SendScintilla(Sci::SCI_AUTOCSETMAXHEIGHT, static_cast<unsigned long>(listRows));
    editor.SendScintilla(Sci::SCI_AUTOCSETMAXWIDTH, static_cast<unsigned long>(listColumns));
    editor.SendScintilla(Sci::SCI_AUTOCSETCHOOSESINGLE, 0UL);
    editor.SendScintilla(Sci::SCI_AUTOCSETCANCELATSTART, 0UL);

    connect(&editor, &QsciScintillaBase::SCN_CHARADDED, this, &EditorAssist::characterAdded);
    connect(&editor, qOverload<const char *, int>(&QsciScintillaBase::SCN_AUTOCSELECTION), this,
            &EditorAssist::listChosen);
    connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) {
        if (editor_.SendScintilla(Sci::SCI_CALLTIPACTIVE) && !showingHelp_)
            showCallSignature();
    });
    connect(&editor, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT)) {
            textNamesFresh_ = false;
            rescan_.start();
        }
    });
    connect(&editor, &PhpEditor::contextHelpAsked, this, &EditorAssist::showContextHelp);

    rescan_.setSingleShot(true);
    rescan_.setInterval(700);
    connect(&rescan_, &QTimer::timeout, this, &EditorAssist::rescanLater);
    connect(&scanning_, &QFutureWatcher<TextNames>::finished, this, [this] {
        textNames_ = scanning_.result();
        // Fresh unless the text changed again while it was read.
        textNamesFresh_ = !rescan_.isActive();
    });
}

bool EditorAssist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &editor_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
            showCompletions(true);
            return true;
        }
        if (editor_.SendScintilla(Sci::SCI_AUTOCACTIVE) && key->modifiers() == Qt::NoModifier) {
            // While the list is open, these keys are the list's, not the editor's.
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab: editor_.SendScintilla(Sci::SCI_AUTOCCOMPLETE); return true;
            case Qt::Key_Down: editor_.SendScintilla(Sci::SCI_LINEDOWN); return true;
            case Qt::Key_Up: editor_.SendScintilla(Sci::SCI_LINEUP); return true;
            case Qt::Key_PageDown: editor_.SendScintilla(Sci::SCI_PAGEDOWN); return true;
            case Qt::Key_PageUp: editor_.SendScintilla(Sci::SCI_PAGEUP); return true;
            default: break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

int EditorAssist::caretPosition() const
{
    return static_cast<int>(editor_.SendScintilla(Sci::SCI_GETCURRENTPOS));
}

EditorAssist::Window EditorAssist::windowBeforeCaret() const
{
    const int caret = caretPosition();
    const int caretLine = static_cast<int>(editor_.SendScintilla(Sci::SCI_LINEFROMPOSITION, caret));
    int line = std::max(0, caretLine - linesUp);
    int state = PhpState::Initial;
    for (int tries = 0; line > 0; --line, ++tries) {
        state = static_cast<int>(editor_.SendScintilla(Sci::SCI_GETLINESTATE, line));
        if (PhpState::labelOf(state) == 0 || tries >= moreLinesUp)
            break;
    }
    if (line == 0 || PhpState::labelOf(state) != 0)
        state = line == 0 ? PhpState::Initial : PhpState::make(PhpState::Code);
    Window window;
    window.start = static_cast<int>(editor_.SendScintilla(Sci::SCI_POSITIONFROMLINE, line));
    window.state = state;
    const auto *bytes = reinterpret_cast<const char *>(
        editor_.SendScintilla(Sci::SCI_GETRANGEPOINTER, window.start, caret - window.start));
    window.text = QByteArray(bytes, caret - window.start);
    return window;
}

const TextNames &EditorAssist::textNames()
{
    const auto length = static_cast<int>(editor_.SendScintilla(Sci::SCI_GETLENGTH));
    if (!textNamesFresh_ && length <= scanAtOnceBytes) {
        textNames_ = TextNames::of(editor_.textBytes());
        textNamesFresh_ = true;
    }
    return textNames_;
}

void EditorAssist::rescanLater()
{
    if (scanning_.isRunning()) {
        rescan_.start();
        return;
    }
    scanning_.setFuture(QtConcurrent::run([text = editor_.textBytes()] { return TextNames::of(text); }));
}

bool EditorAssist::showCompletions(bool asked)
{
    const Window window = windowBeforeCaret();
    const CompletionQuery query = completionQueryAt(window.text, static_cast<int>(window.text.size()), window.state);
    if (query.kind == CompletionQuery::Nothing)
        return false;
    if (!asked && query.kind == CompletionQuery::Names && query.prefix.size() < lettersBeforeList)
        return false;
    names_.refreshIfStale();
    const std::shared_ptr<const EngineNames> engine = names_.names();
    const QVector<NameEntry> entries = completionsFor(query, caretPosition(), engine.get(), textNames());
    if (entries.isEmpty())
        return false;

    // The list matches what is typed from its start: a variable's with its `$`.
    listStart_ = window.start + query.prefixStart - (query.kind == CompletionQuery::Variables ? 1 : 0);
    listInserts_.clear();
    listCut_ = entries.size() > listedAtMost;
    QStringList lines;
    lines.reserve(std::min(static_cast<int>(entries.size()), listedAtMost));
    // The list measures every line it is given: it holds the first names only, and is
    // made again as more of the name is typed.
    for (const NameEntry &entry : entries.first(std::min(static_cast<int>(entries.size()), listedAtMost))) {
        QString line = shownLine(entry);
        listInserts_.insert(line, entry.name);
        lines << line;
    }
    showingHelp_ = false;
    editor_.SendScintilla(Sci::SCI_AUTOCSHOW, static_cast<unsigned long>(caretPosition() - listStart_),
                          lines.join(u'\n').toUtf8().constData());
    return editor_.SendScintilla(Sci::SCI_AUTOCACTIVE) != 0;
}

void EditorAssist::listChosen(const char *item, int)
{
    // The list would write its whole line (the signature too): the name is written here.
    editor_.SendScintilla(Sci::SCI_AUTOCCANCEL);
    const QString insert = listInserts_.value(QString::fromUtf8(item));
    if (insert.isEmpty())
        return;
    editor_.SendScintilla(Sci::SCI_SETSEL, listStart_, caretPosition());
    editor_.SendScintilla(Sci::SCI_REPLACESEL, 0UL, insert.toUtf8().constData());
}

void EditorAssist::characterAdded(int character)
{
    if (character == '(' || character == ',' || character == ')') {
        // The list of names, still open for the name just typed, has done its part.
        if (editor_.SendScintilla(Sci::SCI_AUTOCACTIVE))
            editor_.SendScintilla(Sci::SCI_AUTOCCANCEL);
        showCallSignature();
        return;
    }
    if (editor_.SendScintilla(Sci::SCI_AUTOCACTIVE)) {
        // More of the name typed: a list that could not hold every name that fitted is made
        // again of those that still fit; a whole one follows the typing itself.
        if (listCut_ && isNameCharacter(character) && !showCompletions(true))
            editor_.SendScintilla(Sci::SCI_AUTOCCANCEL);
        return;
    }
    const int caret = caretPosition();
    const int before = caret >= 2 ? static_cast<int>(editor_.SendScintilla(Sci::SCI_GETCHARAT, caret - 2)) : 0;
    const bool opensList = isNameCharacter(character) || character == '$' || (character == ':' && before == ':') ||
                           (character == '>' && before == '-') || character == ' ';
    if (!opensList)
        return;
    if (character == ' ') {
        // Only "new " opens a list on a blank.
        const Window window = windowBeforeCaret();
        if (completionQueryAt(window.text, static_cast<int>(window.text.size()), window.state).kind !=
            CompletionQuery::NewClass)
            return;
    }
    showCompletions(false);
}

void EditorAssist::showCallSignature()
{
    const Window window = windowBeforeCaret();
    const std::optional<CallAt> call = callAt(window.text, static_cast<int>(window.text.size()), window.state);
    std::optional<NameEntry> entry;
    if (call) {
        names_.refreshIfStale();
        entry = calledEntry(*call, caretPosition(), names_.names().get(), textNames());
    }
    if (!entry) {
        if (editor_.SendScintilla(Sci::SCI_CALLTIPACTIVE))
            editor_.SendScintilla(Sci::SCI_CALLTIPCANCEL);
        shownSignature_.clear();
        return;
    }
    const QString shown = nameWithSignature(*entry);
    const QPair<int, int> span = parameterSpan(*entry, call->argument);
    if (!editor_.SendScintilla(Sci::SCI_CALLTIPACTIVE) || shown != shownSignature_) {
        showingHelp_ = false;
        shownSignature_ = shown;
        editor_.SendScintilla(Sci::SCI_CALLTIPSHOW, static_cast<unsigned long>(caretPosition()),
                              shown.toUtf8().constData());
    }
    // The tip marks bytes, the span counts characters.
    const auto byteOf = [&shown](int characters) { return static_cast<long>(shown.left(characters).toUtf8().size()); };
    editor_.SendScintilla(Sci::SCI_CALLTIPSETHLT, static_cast<unsigned long>(byteOf(span.first)), byteOf(span.second));
}

bool EditorAssist::showContextHelp()
{
    Window window = windowBeforeCaret();
    // The name under the caret may go on past it: the window runs to the line's end.
    const int caret = caretPosition();
    const int lineEnd = static_cast<int>(
        editor_.SendScintilla(Sci::SCI_GETLINEENDPOSITION, editor_.SendScintilla(Sci::SCI_LINEFROMPOSITION, caret)));
    const auto *rest = reinterpret_cast<const char *>(
        editor_.SendScintilla(Sci::SCI_GETRANGEPOINTER, caret, lineEnd - caret));
    const int offsetInWindow = static_cast<int>(window.text.size());
    window.text.append(rest, lineEnd - caret);
    names_.refreshIfStale();
    const QString help = contextHelpAt(window.text, offsetInWindow, window.state, caret, names_.names().get(),
                                       textNames());
    if (help.isEmpty())
        return false;
    showingHelp_ = true;
    shownSignature_.clear();
    editor_.SendScintilla(Sci::SCI_CALLTIPSHOW, static_cast<unsigned long>(caret), help.toUtf8().constData());
    return true;
}

} // namespace zelto
