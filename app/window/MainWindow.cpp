#include "app/window/MainWindow.h"
#include "app/assist/EditorAssist.h"
#include "app/assist/EngineNamesSource.h"

#include "app/debug/BreakpointListDialog.h"
#include "app/debugrun/DebugRunController.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/KeptText.h"
#include "app/editing/KeptTextChoice.h"
#include "app/run/RunSession.h"
#include "app/run/RunningWindow.h"
#include "app/run/TextCheck.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/AboutWindow.h"
#include "app/window/DebugArea.h"
#include "app/window/DiskChangeBar.h"
#include "app/window/FileDialogs.h"
#include "app/window/FileDrops.h"
#include "app/window/HeldFile.h"
#include "app/window/InputBoxes.h"
#include "app/window/KeyRouting.h"
#include "app/window/MainMenu.h"
#include "app/window/RecentFilesMenu.h"
#include "app/window/TemplatesMenu.h"
#include "app/window/ToolStrip.h"
#include "app/window/ToolbarIcons.h"
#include "app/window/ViewerRunPage.h"
#include "app/window/WindowDesign.h"
#include "app/window/WorkArea.h"
#include "editor/EditorPrinter.h"
#include "editor/FileWriting.h"
#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "server/PageServer.h"
#include "settings/IniFile.h"
#include "settings/OuterBounds.h"
#include "settings/RecentFiles.h"
#include "settings/StoredBreakpoints.h"
#include "settings/StoredSettings.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelto {

namespace {
// How long after the start the engine is asked for the names the editor offers.
constexpr int askEngineNamesAfterMs = 2000;
} // namespace

MainWindow::MainWindow(QWidget *parent, const QString &iniFileName, const QString &listsFolder,
                       const QString &stateFolder)
    : QMainWindow(parent), listsFolder_(listsFolder)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Zelto PHP 2.0"));
    // The windows it owns (the running window, the dialogs) take it from here.
    setWindowIcon(programIcon());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    settingsFile_ = new IniFile(this, iniFileName);
    hint_ = makeWindowHint(this);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = new ToolStrip(central);
    // The port of the program's server: the settings file may fix it; by default any free one.
    const int port = settingsFile_->readInt(QStringLiteral("SERVER"), QStringLiteral("Port"));
    server_ = std::make_unique<PageServer>(port > 0 && port < 65536 ? static_cast<quint16>(port) : 0);
    workArea_ = new WorkArea(central, *server_);
    column->addWidget(strip_);
    column->addWidget(debugArea_ = new DebugArea(central, workArea_), 1);
    setCentralWidget(central);
    viewer_ = workArea_->viewer();
    keepDownloadFolder();
    editor_ = workArea_->editor();
    highlighter_ = workArea_->highlighter();
    connectRuns();
    buildStatusBar();

    webSiteAction_ = new QAction(QStringLiteral("WebSiteAction"), this);
    emailAction_ = new QAction(QStringLiteral("EmailAction"), this);
    templatesMenu_ = makeTemplatesMenu(this);
    editor_->setPopupMenu(templatesMenu_);
    openDialog_ = makeFileDialog(this, QFileDialog::AcceptOpen, openFilters());
    openDialog_->setObjectName(QStringLiteral("OpenDialog"));
    saveDialog_ = makeFileDialog(this, QFileDialog::AcceptSave, saveFilters());
    saveDialog_->setObjectName(QStringLiteral("SaveDialog"));
    printer_ = new EditorPrinter(this);
    printer_->setHighlighter(highlighter_);
    const DebugRunActions debugRunItems = buildMainMenu(menuBar(), *strip_);
    // The files that are gone are not offered (read anew each time "Файл" opens).
    QMenu *recentFiles = addRecentFilesMenu(menuBar(),
                                            [this] { return existingRecentFiles(readRecentFiles(*settingsFile_)); });
    connect(recentFiles, &QMenu::triggered, this,
            [this](QAction *item) { guarded([&] { openFile(item->data().toString()); }); });
    connectCommands();
    debugArea_->connectRuns(*session_, *editor_, *viewer_, debugRunItems);
    routeKeys(debugRunItems);
    keepBreakpoints();

    setOuterBounds(*this, QRect(186, 149, 696, 480));

    // An error in a step of startUp ends it there and is shown before the window is.
    guarded([this] { startUp(); });
    // From here on what the editor holds is kept (see KeptText): a failure is said in the
    // status bar, never in a box.
    keptText_ = new KeptText(*editor_, stateFolder, this);
    connect(keptText_, &KeptText::keepFailed, this,
            [this](const QString &why) { statusBar()->showMessage(why, 10000); });
    heldFile_ = new HeldFile(*editor_, this);
    connect(heldFile_, &HeldFile::changedOnDisk, this,
            [this](HeldFile::Change change) { answerDiskChange(static_cast<int>(change)); });
    DiskChangeBar *bar = workArea_->diskChangeBar();
    connect(bar, &DiskChangeBar::reloadChosen, this, [this] { guarded([this] { reloadHeldFile(); }); });
    new FileDrops(this, [this](const QString &file) { guarded([&] { openFile(file); }); });
    offerNamesInEditor();
    checkAsTyped();
}

