#pragma once
// What the editor offers while the user types PHP: a list of the names that fit at the
// caret (Ctrl+Space, and on its own after a few letters of a name, after `$`, `::`,
// `$this->` and `new `), the parameters of the call being typed with the current one
// marked, and the context help of the name under the caret (the editor's Ctrl+F1).
// The names come from the engine (EngineNamesSource) and from the text itself. The
// lists and tips are the editor's own (its autocompletion list and call tip): Esc closes
// them (PhpEditor::closeHints), and they never take the focus from the text.

#include "app/assist/TextNames.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace zelto {

class EngineNamesSource;
class PhpEditor;
struct NameEntry;

class EditorAssist : public QObject {
    Q_OBJECT
public:
    // Attaches to editor (both must outlive the assist or be its parents'); names is asked
    // for its names whenever a list is about to be shown.
    EditorAssist(PhpEditor &editor, EngineNamesSource &names, QObject *parent = nullptr);

    // Shows the list of the names that fit at the caret; a list with one entry only is
    // shown too (the user may not want it). `asked`: the user asked (Ctrl+Space), so a
    // list of every name is shown even with nothing typed. Returns whether a list is shown.
    bool showCompletions(bool asked);
    // Shows, or updates, the parameters of the call the caret is in; closes them outside
    // every known call.
    void showCallSignature();
    // Shows the context help of the name under the caret; false when it names nothing known.
    bool showContextHelp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Window {
        QByteArray text; // from a line start whose state carries no heredoc label
        int start = 0;   // its first byte's offset in the document
        int state = 0;   // the tokenizer's state there
    };
    Window windowBeforeCaret() const;
    int caretPosition() const;
    const TextNames &textNames();
    void characterAdded(int character);
    void listChosen(const char *item, int position);
    void rescanLater();

    PhpEditor &editor_;
    EngineNamesSource &names_;
    // The text's names, read again a moment after the text changes (a large text on a
    // worker thread), and read at once for a small text a list needs now.
    TextNames textNames_;
    bool textNamesFresh_ = false;
    QTimer rescan_;
    QFutureWatcher<TextNames> scanning_;
    // What each line of the list shown inserts, and where the typed part began.
    QHash<QString, QString> listInserts_;
    int listStart_ = 0;
    bool listCut_ = false; // the list holds only the first of the names that fit
    // The call tip shown: a call's signature (updated as the caret moves) or a help text
    // (left as it is until closed).
    QString shownSignature_;
    bool showingHelp_ = false;
};

} // namespace zelto
