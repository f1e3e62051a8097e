#pragma once
// The main window: the toolbar strip with its buttons and reference lists, the viewer
// above the editor, the status bar, the main menu, and the commands. It wires
// widgets to logic that lives elsewhere (runner, editor, settings, text commands).

#include "bridge/ScriptRunner.h"
#include "server/ScriptRequest.h"

#include <QAction>
#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <deque>
#include <functional>
#include <string>

class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QToolButton;

namespace zelto {

class EditorPrinter;
class GradientPanel;
class IniFile;
class MultiLineHint;
class OutputViewer;
class PhpEditor;
class PhpHighlighter;
class BackgroundRun;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the layout with its design values, then runs startUp; an error there is
    // shown by the default error handler and ends startUp at that step. The window
    // stays hidden. iniFileName: the settings file (empty: beside the program).
    // listsFolder: the folder of the three reference lists (empty: the working folder).
    explicit MainWindow(QWidget *parent = nullptr, const QString &iniFileName = QString(),
                        const QString &listsFolder = QString());
    ~MainWindow() override;

    // Replaces the viewer's document with the text, shown as the last run's Content-Type says
    // (read as HTML when it says nothing).
    void showOutput(const std::string &text);

    // The commands, one handler each (menu items click the buttons).
    void newCopy();         // starts another copy of the program
    void open();            // runs a chosen file, shows its output, then loads it
    void openFile(const QString &fileName); // what open does once the file is chosen
    void save();            // saves the editor's text under a chosen name
    void run();             // runs the editor's text
    void runWithTags();     // runs the editor's text with the PHP tags removed
    void nextDiagnostic();      // the caret to the next (previous) marked line of the last
    void previousDiagnostic();  // run's diagnostics, round at the end; the editor takes the focus
    void print();           // prints the editor's lines
    void undo();
    void redo();
    void copy();
    void cut();
    void paste();
    void deleteSelection();
    void numberLines();     // prefixes every line with its number, as one undo step
    void showAbout();
    void replaceAll();      // asks for a text and its replacement, ignoring case
    void selectAll();
    void exitNow();         // ends the program at once, without storing the settings
    void showColours();     // the highlight colours dialog
    void insertTemplate(QAction *item);               // a template of the editor's pop-up menu
    void insertListItem(QComboBox *list, int index);  // an entry of a reference list
    void openWebSite();
    void writeEmail();

    // The text of the status bar's one panel.
    QString statusText() const;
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
    void setColoursDialog(QDialog *dialog) { coloursDialog = dialog; }

    // The window's parts (tests and the dialogs reach them).
    GradientPanel *strip = nullptr;
    GradientPanel *workArea = nullptr;
    std::array<QToolButton *, 18> toolButtons{}; // index = button number; 0 and 13 unused
    QComboBox *functionsList = nullptr;
    QComboBox *constantsList = nullptr;
    QComboBox *variablesList = nullptr;
    QLabel *stripPicture = nullptr;
    QLabel *stripLabel = nullptr;
    QWidget *topSplitter = nullptr;
    OutputViewer *viewer = nullptr;
    QWidget *editorSplitter = nullptr; // the bar above the editor
    PhpEditor *editor = nullptr;
    QLabel *statusLabel = nullptr;
    QLabel *runCostLabel = nullptr; // the status bar's right part: the last run's time and memory
    BackgroundRun *backgroundRun = nullptr; // runs scripts off the GUI thread
    QMenu *templatesMenu = nullptr;
    QFileDialog *openDialog = nullptr;
    QFileDialog *saveDialog = nullptr;
    EditorPrinter *printer = nullptr;
    PhpHighlighter *highlighter = nullptr;
    ScriptRunner runner;
    IniFile *settingsFile = nullptr;
    MultiLineHint *hint = nullptr;
    QAction *webSiteAction = nullptr;
    QAction *emailAction = nullptr;
    QDialog *coloursDialog = nullptr;
    // A main menu item by its object name ("NewItem" ...).
    QAction *menuItem(const QString &objectName) const;

protected:
    // Stores the window bounds and the editor height; a refused write keeps the window open.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startUp();
    void buildStrip();
    void buildWorkArea();
    void buildMenu();
    void buildPopupMenu();
    void buildDialogs();
    void connectButton(int number, void (MainWindow::*handler)());
    QAction *addMenuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key,
                         int button);
    void fillList(QComboBox *list, const QString &fileName, bool sorted);
    void insertText(const QByteArray &text);
    void runSilently(const std::function<std::string()> &script);
    // Marks the lines of the runner's last run in the editor; scriptPath: the file a
    // file run ran (empty: a text run).
    void markRunDiagnostics(const QString &scriptPath = QString());
    // How the editor's text was run for the page shown: as code (Run, the start-up run),
    // as code once its PHP tags are removed (Run with tags), or as a file is (Open). A
    // request of the page for the editor's own script runs the text the same way.
    enum class PageMaker { Text, TextWithoutTags, File };
    // The request of the program's own run of the editor's script: the page's address
    // with the variables as its query, the server's address, the script's file and folder.
    RunRequest ownRunRequest();
    // Runs the runner's step as the program's own run of the editor's script (F9, Run
    // with tags, Open, the start-up run) while the viewer loads its page, which shows the
    // output as it is printed; off the GUI thread when inBackground. Returns the output.
    const std::string &runAsPage(const std::function<const std::string &()> &step, bool inBackground);
    // The document root and the editor's script in it, for the server, after Open or Save.
    void updateSite();
    // A request of a PHP script the viewer's server hands over: it waits its turn, then
    // runs as that request; its response goes back as the script prints it.
    void takeScriptRequest(const ScriptRequest &request);
    void serveWaitingRequests();
    void serveScriptRequest(const ScriptRequest &request);
    PageMaker pageMaker_ = PageMaker::Text;
    QString scriptFile_;   // the file the editor holds (opened or saved); empty: never saved
    QUrl runAddress_;      // the address of the page the program's last run made
    std::deque<ScriptRequest> waitingRequests_;
    bool servingRequests_ = false;
    // Runs the runner's step off the GUI thread (see BackgroundRun) and returns the
    // output it gave (the runner's own, valid until its next run; empty when the step did
    // not finish); then shows the run's time and memory.
    const std::string &runInBackground(const std::function<const std::string &()> &step);

    QString listsFolder_;
    QString lastSaveName_;
    QStringList runScriptNames_; // how PHP names the script of the last run
    QString newCopyProgram_;
};

} // namespace zelto
