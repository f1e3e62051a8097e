#pragma once
// The main window: the toolbar strip with its buttons and reference lists, the viewer
// above the editor, the status bar, the main menu, and the commands. It wires widgets
// to logic that lives elsewhere: runs to the run session, text to the text commands,
// the settings to the settings file.

#include "app/run/RunSession.h"
#include "app/window/ToolStrip.h"
#include "bridge/ScriptRunner.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>

class QAction;
class QComboBox;
class QDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;

namespace zelto {

class BackgroundRun;
class DebugArea;
struct DebugRunActions;
class EditorPrinter;
class HeldFile;
class IniFile;
class KeptText;
class MultiLineHint;
class OutputViewer;
class PageServer;
class PhpEditor;
class PhpHighlighter;
class ViewerRunPage;
class WorkArea;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the layout with its design values, then runs startUp; an error there is
    // shown by the default error handler and ends startUp at that step. The window
    // stays hidden. iniFileName: the settings file (empty: beside the program).
    // listsFolder: the folder of the three reference lists (empty: the working folder).
    // stateFolder: where the editor's text is kept (KeptText; empty: nowhere).
    explicit MainWindow(QWidget *parent = nullptr, const QString &iniFileName = QString(),
                        const QString &listsFolder = QString(), const QString &stateFolder = QString());
    ~MainWindow() override;

    // The commands, one handler each (menu items click the buttons).
    void newCopy();                         // starts another copy of the program
    void open();                            // runs a chosen file, shows its output, then loads it
    void openFile(const QString &fileName); // what open does once the file is chosen (dropped, or a recent one)
    void restoreText();                     // a kept text (of several, one chosen) back, one undo step
    void save();                            // saves the editor's text under a chosen name (the dialog
                                            // shows the folder of the file the editor holds)
    void run();                             // runs the editor's text
    void runWithTags();                     // runs the editor's text with the PHP tags removed
    void nextDiagnostic();                  // the caret to the next (previous) marked line of the last
    void previousDiagnostic();              // run's diagnostics, round at the end; the editor takes the focus
    void goToDefinition();                  // the caret to the definition of the name at it, in the text
    void print();                           // prints the editor's lines
    void undo();
    void redo();
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void numberLines(); // prefixes every line with its number, as one undo step
    void showAbout();
    void replaceAll(); // asks for a text and its replacement, ignoring case
    void selectAll();
    void exitNow();                     // ends the program at once (the text kept), without storing the settings
    void showColours();                 // the highlight colours dialog
    void insertTemplate(QAction *item); // a template of the editor's pop-up menu
    void insertListItem(QComboBox *list, int index); // an entry of a reference list
    void openWebSite();
    void writeEmail();

    // The text of the status bar's one panel, and of its right part (the last run's time
    // and memory).
    QString statusText() const;
    QString runCostShown() const;
    // The editor pane's height as given (what the settings file keeps); the viewer takes
    // the rest of the work area. While the window is too low for both, the viewer shrinks
    // to nothing first and the editor shows what is left; the window's height is never
    // held up by the editor's.
    int editorHeight() const;
    void setEditorHeight(int height);

    // The program New starts, with no arguments: this program's own executable unless
    // set otherwise (tests).
    void setNewCopyProgram(const QString &program) { newCopyProgram_ = program; }

    // The highlight colours dialog (created by the program after this window).
    void setColoursDialog(QDialog *dialog) { coloursDialog_ = dialog; }

    // The pieces the window shows, for the dialogs made after it and for tests.
    PhpEditor *editor() const { return editor_; }
    PhpHighlighter *highlighter() const { return highlighter_; }
    OutputViewer *viewer() const { return viewer_; }
    // The work area with the debug panel beside it, and the debug run it wires.
    DebugArea *debugArea() const { return debugArea_; }
    RunSession &runSession() const { return *session_; }
    KeptText &keptText() const { return *keptText_; }
    // The file the editor holds (opened or saved last), watched for changes on disk: one
    // another program makes is reloaded at once while the editor's text is as opened or
    // saved, else offered by the note over the editor (WorkArea::diskChangeBar).
    HeldFile &heldFile() const { return *heldFile_; }
    WorkArea &workArea() const { return *workArea_; }
    ScriptRunner &runner() const { return session_->runner(); }
    BackgroundRun *backgroundRun() const { return &session_->background(); }
    // The strip's button of a command by its number (1..17; 13 has none: null).
    QToolButton *toolButton(int number) const { return strip_->button(number); }
    // The strip's buttons by the commands they give.
    QToolButton *openButton() const { return toolButton(2); }
    QToolButton *saveButton() const { return toolButton(3); }
    QToolButton *runButton() const { return toolButton(4); }
    QToolButton *runWithTagsButton() const { return toolButton(5); }
    QToolButton *printButton() const { return toolButton(6); }
    QToolButton *undoButton() const { return toolButton(7); }
    QToolButton *numberLinesButton() const { return toolButton(14); }
    QToolButton *aboutButton() const { return toolButton(15); }
    QToolButton *replaceAllButton() const { return toolButton(16); }
    QComboBox *functionsList() const { return strip_->functionsList(); }
    QComboBox *constantsList() const { return strip_->constantsList(); }
    QComboBox *variablesList() const { return strip_->variablesList(); }
    QMenu *templatesMenu() const { return templatesMenu_; }
    QFileDialog *openDialog() const { return openDialog_; }
    // A main menu item by its object name ("NewItem" ...).
    QAction *menuItem(const QString &objectName) const;

protected:
    // Keeps the editor's text, stores the window bounds and the editor height; a refused
    // write keeps the window open.
    void closeEvent(QCloseEvent *event) override;

private:
    void connectRuns();
    void checkAsTyped(); // the engine's compile marks, a while after each change
    void buildStatusBar();
    void connectCommands();
    void routeKeys(const DebugRunActions &debugRunItems);
    // The names the editor offers as PHP is typed (EditorAssist).
    void offerNamesInEditor();
    void startUp();
    void markScriptLines();
    void keepDownloadFolder();
    // Every file's breakpoints read from the settings file, stored there at each
    // change, and listed by the menu's "Список точек останова…".
    void keepBreakpoints();
    // Every file's breakpoints (the editor's where its edits moved them) into the
    // settings file; a refusal is said in the status bar.
    void storeBreakpoints();
    void holdFile(const QString &path);
    void answerDiskChange(int change);
    void reloadHeldFile();

    IniFile *settingsFile_ = nullptr;
    // The program's server: the viewer browses it, the run session answers its scripts.
    std::unique_ptr<PageServer> server_;
    MultiLineHint *hint_ = nullptr;
    ToolStrip *strip_ = nullptr;
    WorkArea *workArea_ = nullptr;
    DebugArea *debugArea_ = nullptr;
    OutputViewer *viewer_ = nullptr;
    PhpEditor *editor_ = nullptr;
    PhpHighlighter *highlighter_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QLabel *runCostLabel_ = nullptr;
    QMenu *templatesMenu_ = nullptr;
    QFileDialog *openDialog_ = nullptr;
    QFileDialog *saveDialog_ = nullptr;
    EditorPrinter *printer_ = nullptr;
    QAction *webSiteAction_ = nullptr;
    QAction *emailAction_ = nullptr;
    QDialog *coloursDialog_ = nullptr;
    std::unique_ptr<ViewerRunPage> runPage_;
    RunSession *session_ = nullptr;
    KeptText *keptText_ = nullptr;
    HeldFile *heldFile_ = nullptr;

    QString listsFolder_;
    QString lastSaveName_;
    QString newCopyProgram_;
};

} // namespace zelto
