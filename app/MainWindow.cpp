/*
 * Builds the main window and turns its button, menu, list and pop-up events into commands on the
 * editor, the script runner and the viewer. Most menu items click a toolbar button, and a button's
 * click calls its command inside guarded, so both ways share one path. A run passes through
 * runAsPage, after which markRunDiagnostics puts the runner's diagnostics into the editor and
 * records the script names that make error links clickable. pageMaker_ and scriptFile_ carry the
 * way of running and the file from the commands to the viewer's own script requests, so they are
 * set before a run starts. The constructor creates the parts in order of need and calls startUp
 * last.
 */
#include "app/MainWindow.h"

#include "app/AboutWindow.h"
#include "app/KeyRouting.h"
#include "app/DiagnosticMarks.h"
#include "app/OutputViewer.h"
#include "app/RunningWindow.h"
#include "app/TextCommands.h"
#include "app/ToolbarIcons.h"
#include "app/WorkAreaLayout.h"
#include "app/EditorSplitter.h"
#include "app/FileDialogs.h"
#include "app/InputBoxes.h"
#include "app/WindowDesign.h"
#include "components/GradientPanel.h"
#include "components/MultiLineHint.h"
#include "editor/PhpEditor.h"
#include "editor/EditorPrinter.h"
#include "editor/FileWriting.h"
#include "editor/PhpHighlighter.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileReading.h"
#include "platform/TextLines.h"
#include "bridge/BridgeLibrary.h"
#include "settings/IniFile.h"
#include "settings/OuterBounds.h"
#include "settings/StoredSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>


namespace zelto {

namespace {
// Keeps the wait cursor up while a run holds the window.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Qt keeps override cursors on a stack, so this takes off the one the constructor put on. As a
    // destructor it also runs when the run throws, so the wait cursor can't stay behind.
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

MainWindow::MainWindow(QWidget *parent, const QString &iniFileName, const QString &listsFolder)
    : QMainWindow(parent), listsFolder_(listsFolder)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Zelto PHP 2.0"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    // With this attribute tooltips appear even while the window is inactive.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // Created before the parts because buildWorkArea already reads the server's port from it.
    settingsFile = new IniFile(this, iniFileName);
    hint = new MultiLineHint(this);
    hint->setSeparator('*');
    hint->setColor(clWhite);
    QFont hintFont(QStringLiteral("Century Gothic"));
    hintFont.setPixelSize(11);
    hint->font() = hintFont;
    hint->setFontColor(clBlue);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip = new GradientPanel(central);
    workArea = new GradientPanel(central);
    column->addWidget(strip);
    // The strip has a fixed height, so the stretch of 1 gives the work area all the height that is
    // left.
    column->addWidget(workArea, 1);
    setCentralWidget(central);

    // The order of the build steps counts. buildMenu looks up the buttons made by buildStrip and
    // hands its keys to the editor made by buildWorkArea; buildPopupMenu needs that editor too,
    // and buildDialogs needs the highlighter.
    buildStrip();
    buildWorkArea();

    statusLabel = new QLabel(this);
    statusBar()->addWidget(statusLabel, 1);
    runCostLabel = new QLabel(this);
    statusBar()->addPermanentWidget(runCostLabel);
    backgroundRun = new BackgroundRun(this);
    statusBar()->setSizeGripEnabled(true);
    statusBar()->setFixedHeight(19);

    // These two actions sit in no menu of this window; showAbout hands them to the about window,
    // which is why they are members.
    webSiteAction = new QAction(QStringLiteral("WebSiteAction"), this);
    emailAction = new QAction(QStringLiteral("EmailAction"), this);
    connect(webSiteAction, &QAction::triggered, this, [this] { guarded([this] { openWebSite(); }); });
    connect(emailAction, &QAction::triggered, this, [this] { guarded([this] { writeEmail(); }); });

    buildPopupMenu();
    buildDialogs();
    buildMenu();

