#pragma once
// The editor `editor`: a PHP editor that keeps the text as raw bytes. Valid UTF-8
// shows as text; other bytes (CP1251, a zero byte, broken sequences) show as byte
// marks and are written back unchanged. The text is a list of lines, shown exactly:
// no empty line sits below the last one. Reading the whole text gives every line
// followed by CR LF.
//
// Scintilla reports edits only just before they happen (SC_MOD_BEFOREINSERT and
// SC_MOD_BEFOREDELETE), so QsciScintilla's textChanged() and linesChanged() are not
// emitted: QScintilla's accessibility support would otherwise count characters from
// the start of the text on every keystroke. For the same reason, while no assistive
// technology runs the editor offers a plain widget's accessible interface instead of
// QScintilla's, which counts them on every caret move.

#include "editor/KeyMap.h"
#include "editor/PhpHighlighter.h"
#include "marks/LineBreakpoint.h"
#include "marks/LineMark.h"

#include <Qsci/qsciscintilla.h>

#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QVector>
#include <array>
#include <string>

namespace zelto {

class PhpEditor : public QsciScintilla {
    Q_OBJECT
public:
    // Made with the design settings: font "Courier New" 13 pixels in the window-text
    // colour on the window colour; a 5-pixel gutter without line numbers (font
    // "Terminal" 11 pixels); no right edge; I-beam cursor; tab width 8; the key map of
    // defaultKeyStrokes(). The text is empty.
    explicit PhpEditor(QWidget *parent = nullptr);
    ~PhpEditor() override;

    // The four lines the main window's editor starts with.
    static QByteArray designText();

    // Draws the text with php's token classes (the highlighter takes the editor's
    // font). The editor does not own php; nullptr shows plain text.
    void setHighlighter(PhpHighlighter *highlighter);
    PhpHighlighter *highlighter() const { return highlighter_.data(); }

    // The context menu shown on a right click; the caret does not move. The editor
    // does not own it; nullptr shows none.
    void setPopupMenu(QMenu *menu) { popupMenu_ = menu; }
    QMenu *popupMenu() const { return popupMenu_; }

    // --- the text, as bytes

    // All lines joined, each followed by CR LF, the last one too; empty without lines.
    QByteArray textBytes() const;
    // The same bytes as a standard string, built straight from the document (for a run,
    // which takes its text as one).
    std::string textString() const;
    // Rebuilds the lines from text, split at CR LF, CR or LF (a final break adds no
    // empty line; zero bytes are kept). Empties undo and redo; caret and view go to the
    // start; bookmarks go; breakpoints stay on their line numbers where the new text
    // has those lines (a command that rewrites the text in place keeps them).
    void setTextBytes(const QByteArray &text);

    // The line list: count, line i without its break (0 <= i < lineCount()).
    int lineCount() const;
    QByteArray lineBytes(int i) const;
    // Writes line i outside the undo record. Because older undo steps would no longer
    // fit the text, the undo and redo histories are emptied. Throws Exception
    // for an index outside the list.
    void setLineBytes(int i, const QByteArray &line);
    // Replaces the whole text with lines (joined by CR LF, CR or LF) as one undo step;
    // the steps before it stay undoable. Caret line and column and the view stay; so do
    // the breakpoints' line numbers, where the new text has those lines.
    void replaceTextAsOneStep(const QByteArray &lines);

    // --- the operations the commands rely on

    // The selected text, lines joined by CR LF; empty without a selection.
    QByteArray selectedBytes() const;
    // Replaces the selection by text, or inserts text at the caret when nothing is
    // selected, as one undo step; the caret ends behind the text.
    void replaceSelectedBytes(const QByteArray &text);
    bool hasSelection() const;

    bool canUndo() const; // the undo history is not empty and the editor is writable
    void undoStep();
    bool canRedo() const;
    void redoStep();

    // With a selection: puts it on the clipboard as plain text and, byte for byte, in
    // the editor's own format (CutToClipboard then deletes it, one undo step).
    // Without a selection: nothing.
    void copyToClipboard();
    void cutToClipboard();
    // The clipboard holds plain text or the editor's own format.
    bool canPaste() const;
    // Inserts the clipboard text at the caret, replacing the selection; one undo step.
    void pasteFromClipboard();
    // Deletes the selection as one undo step; without a selection, nothing.
    void deleteSelectedText();
    // Selects the whole text; the caret goes to the end.
    void selectAllText();

    // --- files