void MainWindow::checkAsTyped()
{
    // Under the name a run of it gets: the file the editor holds, once opened or saved.
    auto *check = new TextCheck([this] { return editor_->textString(); }, this,
                                [this] { return QFile::encodeName(session_->scriptFile()).toStdString(); });
    // The editor tells its edits just before they happen (PhpEditor.h): the check reads
    // the text a while later.
    connect(editor_, &QsciScintillaBase::SCN_MODIFIED, check, [check](int, int type) {
        if (type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE))
            check->textChanged();
    });
    connect(check, &TextCheck::checked, editor_, &PhpEditor::setCompileMarks);
    check->checkNow();
}

MainWindow::~MainWindow()
{
    // The viewer asks the server for passes to the end: it goes before the server does.
    delete viewer_;
}

void MainWindow::connectRuns()
{
    runPage_ = std::make_unique<ViewerRunPage>(viewer_);
    session_ = new RunSession(
        this, *server_, *runPage_, [this] { return editor_->textString(); }, this);
    connect(session_, &RunSession::scriptRan, this, &MainWindow::markScriptLines);
    // A page whose renderer ended (a page too large for it) gives way to its text.
    connect(viewer_, &OutputViewer::rendererEnded, this,
            [this] { viewer_->showRendererEnded(QByteArray::fromStdString(runner().lastOutput())); });
    // A click on an error message the last run of the script reported takes the caret
    // to its line.
    connect(viewer_, &OutputViewer::errorLineClicked, this, [this](const QString &file, int line) {
        if (session_->isReportedPlace(file, line))
            editor_->goToLine(line - 1);
    });
}

void MainWindow::buildStatusBar()
{
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusLabel"));
    statusBar()->addWidget(statusLabel_, 1);
    runCostLabel_ = new QLabel(this);
    runCostLabel_->setObjectName(QStringLiteral("RunCostLabel"));
    statusBar()->addPermanentWidget(runCostLabel_);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setFixedHeight(19);
    connect(session_, &RunSession::costChanged, runCostLabel_, &QLabel::setText);
}