    // These are the design bounds. startUp passes the window to readStartupSettings afterwards, so
    // whatever is set there wins over them.
    setOuterBounds(*this, QRect(186, 149, 696, 480));

    // An error in a step of startUp ends it there and is shown before the window is.
    guarded([this] { startUp(); });
}

// Qt deletes the child widgets in the base class destructor, after members such as runner and
// waitingRequests_ are gone. A child must therefore not call back into those members while it is
// being destroyed.
MainWindow::~MainWindow() = default;

// Places everything on the strip by fixed coordinates, without a layout. That is why eventFilter
// has to resize the picture and the label by hand.
void MainWindow::buildStrip()
{
    strip->setObjectName(QStringLiteral("Strip"));
    strip->setFixedHeight(73);
    strip->setColorBegin(clBlue);
    strip->setColorEnd(clBlack);
    strip->setGradientDirection(VerticalGradient);
    strip->setUseGradient(true);
    strip->setToolTip(QStringLiteral("Все функции PHP"));

    for (const ButtonDesign &design : Buttons) {
        auto *button = new QToolButton(strip);
        button->setObjectName(QString::fromLatin1(design.name));
        button->setAutoRaise(true);
        button->setGeometry(design.left, 8, 23, 22);
        button->setIconSize(QSize(16, 16));
        button->setIcon(toolbarIcon(design.number));
        button->setToolTip(QString::fromUtf8(design.hint));
        // A click leaves the keyboard focus where it was, so the user can go on typing in the
        // editor after using a button.
        button->setFocusPolicy(Qt::NoFocus);
        // The number from the table is the index under which connectButton and addMenuItem find
        // the button later. It must lie within 0 to 17, since operator[] does not check the range.
        toolButtons[static_cast<std::size_t>(design.number)] = button;
    }
    // A number wired here needs an entry in Buttons, otherwise its slot in toolButtons is still
    // null. 13 is left out on purpose of the numbering: it has no button.
    connectButton(1, &MainWindow::newCopy);
    connectButton(2, &MainWindow::open);
    connectButton(3, &MainWindow::save);
    connectButton(4, &MainWindow::run);
    connectButton(5, &MainWindow::runWithTags);
    connectButton(6, &MainWindow::print);
    connectButton(7, &MainWindow::undo);
    connectButton(8, &MainWindow::redo);
    connectButton(9, &MainWindow::copy);
    connectButton(10, &MainWindow::cut);
    connectButton(11, &MainWindow::paste);
    connectButton(12, &MainWindow::deleteSelection);
    connectButton(14, &MainWindow::numberLines);
    connectButton(15, &MainWindow::showAbout);
    connectButton(16, &MainWindow::replaceAll);
    connectButton(17, &MainWindow::selectAll);

    struct ListDesign {
        // Points to the window's member, so that the loop below can store each new list in it.
        QComboBox **list;
        const char *name;
        int left, width;
        const char *hint;
        int rows;
    };
    const ListDesign lists[] = {
        {&functionsList, "FunctionsList", 8, 145, "Функции PHP", 25},
        {&constantsList, "ConstantsList", 160, 113, "Константы PHP", 8},
        {&variablesList, "VariablesList", 280, 113, "Переменные PHP", 8},
    };
    for (const ListDesign &design : lists) {
        auto *list = new QComboBox(strip);
        list->setObjectName(QString::fromLatin1(design.name));
        list->setEditable(true);
        // Text typed by the user must not become an entry: it would carry no item data, and
        // insertListItem inserts the data, not the caption.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setGeometry(design.left, 40, design.width, 21);
        list->setToolTip(QString::fromUtf8(design.hint));
        list->setMaxVisibleItems(design.rows);
        // activated comes only from a choice by the user, and also when the same entry is chosen
        // again. The setCurrentIndex calls here and in fillList therefore insert nothing into the
        // editor.
        connect(list, &QComboBox::activated, this,
                [this, list](int index) { guarded([&] { insertListItem(list, index); }); });
        *design.list = list;
    }
    // A single entry that stands in the list until fillList replaces it during startUp.
    functionsList->addItem(QStringLiteral("Функции PHP"), QByteArray("Функции PHP"));
    functionsList->setEditText(QString());
    // Qt selects the first item added to an empty list; -1 takes that selection back, so the list
    // starts with nothing chosen.
    functionsList->setCurrentIndex(-1);
    setTabOrder(functionsList, constantsList);
    setTabOrder(constantsList, variablesList);

    stripPicture = new QLabel(strip);
    stripPicture->setObjectName(QStringLiteral("StripPicture"));
    stripPicture->setGeometry(400, 8, 281, 57);
    stripPicture->setScaledContents(true);
    stripPicture->setPixmap(stripPixmap());

    stripLabel = new QLabel(strip);
    stripLabel->setObjectName(QStringLiteral("StripLabel"));
    stripLabel->setGeometry(488, 8, 129, 50);
    stripLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stripLabel->setText(QStringLiteral("OrlixSoft\nRezerazev Corp."));
    QFont labelFont(QStringLiteral("Georgia"));
    labelFont.setPixelSize(21);
    stripLabel->setFont(labelFont);
    QPalette labelPalette = stripLabel->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    labelPalette.setColor(QPalette::Window, colorToQColor(clBtnFace));
    stripLabel->setPalette(labelPalette);
    stripLabel->setAutoFillBackground(true); // not transparent: the label fills its rectangle first

    // The strip's resize events reach eventFilter only through this call.
    strip->installEventFilter(this);
}

// Stacks the viewer over the editor with a splitter bar between them, and connects the viewer's
// page server and its error links to the window.
void MainWindow::buildWorkArea()
{
    GradientPanel *area = workArea;
    area->setObjectName(QStringLiteral("WorkArea"));
    area->setColorBegin(clBlack);
    area->setColorEnd(clWhite);
    area->setGradientDirection(VerticalGradient);
    area->setUseGradient(true);

    topSplitter = new QWidget(area);
    topSplitter->setObjectName(QStringLiteral("TopSplitter"));
    topSplitter->setFixedHeight(3);
    topSplitter->setCursor(Qt::SplitVCursor); // nothing lies above it: dragging changes nothing

    // The port of the viewer's server: the settings file may fix it; by default any free one.
    const int port = settingsFile->readInt(QStringLiteral("SERVER"), QStringLiteral("Port"));
    // A value outside 1 to 65535 becomes 0, which asks for any free port. Without the test the
    // cast would wrap: 70000 would turn into port 4464.
    viewer = new OutputViewer(area, port > 0 && port < 65536 ? static_cast<quint16>(port) : 0);
    viewer->setObjectName(QStringLiteral("Viewer"));
    viewer->setMinimumHeight(0);

    editor = new PhpEditor(area);
    editor->setObjectName(QStringLiteral("Editor"));
    highlighter = new PhpHighlighter(editor);
    editor->setHighlighter(highlighter);
    editor->setTextBytes(PhpEditor::designText());

    // Dragging starts from the height the editor shows, which is less than the one it
    // was given when the window is too low for it.
    editorSplitter = new EditorSplitter(area, viewer, [this] { return editor->height(); }, [this](int h) { setEditorHeight(h); });
    editorSplitter->setObjectName(QStringLiteral("EditorSplitter"));

    auto *column = new WorkAreaLayout(area, topSplitter, viewer, editorSplitter, editor);
    column->setContentsMargins(1, 1, 1, 1);
    // Works only once the WorkAreaLayout above exists, because setEditorHeight casts the work
    // area's layout to that type.
    setEditorHeight(150);
    setTabOrder(viewer, editor);
    // A click on an error message of the last run's script takes the caret to its line.
    connect(viewer->server(), &PageServer::scriptRequested, this, &MainWindow::takeScriptRequest);
    // scriptFile_ is still empty here, the state of a script never saved. openFile and save call
    // this again after they change it.
    updateSite();
    connect(viewer, &OutputViewer::errorLineClicked, this, [this](const QString &file, int line) {
        if (runScriptNames_.contains(file))
            editor->goToLine(line - 1);
    });
}

void MainWindow::buildPopupMenu()
{
    templatesMenu = new QMenu(this);
    templatesMenu->setObjectName(QStringLiteral("TemplatesMenu"));
    for (const TemplateItem &item : Templates) {
        QString caption = QString::fromUtf8(item.caption);
        // A menu takes "&" as a mnemonic mark: double it so that the caption shows whole.
        QAction *action = templatesMenu->addAction(caption.replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setObjectName(QString::fromLatin1(item.name));
        connect(action, &QAction::triggered, this, [this, action] { guarded([&] { insertTemplate(action); }); });
    }
    editor->setPopupMenu(templatesMenu);
}

void MainWindow::buildDialogs()
{
    openDialog = makeFileDialog(this, QFileDialog::AcceptOpen, openFilters());
    openDialog->setObjectName(QStringLiteral("OpenDialog"));
    saveDialog = makeFileDialog(this, QFileDialog::AcceptSave, saveFilters());
    saveDialog->setObjectName(QStringLiteral("SaveDialog"));
    printer = new EditorPrinter(this);
    // Gives the printer the same highlighter object the editor uses, so a change made to it
    // concerns both.
    printer->setHighlighter(highlighter);
}

// With a button number above 0 the item only clicks that button: F2 triggers SaveItem, which
// clicks button 3, which calls save inside guarded. With 0 the item does nothing until the caller
// connects the returned action. The button must already exist.
QAction *MainWindow::addMenuItem(QMenu *menu, const char *name, const QString &caption, const QKeySequence &key, int button)
{
    QAction *item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    if (button > 0) {
        QToolButton *target = toolButtons[static_cast<std::size_t>(button)];
        connect(item, &QAction::triggered, target, [target] { target->click(); });
    }
    return item;
}

void MainWindow::buildMenu()
{
    QMenuBar *mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu"));
    auto separator = [](QMenu *menu, const char *name) { menu->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    QMenu *fileMenu = mainMenu->addMenu(QStringLiteral("Файл"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    addMenuItem(fileMenu, "NewItem", QStringLiteral("Новый"), QKeySequence(Qt::CTRL | Qt::Key_N), 1);
    addMenuItem(fileMenu, "OpenItem", QStringLiteral("Открыть"), QKeySequence(Qt::CTRL | Qt::Key_O), 2);
    addMenuItem(fileMenu, "SaveItem", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F2), 3);
    separator(fileMenu, "PrintSeparator");
    addMenuItem(fileMenu, "PrintItem", QStringLiteral("Печать"), QKeySequence(Qt::CTRL | Qt::Key_P), 6);
    separator(fileMenu, "ExitSeparator");
    QAction *exitItem = addMenuItem(fileMenu, "ExitItem", QStringLiteral("Выход"), QKeySequence(Qt::Key_Escape), 0);
    connect(exitItem, &QAction::triggered, this, [this] { guarded([this] { exitNow(); }); });

    QMenu *editMenu = mainMenu->addMenu(QStringLiteral("Правка"));
    editMenu->setObjectName(QStringLiteral("EditMenu"));
    addMenuItem(editMenu, "UndoItem", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), 7);
    addMenuItem(editMenu, "RedoItem", QStringLiteral("Вернуть"), QKeySequence(Qt::CTRL | Qt::Key_Y), 8);
    separator(editMenu, "ClipboardSeparator");
    addMenuItem(editMenu, "CopyItem", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), 9);
    addMenuItem(editMenu, "CutItem", QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), 10);
    addMenuItem(editMenu, "PasteItem", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V), 11);
    addMenuItem(editMenu, "DeleteItem", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), 12);
    separator(editMenu, "SelectionSeparator");
    addMenuItem(editMenu, "SelectAllItem", QStringLiteral("Выделить всё"), QKeySequence(Qt::CTRL | Qt::Key_A), 17);
    addMenuItem(editMenu, "ReplaceAllItem", QStringLiteral("Заменить"), QKeySequence(Qt::CTRL | Qt::Key_R), 16);

    QMenu *runMenu = mainMenu->addMenu(QStringLiteral("Запуск"));
    runMenu->setObjectName(QStringLiteral("RunMenu"));
    addMenuItem(runMenu, "RunItem", QStringLiteral("Выполнить скрипт"), QKeySequence(Qt::Key_F9), 4);
    addMenuItem(runMenu, "RunWithTagsItem", QStringLiteral("Выполнить скрипт с тегами"), QKeySequence(Qt::Key_F10), 5);
    QAction *nextItem = addMenuItem(runMenu, "NextDiagnosticItem", QStringLiteral("Следующая ошибка"),
                                    QKeySequence(Qt::Key_F8), 0);
    connect(nextItem, &QAction::triggered, this, [this] { guarded([this] { nextDiagnostic(); }); });
    QAction *previousItem = addMenuItem(runMenu, "PreviousDiagnosticItem", QStringLiteral("Предыдущая ошибка"),
                                        QKeySequence(Qt::SHIFT | Qt::Key_F8), 0);
    connect(previousItem, &QAction::triggered, this, [this] { guarded([this] { previousDiagnostic(); }); });

    QMenu *formatMenu = mainMenu->addMenu(QStringLiteral("Формат"));
    formatMenu->setObjectName(QStringLiteral("FormatMenu"));
    QAction *coloursItem = addMenuItem(formatMenu, "ColoursItem", QStringLiteral("Настройки"), QKeySequence(Qt::Key_F3), 0);
    connect(coloursItem, &QAction::triggered, this, [this] { guarded([this] { showColours(); }); });
    addMenuItem(formatMenu, "NumberLinesItem", QStringLiteral("Пронумеровать строки"), QKeySequence(Qt::Key_F6), 14);

    QMenu *helpMenu = mainMenu->addMenu(QStringLiteral("Справка"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    addMenuItem(helpMenu, "AboutItem", QStringLiteral("О программе"), QKeySequence(Qt::Key_F1), 15);

    // The menu's keys win over the editor's own bindings for the same keys.
    QList<QKeySequence> menuKeys;
    // The search goes down into the submenus, so it finds the items of every menu built above.
    // Separators and menu titles have no shortcut and drop out. An item added after this loop
    // would not have its key released by the editor.
    for (QAction *item : mainMenu->findChildren<QAction *>()) {
        if (!item->shortcut().isEmpty())
            menuKeys << item->shortcut();
    }
    editor->releaseKeys(menuKeys);

    // The viewer's page is offered its own keys first; a list keeps none of the menu's;
    // Esc closes an open pop-up before it ends the program.
    auto *pageGate = new ShortcutGate(pageKeepsKey, this);
    pageGate->watch(viewer);
    auto *listGate = new ShortcutGate(nullptr, this);
    for (QComboBox *list : {functionsList, constantsList, variablesList})
        listGate->watch(list);
    new PopupFirst(exitItem);
}

// Searches all menus by object name, not by caption, and returns null when no item has that name.
QAction *MainWindow::menuItem(const QString &objectName) const
{
    return menuBar()->findChild<QAction *>(objectName);
}

// Wraps the command in guarded because an exception must not leave a Qt slot and enter the event
// loop. The button has to be in toolButtons before this call.
void MainWindow::connectButton(int number, void (MainWindow::*handler)())
{
    connect(toolButtons[static_cast<std::size_t>(number)], &QToolButton::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

// Runs the editor's design text once, fills the reference lists and then reads the settings. The
// steps are not guarded one by one, so an exception in the run also skips the lists and the
// settings.
void MainWindow::startUp()
{
    viewer->navigate(QUrl(QStringLiteral("about:blank")));
    const QByteArray text = editor->textBytes();
    pageMaker_ = PageMaker::Text;
    const std::string script = text.toStdString();
    // False keeps this run on the GUI thread. The lambda may hold a reference to the local script
    // because the step has finished when runAsPage returns.
    runAsPage([this, &script]() -> const std::string & { return runner.runText(script); }, false);
    runCostLabel->setText(runCostText(lastRunMeasures()));
    markRunDiagnostics(scriptFile_);
    fillList(functionsList, QStringLiteral("functions.lst"), true);
    fillList(constantsList, QStringLiteral("consts.lst"), false);
    fillList(variablesList, QStringLiteral("vars.lst"), false);
    readStartupSettings(*settingsFile, HighlightAttributeSet::of(*highlighter), *this, [this](int h) { setEditorHeight(h); });
}

void MainWindow::fillList(QComboBox *list, const QString &fileName, bool sorted)
{
    // The file is read before the list is cleared, so an exception while reading leaves the old
    // entries in place. An empty folder leaves the bare file name, which is looked up in the
    // working folder.
    QByteArrayList lines = splitTextLines(
        readRegularFile(listsFolder_.isEmpty() ? fileName : QDir(listsFolder_).filePath(fileName)));
    if (sorted) {
        // Compares decoded text without regard to case; the stable sort keeps entries that differ
        // only in case in the order of the file.
        std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
            return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
        });
    }
    list->clear();
    // Each entry shows the decoded text but keeps the line's original bytes as its data.
    // insertListItem inserts those bytes, so decoding cannot change what reaches the editor.
    for (const QByteArray &line : lines)
        list->addItem(QString::fromUtf8(line), line);
    list->setCurrentIndex(-1);
    list->setEditText(QString());
}

void MainWindow::showOutput(const std::string &text)
{
    // The output is the last run's: the page is shown as its Content-Type says, and what
    // the run wrote to its standard error after it, apart from the page.
    // The page is the server's answer at the run's address: the browser keeps its
    // cookies and follows its redirects.
    const RunResponse &response = runner.lastResponse();
    viewer->setRunErrors(QByteArray::fromStdString(response.errors));
    // Before any run has set runAddress_, the server's root stands in for it. The body is passed
    // with its length, so zero bytes in the output do not cut it short.
    viewer->showResponse(runAddress_.isEmpty() ? viewer->serverAddress("/") : runAddress_, response.status,
                         QByteArray::fromStdString(response.headers),
                         QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::runSilently(const std::function<std::string()> &script)
{
    // Runs are silent: whatever fails while reading, running or showing is dropped.
    try {
        WaitCursor wait;
        // The text is fetched inside the try block, so an error from the callback is dropped as
        // well. It stays in a local because the step below refers to it until the run is over.
        const std::string text = script();
        runAsPage([this, &text]() -> const std::string & { return runner.runText(text); }, true);
        markRunDiagnostics(scriptFile_);
    } catch (...) {
    }
}

// Collects the names under which the last run's script can appear in messages, then marks its
// lines. The list starts with the path, or with ScriptTextFileName for a text run, and takes in
// each further name that a diagnostic inside the script carries, once only. The error link handler
// checks clicks against this list.
void MainWindow::markRunDiagnostics(const QString &scriptPath)
{
    runScriptNames_ = QStringList{scriptPath.isEmpty() ? QString::fromLatin1(ScriptTextFileName) : scriptPath};
    for (const RunDiagnostic &d : runner.lastDiagnostics()) {
        const QString file = QString::fromStdString(d.file);
        if (d.inScript && !runScriptNames_.contains(file))
            runScriptNames_.append(file);
    }
    editor->setLineMarks(marksOfRun(runner.lastDiagnostics()));
}

void MainWindow::nextDiagnostic()
{
    // The focus moves only when the caret did; with no mark to go to, the user stays in the
    // current widget.
    if (editor->goToNextLineMark())
        editor->setFocus(Qt::ShortcutFocusReason);
}

void MainWindow::previousDiagnostic()
{
    if (editor->goToPreviousLineMark())
        editor->setFocus(Qt::ShortcutFocusReason);
}

const std::string &MainWindow::runInBackground(const std::function<const std::string &()> &step)
{
    // Being static, this gives callers a valid reference to an empty string even when the step did
    // not finish.
    static const std::string nothing;
    const std::string *output = &nothing;
    // The lambda writes to locals of this function, so run must not return while the step can
    // still execute. Only the address of the runner's output is kept, not a copy.
    backgroundRun->run([&output, &step] { output = &step(); });
    runCostLabel->setText(runCostText(lastRunMeasures()));
    // Requests that came meanwhile take their turn once this run's page is shown.
    if (!waitingRequests_.empty())
        QTimer::singleShot(0, this, &MainWindow::serveWaitingRequests);
    return *output;
}

void MainWindow::run()
{
    // Set before the run, because a request from the page for the editor's script is run the way
    // this value says.
    pageMaker_ = PageMaker::Text;
    runSilently([this] { return editor->textString(); });
}

void MainWindow::runWithTags()
{
    pageMaker_ = PageMaker::TextWithoutTags;
    // The tags are taken out of the copy given to the runner; the editor's text keeps them.
    runSilently([this] { return removePhpTags(editor->textString()); });
}

void MainWindow::open()
{
    if (!runFileDialog(openDialog))
        return;
    openFile(openDialog->selectedFiles().first());
}

// Runs the file first and loads it into the editor afterwards. Unlike run, it lets errors pass to
// the caller, so a failed run skips the load, the marks and the status text.
void MainWindow::openFile(const QString &fileName)
{
    // An absolute path keeps naming the same file if the working folder changes.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    refuseNonRegularFile(path); // before the run: a FIFO or a device would hang both it and the load
    openDialog->selectFile(path);
    runner.setFileName(QFile::encodeName(path).toStdString());
    pageMaker_ = PageMaker::File;
    scriptFile_ = path;
    updateSite();
    {
        // The inner block ends the wait cursor as soon as the run is over, before the file is
        // loaded.
        WaitCursor wait;
        runAsPage([this]() -> const std::string & { return runner.runFile(); }, true);
    }
    // The marks belong to the file that ran, which the editor holds only once loaded.
    editor->clearLineMarks();
    editor->loadFromFile(path);
    markRunDiagnostics(path);
    statusLabel->setText(path);
}

void MainWindow::save()
{
    if (!lastSaveName_.isEmpty())
        saveDialog->selectFile(lastSaveName_);
    if (runFileDialog(saveDialog)) {
        lastSaveName_ = QFileInfo(saveDialog->selectedFiles().first()).absoluteFilePath();
        // An exception from the write skips the next two lines, so scriptFile_ and the site change
        // only after the text has been saved.
        editor->saveToFile(lastSaveName_);
        scriptFile_ = lastSaveName_;
        updateSite();
    }
    // Also reached when the dialog is cancelled; the panel then shows the name last chosen here,
    // or nothing if there was none.
    statusLabel->setText(lastSaveName_);
}

void MainWindow::print()
{
    // The printer object lives as long as the window, so lines of an earlier print must go before
    // the current ones are added.
    printer->lines().clear();
    for (int i = 0; i < editor->lineCount(); ++i)
        printer->lines().append(editor->lineBytes(i));
    printer->print();
}

void MainWindow::newCopy()
{
    // No shell and no arguments; the new copy inherits the working folder. Whether it
    // started is not looked at.
    QProcess::startDetached(newCopyProgram_.isEmpty() ? QCoreApplication::applicationFilePath() : newCopyProgram_, {});
}

void MainWindow::exitNow()
{
    // Ends the message loop without closing the windows, so closeEvent (which stores
    // the settings) does not run.
    QCoreApplication::exit(0);
}

void MainWindow::undo()
{
    if (editor->canUndo())
        editor->undoStep();
}

void MainWindow::redo()
{
    if (editor->canRedo())
        editor->redoStep();
}

void MainWindow::copy()
{
    editor->copyToClipboard();
}

void MainWindow::cut()
{
    editor->cutToClipboard();
}

void MainWindow::paste()
{
    if (editor->canPaste())
        editor->pasteFromClipboard();
}

void MainWindow::deleteSelection()
{
    editor->deleteSelectedText();
}

void MainWindow::selectAll()
{
    editor->selectAllText();
}

void MainWindow::replaceAll()
{
    // Both questions are asked before the editor is looked at, so the text replaced below is the
    // one present once the dialogs have closed.
    const QByteArray search = askText(this, QStringLiteral("Замена"), QStringLiteral("Заменить:"));
    const QByteArray replacement = askText(this, QStringLiteral("Замена"), QStringLiteral("На:"));
    if (editor->lineCount() == 0)
        return;
    editor->setTextBytes(replaceAllIgnoringCase(editor->textBytes(), search, replacement));
}

void MainWindow::numberLines()
{
    const int count = editor->lineCount();
    // An empty editor is left alone and gets no undo step.
    if (count == 0)
        return;
    // The lines are gathered without their ends and joined with CRLF below. Three lines thus give
    // two line ends and none after the last.
    QByteArrayList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(editor->lineBytes(i));
    // One undo step: Undo brings the unnumbered lines back and older steps stay valid.
    editor->replaceTextAsOneStep(numberedLines(lines).join("\r\n"));
}

void MainWindow::showAbout()
{
    showAboutWindow(this, webSiteAction, emailAction);
}

void MainWindow::showColours()
{
    // The dialog is handed over by setColoursDialog after this window is built; until then F3 does
    // nothing.
    if (coloursDialog)
        coloursDialog->exec();
}

void MainWindow::openWebSite()
{
    openMakerWebSite();
}

void MainWindow::writeEmail()
{
    writeDeveloperEmail();
}

void MainWindow::insertTemplate(QAction *item)
{
    QString caption = item->text();
    caption.remove(QLatin1Char('&'));
    insertText(caption.toUtf8());
}

void MainWindow::insertListItem(QComboBox *list, int index)
{
    // A negative index means that no entry is chosen.
    if (index < 0)
        return;
    list->setEditText(list->itemText(index));
    insertText(list->itemData(index).toByteArray());
}

void MainWindow::insertText(const QByteArray &text)
{
    editor->replaceSelectedBytes(text);
}

QString MainWindow::statusText() const
{
    return statusLabel->text();
}

int MainWindow::editorHeight() const
{
    // The height the editor was given; it shows less while the window has no room.
    return static_cast<const WorkAreaLayout *>(workArea->layout())->editorHeight();
}

void MainWindow::setEditorHeight(int height)
{
    // The cast is unchecked and relies on buildWorkArea having given the work area a
    // WorkAreaLayout. Another layout type there would need a change here and in editorHeight.
    static_cast<WorkAreaLayout *>(workArea->layout())->setEditorHeight(height);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Stores the height the editor was given, not the one it shows. An editor set to 150 but
    // squeezed to 90 by a low window is stored as 150, so the squeeze does not become permanent.
    if (tryWriteCloseSettings(*settingsFile, *this, editorHeight()))
        event->accept();
    else
        event->ignore();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The picture and the label are anchored left, top and right: they widen and narrow
    // with the strip, keeping their distance to its right edge.
    if (watched == strip && event->type() == QEvent::Resize) {
        const int width = strip->width();
        constexpr int designWidth = 688;
        // At the design width of 688 the picture ends 7 pixels and the label 71 pixels before the
        // right edge. At 800 both grow by 112, to 393 and 241, and the gaps stay the same. At 400
        // both results would be negative, so the widths stop at 0.
        stripPicture->setGeometry(400, 8, std::max(0, 281 + width - designWidth), 57);
        stripLabel->setGeometry(488, 8, std::max(0, 129 + width - designWidth), 50);
    }
    // The event is passed on rather than swallowed, so the strip still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zelto