    // Reads the file as bytes and makes it the text (as setTextBytes), remembering its
    // line-break style; the breakpoints go (they belonged to the other text's lines). Throws FileOpenError with the
    // system's reason ("Not a regular file" for a FIFO, a device, ...; never waits on one); the text and the line-break
    // style stay as they were.
    void loadFromFile(const QString &path);
    // Writes every line followed by lineBreak(), through writeFileSafely: a temporary
    // file in the same folder, so a failure leaves an existing file as it was; where the
    // folder takes no new file, the file in place once the new bytes are sure to fit.
    // Throws FileCreateError; the old file is then as it was.
    void saveToFile(const QString &path);
    // The style of the file last loaded when it used only LF or only CR; CR LF otherwise.
    QByteArray lineBreak() const { return lineBreak_; }

    // --- keys

    // Keys that belong to the main menu: they never reach the key map, so the menu's
    // shortcut runs instead. Replaces the keys released before.
    void releaseKeys(const QList<QKeySequence> &menuKeys);
    // Runs one command of the key map as its key would.
    void executeCommand(EditorCommand command);

    // --- marks of a run's diagnostics, in a margin of their own beside the bookmarks

    // Replaces all marks by these. A line outside the text gets none; several for one
    // line make one mark, an error mark when one of them is, their tool tips joined by
    // line breaks. The margin is there from a call with marks to the next call without.
    void setLineMarks(const QList<LineMark> &marks);
    void clearLineMarks() { setLineMarks({}); }
    // The marks now, by line. A mark moves with its line when lines come or go above
    // it; it goes when its line is edited (typed in, split, joined, replaced, undone),
    // and all go with the text (setTextBytes, loadFromFile).
    QList<LineMark> lineMarks() const;
    // The tool tip of the mark on line `line`; empty without one.
    QString lineMarkToolTip(int line) const;
    // The caret goes to the start of the next marked line below the caret's line (the
    // previous one above), round from the end to the start (the start to the end), and
    // is scrolled into view. False, and nothing moves, when there is no mark.
    bool goToNextLineMark();
    bool goToPreviousLineMark();
    // The caret to the start of line `line` (from 0; held to the text), scrolled into
    // view; the editor takes the focus.
    void goToLine(int line);

    // --- the definition of a name the text defines (PhpDefinitions.h)

    // The caret goes to the definition of the function, class or constant named at
    // `position` (a byte of the document; the caret's for goToDefinition), its name
    // selected and scrolled into view. False, and nothing moves, when no name is there
    // or the text defines none of it. A Ctrl+click on a name does this.
    bool goToDefinitionAt(int position);
    bool goToDefinition() { return goToDefinitionAt(caret()); }

    // --- marks of the engine's compile check of the text (PHP's parse or compile
    // error), in the marks' margin beside a run's, in a look of their own (a hollow sign,
    // and a wavy line under the line's text); F8 and Shift+F8 find them with a run's,
    // and the pointer on one shows its hint as on a run's mark.

    // Replaces the compile marks by these (merged per line as setLineMarks does); a
    // run's marks stay. A compile mark moves with its line and stays until the next
    // call: the next check's result replaces it, whatever is typed meanwhile.
    void setCompileMarks(const QList<LineMark> &marks);
    // The compile marks now, by line.
    QList<LineMark> compileMarks() const;

    // --- breakpoints, in a margin of their own beside the text (always shown)
    //
    // A click in any margin (the breakpoints', the marks', the bookmarks' gutter) sets or
    // clears the breakpoint of the line; a Shift+click or a right click there opens the
    // input box "Условие" for its condition (a breakpoint with a condition or a hit count
    // shows another mark, a disabled one a hollow disc, a log point a square; what it
    // holds besides its line is the mark's hint).
    // toggleBreakpointKey() on the caret's line sets or clears one too. A breakpoint
    // moves with its line when lines come or go above it or the line is typed in, split
    // or joined; it goes with its line when the whole line is deleted.