void MainWindow::connectCommands()
{
    // Every command runs guarded: an error it raises is shown by the default error handler.
    const auto on = [this](auto *sender, auto signal, void (MainWindow::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    struct ButtonCommand {
        int number;
        void (MainWindow::*handler)();
    };
    const ButtonCommand buttons[] = {
        {1, &MainWindow::newCopy},      {2, &MainWindow::open},        {3, &MainWindow::save},
        {4, &MainWindow::run},          {5, &MainWindow::runWithTags}, {6, &MainWindow::print},
        {7, &MainWindow::undo},         {8, &MainWindow::redo},        {9, &MainWindow::copy},
        {10, &MainWindow::cut},         {11, &MainWindow::paste},      {12, &MainWindow::deleteSelection},
        {14, &MainWindow::numberLines}, {15, &MainWindow::showAbout},  {16, &MainWindow::replaceAll},
        {17, &MainWindow::selectAll},
    };
    for (const ButtonCommand &b : buttons)
        on(toolButton(b.number), &QToolButton::clicked, b.handler);
    on(menuItem(QStringLiteral("ExitItem")), &QAction::triggered, &MainWindow::exitNow);
    on(menuItem(QStringLiteral("RestoreTextItem")), &QAction::triggered, &MainWindow::restoreText);
    on(menuItem(QStringLiteral("NextDiagnosticItem")), &QAction::triggered, &MainWindow::nextDiagnostic);
    on(menuItem(QStringLiteral("PreviousDiagnosticItem")), &QAction::triggered, &MainWindow::previousDiagnostic);
    on(menuItem(QStringLiteral("GoToDefinitionItem")), &QAction::triggered, &MainWindow::goToDefinition);
    on(menuItem(QStringLiteral("ColoursItem")), &QAction::triggered, &MainWindow::showColours);
    on(webSiteAction_, &QAction::triggered, &MainWindow::openWebSite);
    on(emailAction_, &QAction::triggered, &MainWindow::writeEmail);
    connect(templatesMenu_, &QMenu::triggered, this, [this](QAction *item) { guarded([&] { insertTemplate(item); }); });
    connect(strip_, &ToolStrip::listItemChosen, this,
            [this](QComboBox *list, int index) { guarded([&] { insertListItem(list, index); }); });
}

void MainWindow::offerNamesInEditor()
{
    // The engine's names are asked of its command-line runner beside the program, with the
    // host the window's engine uses; a moment after the start, so that the start waits for
    // nothing, and again whenever a list finds the engine's settings changed.
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString host = qEnvironmentVariableIsEmpty("ZELTOPHP_HOST") ? programFolder + QStringLiteral("/zeltophp-host")
                                                                      : qEnvironmentVariable("ZELTOPHP_HOST");
    auto *engineNames = new EngineNamesSource(programFolder + QStringLiteral("/zeltophp-run"), host,
                                              QProcessEnvironment::systemEnvironment(), this);
    new EditorAssist(*editor_, *engineNames, this);
    QTimer::singleShot(askEngineNamesAfterMs, engineNames, &EngineNamesSource::refreshIfStale);
}

void MainWindow::routeKeys(const DebugRunActions &debugRunItems)
{
    routeMenuKeys(menuBar(), *editor_, viewer_, {functionsList(), constantsList(), variablesList()},
                  menuItem(QStringLiteral("ExitItem")), this);
    // The user's own runs are not lost to a page's request under way: they stop it and go next.
    QList<QAction *> runCommands;
    for (const char *name : {"RunItem", "RunWithTagsItem", "OpenItem"})
        runCommands << menuItem(QString::fromLatin1(name));
    runCommands << debugRunItems.debug << debugRunItems.runToCaret;
    backgroundRun()->setRunCommands(runCommands);
}

void MainWindow::startUp()
{
    viewer_->navigate(QUrl(QStringLiteral("about:blank")));
    session_->runAtStartUp();
    const auto listFile = [this](const char *name) {
        const QString file = QString::fromLatin1(name);
        return listsFolder_.isEmpty() ? file : QDir(listsFolder_).filePath(file);
    };
    ToolStrip::fillList(functionsList(), listFile("functions.lst"), true);
    ToolStrip::fillList(constantsList(), listFile("consts.lst"), false);
    ToolStrip::fillList(variablesList(), listFile("vars.lst"), false);
    readStartupSettings(*settingsFile_, HighlightAttributeSet::of(*highlighter_), *this,
                        [this](int h) { setEditorHeight(h); });
}

void MainWindow::markScriptLines()
{
    editor_->setLineMarks(session_->scriptMarks());
}

void MainWindow::nextDiagnostic()
{
    if (editor_->goToNextLineMark())
        editor_->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::previousDiagnostic()
{
    if (editor_->goToPreviousLineMark())
        editor_->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::goToDefinition()
{
    if (editor_->goToDefinition())
        editor_->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::run()
{
    session_->runEditorText(RunSession::PageMaker::Text);
}

void MainWindow::runWithTags()
{
    session_->runEditorText(RunSession::PageMaker::TextWithoutTags);
}

void MainWindow::open()
{
    if (runFileDialog(openDialog_))
        openFile(fileToOpen(openDialog_->selectedFiles().first()));
}

void MainWindow::openFile(const QString &fileName)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    refuseNonRegularFile(path); // before the run: a FIFO or a device would hang both it and the load
    openDialog_->selectFile(path);
    keptText_->keepNow(); // the text the file replaces
    session_->runFile(path);
    // The marks belong to the file that ran, which the editor holds only once loaded.
    editor_->clearLineMarks();
    // The breakpoints of the text it replaces stay that file's; the file's own come back.
    debugArea_->controller()->openInEditor(path, [&] { editor_->loadFromFile(path); });
    keptText_->markSavedOrOpened();
    holdFile(path);
    markScriptLines();
    statusLabel_->setText(path);
}

void MainWindow::keepDownloadFolder()
{
    // The folder a download was last saved in is the next question's start, from one
    // session to the next.
    const QString section = QStringLiteral("DOWNLOADS");
    const QString key = QStringLiteral("Folder");
    viewer_->setDownloadFolder(settingsFile_->readText(section, key));
    connect(viewer_, &OutputViewer::downloadEnded, this, [this, section, key](const QString &path, bool saved) {
        if (!saved)
            return;
        // A convenience, as the recent files are: a settings file that refuses it is said
        // in the status bar, the download itself is saved.
        try {
            settingsFile_->writeTexts(section, {{key, QFileInfo(path).absolutePath()}});
        } catch (const IniFileError &error) {
            statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
        }
    });
}

void MainWindow::keepBreakpoints()
{
    DebugRunController *debugRun = debugArea_->controller();
    FileBreakpoints stored = readBreakpoints(*settingsFile_);
    stored.remove(QString());
    debugRun->setBreakpoints(stored);
    // Each change is stored at once: the breakpoints outlive the program however it ends.
    connect(debugRun, &DebugRunController::breakpointsChanged, this, &MainWindow::storeBreakpoints);
    // The list is edited between runs: a dialog would take no input during a pause.
    QAction *listItem = menuItem(QStringLiteral("BreakpointListItem"));
    connect(debugRun, &DebugRunController::debugRunStarted, listItem, [listItem] { listItem->setEnabled(false); });
    connect(debugRun, &DebugRunController::debugRunEnded, listItem, [listItem] { listItem->setEnabled(true); });
    connect(listItem, &QAction::triggered, this, [this, debugRun] {
        guarded([&] {
            BreakpointListDialog list(debugRun->breakpoints(), this);
            if (list.exec() == QDialog::Accepted)
                debugRun->setBreakpoints(list.breakpoints());
        });
    });
}

void MainWindow::storeBreakpoints()
{
    // The files' breakpoints outlive the program; those of the editor's text saved in no
    // file do not: the next start's text is another one.
    FileBreakpoints files = debugArea_->controller()->breakpoints();
    files.remove(QString());
    FileBreakpoints stored = readBreakpoints(*settingsFile_);
    stored.remove(QString());
    if (files == stored)
        return; // the file stays as it is
    // The settings file is a convenience here: one that refuses them is said, not shown in a box.
    try {
        writeBreakpoints(*settingsFile_, files);
    } catch (const IniFileError &error) {
        statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
    }
}

void MainWindow::holdFile(const QString &path)
{
    heldFile_->hold(path);
    workArea_->diskChangeBar()->hide(); // what it said was of the text replaced
    // The list is a convenience: a settings file that refuses it is said, not shown in a box.
    try {
        noteRecentFile(*settingsFile_, path);
    } catch (const IniFileError &error) {
        statusBar()->showMessage(QString::fromUtf8(error.what()), 10000);
    }
}

void MainWindow::answerDiskChange(int change)
{
    DiskChangeBar *bar = workArea_->diskChangeBar();
    switch (static_cast<HeldFile::Change>(change)) {
    case HeldFile::Change::Reloaded:
        keptText_->markSavedOrOpened();
        bar->hide();
        statusBar()->showMessage(QStringLiteral("Файл перезагружен: он изменён на диске другой программой."), 10000);
        break;
    case HeldFile::Change::ChangedUnderEdits: bar->offerReload(); break;
    case HeldFile::Change::Removed: bar->sayRemoved(); break;
    }
}

void MainWindow::reloadHeldFile()
{
    // The edits the file's text replaces stay to be restored, besides the undo step.
    keptText_->keepNow();
    heldFile_->reload();
    keptText_->markSavedOrOpened();
}

void MainWindow::save()
{
    // The dialog opens where the user works: in the folder of the file the editor holds.
    const QString held = heldFile_->file();
    if (runFileDialog(saveDialog_, held.isEmpty() ? QString() : QFileInfo(held).absolutePath())) {
        lastSaveName_ = QFileInfo(saveDialog_->selectedFiles().first()).absoluteFilePath();
        editor_->saveToFile(lastSaveName_);
        keptText_->markSavedOrOpened();
        session_->setScriptFile(lastSaveName_);
        debugArea_->controller()->editorSavedAs(lastSaveName_);
        holdFile(lastSaveName_);
    }
    statusLabel_->setText(lastSaveName_);
}

void MainWindow::print()
{
    printEditorLines(*editor_, *printer_);
}

void MainWindow::newCopy()
{
    // No shell and no arguments; the new copy inherits the working folder. Whether it
    // started is not looked at.
    QProcess::startDetached(newCopyProgram_.isEmpty() ? QCoreApplication::applicationFilePath() : newCopyProgram_, {});
}

void MainWindow::exitNow()
{
    // Esc pressed twice to stop a run: the second, come after the running window
    // closed, is not the menu's Exit.
    if (backgroundRun()->justStopped())
        return;
    // Ends the message loop without closing the windows, so closeEvent (which stores
    // the settings) does not run.
    keptText_->keepAtExit();
    QCoreApplication::exit(0);
}

void MainWindow::undo()
{
    if (editor_->canUndo())
        editor_->undoStep();
}

void MainWindow::redo()
{
    if (editor_->canRedo())
        editor_->redoStep();
}

void MainWindow::copy()
{
    editor_->copyToClipboard();
}
void MainWindow::cut()
{
    editor_->cutToClipboard();
}
void MainWindow::deleteSelection()
{
    editor_->deleteSelectedText();
}
void MainWindow::selectAll()
{
    editor_->selectAllText();
}
void MainWindow::openWebSite()
{
    openMakerWebSite();
}
void MainWindow::writeEmail()
{
    writeDeveloperEmail();
}

QString MainWindow::statusText() const
{
    return statusLabel_->text();
}
QString MainWindow::runCostShown() const
{
    return runCostLabel_->text();
}

int MainWindow::editorHeight() const
{
    return workArea_->editorHeight();
}
void MainWindow::setEditorHeight(int height)
{
    workArea_->setEditorHeight(height);
}

void MainWindow::restoreText()
{
    // Of several kept texts (other copies', earlier ones) the user chooses.
    const QList<KeptText::Offer> offers = keptText_->offers();
    const int chosen = offers.size() > 1 ? chooseKeptText(this, offers) : static_cast<int>(offers.size()) - 1;
    if (chosen >= 0)
        keptText_->restore(offers[chosen]);
}

void MainWindow::paste()
{
    if (editor_->canPaste())
        editor_->pasteFromClipboard();
}

void MainWindow::replaceAll()
{
    const QByteArray search = askText(this, QStringLiteral("Замена"), QStringLiteral("Заменить:"));
    const QByteArray replacement = askText(this, QStringLiteral("Замена"), QStringLiteral("На:"));
    replaceAllInEditor(*editor_, search, replacement);
}

void MainWindow::numberLines()
{
    numberEditorLines(*editor_);
}

void MainWindow::showAbout()
{
    showAboutWindow(this, webSiteAction_, emailAction_);
}

void MainWindow::showColours()
{
    if (coloursDialog_)
        coloursDialog_->exec();
}

void MainWindow::insertTemplate(QAction *item)
{
    editor_->replaceSelectedBytes(templateCode(item));
}

void MainWindow::insertListItem(QComboBox *list, int index)
{
    if (index < 0)
        return;
    list->setEditText(list->itemText(index));
    editor_->replaceSelectedBytes(list->itemData(index).toByteArray());
}

QAction *MainWindow::menuItem(const QString &objectName) const
{
    return menuBar()->findChild<QAction *>(objectName);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    keptText_->keepAtExit();
    storeBreakpoints(); // on the lines edits have moved them to
    event->setAccepted(tryWriteCloseSettings(*settingsFile_, *this, editorHeight()));
}

} // namespace zelto