    // The breakpoints, one per line, by line (from 1, as the debugger counts), with all
    // they hold (enabled, hit count, log message) as they were set.
    QVector<LineBreakpoint> breakpoints() const;
    // Replaces all breakpoints by these: a line outside the text gets none; several for
    // one line make one, the last one's condition. Emits breakpointsChanged when the
    // list differs.
    void setBreakpoints(const QVector<LineBreakpoint> &breakpoints);
    void clearBreakpoints() { setBreakpoints({}); }
    // Sets a breakpoint without condition on line (from 1) when it has none, clears it
    // otherwise; a line outside the text: nothing. Emits breakpointsChanged.
    void toggleBreakpoint(int line);
    // The same on the caret's line.
    void toggleBreakpointAtCaret();
    // Gives line's breakpoint the condition (a PHP expression, trimmed; empty: always),
    // setting the breakpoint when the line has none. Outside the text: nothing.
    void setBreakpointCondition(int line, const QString &condition);
    // Opens the input box "Условие" with the condition of line's breakpoint; OK sets it
    // as setBreakpointCondition does, Cancel leaves everything as it was. False when
    // cancelled or outside the text.
    bool askBreakpointCondition(int line);
    // The key that toggles the breakpoint of the caret's line: F5. A key given to
    // releaseKeys is the menu's, as for the key map's keys.
    static QKeyCombination toggleBreakpointKey();

    // --- the line a debug run is paused at

    // Highlights line (from 1) with a background of its own and an arrow in the
    // breakpoint margin, and scrolls it into view; the caret stays. The previous paused
    // line loses its highlight. A line outside the text: as clearPausedLine.
    void showPausedLine(int line);
    void clearPausedLine();
    // The highlighted line (from 1; it moves with its line like a breakpoint); 0 without.
    int pausedLine() const;

    // --- the lists and tips shown over the text

    // Closes the list of names or the tip shown over the text, if one is open; true when
    // one was (the key that asked is then spent on it).
    bool closeHints();

signals:
    // The key map's context help key (Ctrl+F1) was pressed in the editor.
    void contextHelpAsked();

    // The breakpoints were set, cleared or given another condition (by the user or a
    // call: at once), or went with their deleted lines (once the edit is done); not sent
    // when edits only move them: read breakpoints() when needed.
    void breakpointsChanged();

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;

private:
    enum class SelectionMode { Normal, Column, lineBytes };

    int keyOf(const QKeyEvent *e) const;
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    long sendText(unsigned int message, unsigned long wParam, const char *text) const;
    const char *rangePointer(int position, int length) const;
    int caret() const;
    void applyDesign();
    void applyLightColours();
    void replaceAll(const QByteArray &documentText);
    void movement(unsigned int plain, unsigned int extend, unsigned int rectExtend = 0);
    void pageEdge(bool bottom, bool extend);
    void blockIndent(int delta);
    void insertLine();
    void setMarker(int n);
    void gotoMarker(int n);
    void setSelectionMode(SelectionMode mode);
    void matchBracket();
    void setUpLineMarks();
    void dropEditedLineMarks(int position, int modification, int length);
    int lineMarkAt(int line) const; // index in lineMarks_, -1 without one
    void showMarkMargin();
    bool definitionClicked(const QMouseEvent *e); // true: a Ctrl+click that went to a definition
    QString compileMarkToolTip(int line) const;
    int marginLineAt(const QPoint &point) const;
    void setUpBreakpoints();
    void dropDeletedBreakpoints(int position, int length);
    void placeBreakpoints(const QVector<LineBreakpoint> &breakpoints);
    int breakpointAt(int line) const; // index in breakpoints_ (line from 0), -1 without one
    void removeBreakpointsAt(int line);
    void addBreakpoint(int line, const LineBreakpoint &breakpoint);
    bool inBreakpointMargin(const QPoint &point) const;
    bool inMargins(const QPoint &point) const;
    bool breakpointMarginPressed(const QMouseEvent *e); // true: the press was the margin's
    QString breakpointToolTip(int line) const;

    struct HeldLineMark {
        int handle; // Scintilla's marker handle: the mark's line follows the text
        LineMarkKind kind;
        QString toolTip;
    };

    QPointer<PhpHighlighter> highlighter_;
    QPointer<QMenu> popupMenu_;
    QByteArray lineBreak_ = "\r\n";
    bool noLines_ = true;              // an empty document holds no line (not one empty line)
    QHash<int, EditorCommand> keyMap_; // by QKeyCombination::toCombined()
    QSet<int> releasedKeys_;
    SelectionMode selectionMode_ = SelectionMode::Normal;
    std::array<int, 10> markerColumns_{};
    QList<HeldLineMark> lineMarks_;
    QList<HeldLineMark> compileMarks_;

    struct HeldBreakpoint {
        int handle;                // Scintilla's marker handle, as for the marks
        LineBreakpoint breakpoint; // its line is the marker's
    };
    QList<HeldBreakpoint> breakpoints_; // in the order they were set
    int pausedHandle_ = -1;             // the paused line's background marker, -1 without
    int pausedArrowHandle_ = -1;
};

} // namespace zelto
