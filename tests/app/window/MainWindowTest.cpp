// The main window: start-up steps, reference lists, the viewer.
#include "app/window/MainWindow.h"
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"
#include "fakes/FakeBridge.h"
#include "settings/OuterBounds.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
// These values differ from the design's, so a test can tell whether the settings were applied:
// they give outer bounds of QRect(30, 20, 600, 400) and an editor height of 90.
const QByteArray StoredGeometry = "[FORM]\r\nTop=20\r\nLeft=30\r\nHeight=400\r\nWidth=600\r\n[EDITOR]\r\nHeight=90\r\n";

// Checks the window as it is before any settings are applied: its outer bounds, the editor's
// height and the highlighter's colours.
void expectDesignState(MainWindow &form)
{
    EXPECT_EQ(zelto::outerBounds(form), QRect(186, 149, 696, 480));
    EXPECT_EQ(form.editorHeight(), 150);
    EXPECT_EQ(form.highlighter()->commentAttribute()->foreground(), zelto::clTeal);
    EXPECT_EQ(form.highlighter()->keyAttribute()->foreground(), zelto::clNavy);
    EXPECT_EQ(form.highlighter()->symbolAttribute()->foreground(), zelto::clWindowText);
}
} // namespace

TEST(startUp, FillsTheListsFromTheirFilesAndStopsAtOneThatIsMissing)
{
    // A list file that is missing is said once, and start-up ends there: the lists after
    // it stay empty and the settings are not applied (the window keeps its design).
    const struct {
        const char *name;
        // Files are named here only when they exist in the case's folder; one left out is a
        // missing file to the window.
        QList<QPair<const char *, QByteArray>> files; // besides the settings file
        bool settings;                                // the settings file is there
        const char *missing;                          // the list file said missing
        // The expected items also fix how files are read: \r\n, \r and \n each end a line, an
        // empty line in the middle stays as an empty item, and a final line break adds none.
        // Functions are sorted, so b, A, c becomes A, b, c, while constants keep the file's order.
        // In the first case the functions box still holds its one design item.
        QStringList functions, constants, variables;
    } cases[] = {
        {"without list files, the design kept", {}, true, "functions.lst", {"Функции PHP"}, {}, {}},
        {"only consts.lst missing: the first list filled, the settings skipped",
         {{"functions.lst", "b\nA\nc\n"}, {"vars.lst", "$_GET\n"}},
         true,
         "consts.lst",
         {"A", "b", "c"},
         {},
         {}},
        {"every list filled, sorted or in file order, then the settings applied",
         {{"functions.lst", "b\r\nA\r\nc\r\n"}, {"consts.lst", "b\rA\rc"}, {"vars.lst", "$_GET\n\n$GLOBALS\n"}},
         true,
         nullptr,
         {"A", "b", "c"},
         {"b", "A", "c"},
         {"$_GET", "", "$GLOBALS"}},
        {"empty list files empty the lists",
         {{"functions.lst", ""}, {"consts.lst", ""}, {"vars.lst", ""}},
         false,
         nullptr,
         {},
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so files of an earlier case cannot stand in for
        // missing ones.
        WorkingFolder folder;
        for (const auto &[name, text] : c.files)
            folder.write(name, text);
        if (c.settings)
            folder.write("ZeltoPHP.INI", StoredGeometry);
        // The recorder has to be there before the window, since a missing list is reported from
        // within the window's constructor.
        MessageBoxRecorder boxes;
        MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));

        if (c.missing) {
            // A fatal check, because index 0 is read next. In the first case all three lists are
            // missing, yet one box is expected, since start-up stops at the first of them.
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_EQ(boxes.texts[0],
                      "Cannot open file \"" + folder.file(c.missing) + "\". No such file or directory.");
            EXPECT_EQ(boxes.captions[0], "Zelto PHP 2.0");
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
        }
        // In the second case vars.lst exists but its list stays empty, because consts.lst comes
        // before it and ended the filling.
        EXPECT_EQ(items(form.functionsList()), c.functions);
        EXPECT_EQ(items(form.constantsList()), c.constants);
        EXPECT_EQ(items(form.variablesList()), c.variables);
        for (const QComboBox *list : {form.functionsList(), form.constantsList(), form.variablesList()}) {
            EXPECT_EQ(list->currentIndex(), -1) << "nothing is chosen";
            EXPECT_EQ(list->currentText(), "");
        }
        // Settings count only when their file exists and no list was missing. The second case has
        // a settings file, but still keeps the design; the last has every list but no settings
        // file.
        if (c.settings && !c.missing) {
            EXPECT_EQ(zelto::outerBounds(form), QRect(30, 20, 600, 400));
            EXPECT_EQ(form.editorHeight(), 90);
        } else {
            expectDesignState(form);
        }
    }
}

TEST(startUp, ShowsTheStartupOutputAndKeepsTheVariablesReadBack)
{
    WorkingFolder folder;
    // The fake must exist before the window, whose constructor makes the start-up run through it.
    FakeBridge fake("full"); // prints the script back
    // The variables the fake hands back are name=value pairs, each ended by a semicolon, so this
    // text gives two: test1 and mor.
    fake.SetArray("test1=bye bye;mor=12;");
    // The folder has no list files, so a box about functions.lst is recorded here. The start-up
    // run takes place all the same.
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    ASSERT_TRUE(waitForLoad(form.viewer()));
    const QString page = evaluate(form.viewer(), "document.body.textContent").toString();
    // Since the fake echoes the script, the page holds the source of the start-up text and not its
    // result.
    EXPECT_TRUE(page.contains("$_GET[\"test1\"] = \"bye bye\";")) << page.toStdString();
    EXPECT_TRUE(page.contains("$_GET[\"mor\"]=12;"));
    // Fatal, because the variable at index 1 is read on the next line.
    ASSERT_EQ(form.runner().variables().count(), 2);
    EXPECT_EQ(form.runner().variables().variableAt(1).value, "12");
}

TEST(RendererEnded, ThePageGivesWayToItsTextAndTheNextRunShowsAsUsual)
{
    WorkingFolder folder;
    FakeBridge fake("full"); // prints the script back
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    ASSERT_TRUE(waitForLoad(form.viewer()));
    // The markup in this text lets the later check tell the page's source from its rendered text:
    // rendered, it would lose its tags.
    form.editor()->setTextBytes("<p>first <b>page</b> & more</p>");
    form.run();
    ASSERT_TRUE(waitForLoad(form.viewer()));

    // The spy is connected before the load that ends the renderer, so the signal cannot slip by
    // between the two.
    QSignalSpy ended(form.viewer(), &OutputViewer::rendererEnded);
    form.viewer()->load(QUrl("chrome://kill")); // the renderer ends, as it does out of memory
    ASSERT_TRUE(ended.wait(20000));
    // The notice is a new page that loads after the signal, so it is polled for, 50 ms apart and
    // at most 200 times. The body test in the script covers a document that has none yet.
    QString notice;
    for (int i = 0; i < 200 && !notice.contains("Страница не показана"); ++i) {
        QTest::qWait(50);
        notice = evaluate(form.viewer(), "document.body ? document.body.innerText : ''").toString();
    }
    EXPECT_TRUE(notice.contains("процесс, который её отображал, завершился")) << notice.toStdString();
    // The page's text is shown in a pre element with its tags as characters, so textContent gives
    // back the source. trimmed() allows for white space around it.
    EXPECT_EQ(evaluate(form.viewer(), "document.querySelector('pre').textContent").toString().trimmed(),
              "<p>first <b>page</b> & more</p>")
        << "the page's text, as plain text";

    // The viewer must recover by itself: the same window runs another text, and its page is found
    // as usual.
    form.editor()->setTextBytes("<p id=second>second</p>");
    form.run();
    ASSERT_TRUE(waitForLoad(form.viewer()));
    EXPECT_EQ(evaluate(form.viewer(), "document.getElementById('second').textContent").toString(), "second");
}

// An F9 run's page, as the run prints it (a fake bridge that prints the script back).
class F9Page : public testing::Test {
protected:
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. Waiting here means that a test starts with the start-up page already
    // loaded.
    F9Page() : fake("full"), form(nullptr, folder.file("ZeltoPHP.INI")) { EXPECT_TRUE(waitForLoad(form.viewer())); }

    // The editor's text run as F9 runs it; false when its page did not load.
    bool runAsPage(const QByteArray &text, int milliseconds = 20000)
    {
        // With the fake printing the script back, the text given here is also the page the viewer
        // gets, byte for byte, so tests can pass HTML directly.
        form.editor()->setTextBytes(text);
        form.run();
        return waitForLoad(form.viewer(), milliseconds);
    }

    // The window comes last, since its construction needs the folder's path, the fake bridge and
    // the recorder. It is therefore also destroyed first.
    WorkingFolder folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(F9Page, TenMegabytesReachTheViewerWhole)
{
    // 10 * 1024 * 1024 is 10485760 characters, not counting the comment marks around them.
    constexpr int size = 10 * 1024 * 1024;
    // An HTML comment is kept in the document but needs no layout, so the length of its data shows
    // whether the whole text arrived.
    ASSERT_TRUE(runAsPage("<!--" + QByteArray(size, 'x') + "-->", 60000));
    // The script walks the comment nodes and returns the sum of their lengths, so a single number
    // comes back instead of ten megabytes of text. The marks <!-- and --> are not part of data.
    const QVariant length = evaluate(
        form.viewer(),
        "(() => { let n = 0; const w = document.createTreeWalker(document, NodeFilter.SHOW_COMMENT);"
        " while (w.nextNode()) n += w.currentNode.data.length; return n; })()",
        60000);
    EXPECT_EQ(length.toLongLong(), size);
}

TEST_F(F9Page, ReadsBytesAsUtf8UnlessThePageNamesAnotherEncoding)
{
    // The six letters are given as twelve bytes of UTF-8 and the page names no encoding.
    ASSERT_TRUE(runAsPage("<p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</p>"));
    EXPECT_EQ(evaluate(form.viewer(), "document.querySelector('p').textContent").toString(), "Привет");

    // The same word in windows-1251, one byte a letter. These bytes are not valid UTF-8, so the
    // word comes out right only if the meta tag is obeyed.
    ASSERT_TRUE(runAsPage("<meta charset=\"windows-1251\"><p>\xcf\xf0\xe8\xe2\xe5\xf2</p>"));
    EXPECT_EQ(evaluate(form.viewer(), "document.querySelector('p').textContent").toString(), "Привет");

    // An empty output must still count as a loaded page, and must replace the one before it with
    // an empty body.
    ASSERT_TRUE(runAsPage(""));
    EXPECT_EQ(evaluate(form.viewer(), "document.body ? document.body.innerHTML : ''").toString(), "");
}

TEST(MainWindow, HasTheDesignLayoutAndMenu)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    EXPECT_EQ(form.windowTitle(), "Zelto PHP 2.0");
    // Pairs of a button's number and its left edge, in order from left to right. The edges are 24
    // pixels apart, one more than a button's width, and 16 and 17 stand before 14 and 15, so the
    // number does not give the place.
    const std::pair<int, int> buttons[] = {{1, 8},    {2, 32},   {3, 56},   {4, 80},   {5, 104},  {6, 128},
                                           {7, 152},  {8, 176},  {9, 200},  {10, 224}, {11, 248}, {12, 272},
                                           {16, 296}, {17, 320}, {14, 344}, {15, 368}};
    for (const auto &[number, left] : buttons) {
        const QToolButton *button = form.toolButton(number);
        // Fatal, since the button is used on the next lines.
        ASSERT_NE(button, nullptr) << number;
        EXPECT_EQ(button->geometry(), QRect(left, 8, 23, 22)) << number;
        EXPECT_FALSE(button->icon().isNull()) << number;
    }
    // The tooltip keeps its asterisks; the accessible name drops them, as
    // EveryControlHasAnAccessibleName checks.
    EXPECT_EQ(form.runWithTagsButton()->toolTip(), "Выполнить *скрипт *с тегами");
    EXPECT_EQ(form.constantsList()->geometry().topLeft(), QPoint(160, 40));
    EXPECT_EQ(form.templatesMenu()->actions().size(), 27);

    // Object name, caption with its mnemonic mark, and shortcut. The mark is part of the text
    // compared, so moving a mnemonic means changing this table too.
    const std::tuple<const char *, const char *, QKeySequence> menu[] = {
        {"NewItem", "&Новый", QKeySequence("Ctrl+N")},
        {"OpenItem", "&Открыть", QKeySequence("Ctrl+O")},
        {"SaveItem", "&Сохранить", QKeySequence("F2")},
        {"RestoreTextItem", "&Восстановить текст", QKeySequence("Ctrl+Shift+T")},
        {"PrintItem", "&Печать", QKeySequence("Ctrl+P")},
        {"ExitItem", "Вы&ход", QKeySequence("Esc")},
        {"UndoItem", "&Отменить", QKeySequence("Ctrl+Z")},
        {"RedoItem", "&Вернуть", QKeySequence("Ctrl+Y")},
        {"CopyItem", "&Копировать", QKeySequence("Ctrl+C")},
        {"CutItem", "Вы&резать", QKeySequence("Ctrl+X")},
        {"PasteItem", "Вс&тавить", QKeySequence("Ctrl+V")},
        {"DeleteItem", "&Удалить", QKeySequence("Del")},
        {"SelectAllItem", "Вы&делить всё", QKeySequence("Ctrl+A")},
        {"ReplaceAllItem", "&Заменить", QKeySequence("Ctrl+R")},
        {"RunItem", "&Выполнить скрипт", QKeySequence("F9")},
        {"RunWithTagsItem", "Выполнить скрипт с &тегами", QKeySequence("F10")},
        {"ColoursItem", "&Настройки", QKeySequence("F3")},
        {"NumberLinesItem", "&Пронумеровать строки", QKeySequence("F6")},
        {"AboutItem", "&О программе", QKeySequence("F1")},
    };
    for (const auto &[name, caption, key] : menu) {
        const QAction *item = form.menuItem(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(item->shortcut(), key) << name;
    }
    // The editor's starting text has \r\n line ends, including one after the last line.
    EXPECT_EQ(form.editor()->textBytes(), "$_GET[\"test1\"] = \"bye bye\";\r\n      echo $_GET[\"test1\"];\r\n"
                                          "      phpinfo();\r\n      $_GET[\"mor\"]=12;\r\n");
}

TEST(MainWindow, LowerSplitterSetsTheEditorHeightAndThePictureFollowsTheWidth)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    form.show();
    // Heights are read after the window is on screen, when the layout has given its widgets their
    // real sizes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const int viewerBefore = form.viewer()->height();
    QWidget *bar = form.findChild<QWidget *>("EditorSplitter");
    // The drag starts at y = 1 within the bar and ends at y = -39, which is 40 pixels up. The
    // editor goes from its design height of 150 to 190.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 1));
    // The move is built by hand so that it carries both the held left button and the global
    // position of the point.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, -39), bar->mapToGlobal(QPointF(10, -39)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, -39));
    // Lets the event loop run, so the new layout is in place before sizes are compared.
    QTest::qWait(50);
    EXPECT_EQ(form.editorHeight(), 190) << "dragging the bar up by 40 pixels";
    // What the editor gains the viewer loses, since the window's height has not changed.
    EXPECT_EQ(form.viewer()->height(), viewerBefore - 40) << "the viewer takes the rest";

    // The picture and the label are measured before and after the window grows by 100 pixels; each
    // must take the full 100, while the buttons stay put.
    const int imageWidth = form.findChild<QLabel *>("StripPicture")->width();
    const int labelWidth = form.findChild<QLabel *>("StripLabel")->width();
    form.resize(form.width() + 100, form.height());
    QTest::qWait(50);
    EXPECT_EQ(form.findChild<QLabel *>("StripPicture")->width(), imageWidth + 100);
    EXPECT_EQ(form.findChild<QLabel *>("StripLabel")->width(), labelWidth + 100);
    EXPECT_EQ(form.aboutButton()->geometry(), QRect(368, 8, 23, 22)) << "the buttons keep their places";
}

TEST(MainWindow, EveryControlHasAnAccessibleName)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    for (int number = 1; number <= 17; ++number) {
        const QToolButton *button = form.toolButton(number);
        // The numbering has a gap: a number without a button gives null and is skipped.
        if (!button)
            continue;
        EXPECT_FALSE(button->accessibleName().isEmpty()) << number;
        EXPECT_FALSE(button->accessibleName().contains('*')) << number;
        // toolTip() returns a copy, so taking the asterisks out here leaves the button's own
        // tooltip as it was.
        EXPECT_EQ(button->accessibleName(), button->toolTip().remove('*')) << number;
    }
    EXPECT_EQ(form.runWithTagsButton()->accessibleName(), "Выполнить скрипт с тегами");
    EXPECT_EQ(form.functionsList()->accessibleName(), "Функции PHP");
    EXPECT_EQ(form.constantsList()->accessibleName(), "Константы PHP");
    EXPECT_EQ(form.variablesList()->accessibleName(), "Переменные PHP");
    EXPECT_EQ(form.editor()->accessibleName(), "Редактор PHP");
    EXPECT_EQ(form.viewer()->accessibleName(), "Страница скрипта");
}

TEST(MainWindow, BothLinesOfTheStripsLabelFitItAtTheDesignWidth)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QLabel *label = form.findChild<QLabel *>("StripLabel");
    // The text is measured against the design width and not the label's present one, so the result
    // does not depend on how wide the window happens to be.
    constexpr int designWidth = 129; // the label's, in a window of the design width
    const QFontMetrics metrics(label->font());
    const QStringList lines = label->text().split('\n');
    // The label's text must hold one line break. QLabel does not wrap by default, so each line has
    // to fit on its own.
    ASSERT_EQ(lines.size(), 2);
    for (const QString &line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), designWidth)
            << line.toStdString() << " in " << QFontInfo(label->font()).family().toStdString();
    // The height is checked too: two lines of the font must fit in the label.
    EXPECT_LE(metrics.height() * 2, label->height());
}

TEST(MainWindow, TheEditorsHeightIsNoMinimumOfTheWindow)
{
    // The lists must be there for this test: with one missing, start-up would stop before applying
    // the stored sizes.
    FolderWithLists folder;
    // The stored editor height, 900, is more than the whole window's 480, so the window must
    // either grow or limit the editor.
    folder.write("ZeltoPHP.INI",
                 "[FORM]\r\nTop=20\r\nLeft=30\r\nHeight=480\r\nWidth=600\r\n[EDITOR]\r\nHeight=900\r\n");
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(50);
    EXPECT_EQ(zelto::outerBounds(form), QRect(30, 20, 600, 480)) << "the window has the stored height";
    EXPECT_EQ(form.viewer()->height(), 0) << "the viewer shrinks to nothing first";
    EXPECT_GT(form.editor()->height(), 100);
    // The editor's bottom edge is compared with its parent's height, less one pixel of margin, so
    // it may neither be cut off below nor leave a gap.
    const QWidget *area = form.editor()->parentWidget();
    EXPECT_EQ(form.editor()->y() + form.editor()->height(), area->height() - 1)
        << "the editor gets what is left, down to the work area's bottom margin";
    // editorHeight() is the height asked for, not the widget's actual one: 900 is brought down to
    // 480, though the widget itself gets less, as other parts of the window take room too.
    EXPECT_EQ(form.editorHeight(), 480) << "a stored editor height is brought to what the window can hold";

    // A user drags the editor to 646 and then makes the window lower than that.
    form.setEditorHeight(646);
    // The window is now made 400 high, less than the editor's 646, and must accept it. If the
    // editor's height were a minimum, the window would stay taller.
    zelto::setOuterBounds(form, QRect(30, 20, 600, 400));
    QTest::qWait(50);
    EXPECT_EQ(zelto::outerBounds(form), QRect(30, 20, 600, 400));
    EXPECT_LT(form.minimumSizeHint().height(), 200);
    // Closing the window writes the settings, so the file is read only after this.
    form.close();
    QFile ini(folder.file("ZeltoPHP.INI"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The file keeps the 646 that was set, not the smaller height the editor was squeezed to in
    // the 400-pixel window.
    const QByteArray stored = ini.readAll();
    EXPECT_TRUE(stored.contains("Height=400\r\n")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("[EDITOR]\r\nHeight=646\r\n")) << stored.toStdString();
}

namespace {
// The key of a caption's mnemonic ("&Файл": Ф), or no key when the caption has none or
// more than one ('&&' is a plain '&').
QChar mnemonicOf(QString caption)
{
    // Doubled marks go first, so that what is left of '&' can only be mnemonic marks.
    caption.replace(QStringLiteral("&&"), QString());
    const qsizetype at = caption.indexOf('&');
    // No mark, a mark with nothing after it and a second mark all give a null QChar, which the
    // caller reports as a missing mnemonic.
    if (at < 0 || at + 1 >= caption.size() || caption.indexOf('&', at + 1) >= 0)
        return {};
    // Upper case lets letters be compared whatever their case: "Вы&ход" has its mark at index 2
    // and gives Х.
    return caption.at(at + 1).toUpper();
}

// The captions of the bar's menus or of a menu's items, separators left out.
// Presses and releases the key of a letter no Latin layout has, as a Russian one gives it.
void pressLetter(QWidget *widget, char16_t letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt has no named key for these letters; the key code is the upper-case letter's Unicode
    // value. For ф, U+0444, that is U+0424.
    const auto key = static_cast<Qt::Key>(QChar(letter).toUpper().unicode());
    // A plain press carries the letter as its text, while a press with a modifier such as Alt
    // carries none.
    const QString text = modifiers == Qt::NoModifier ? QString(QChar(letter)) : QString();
    QTest::sendKeyEvent(QTest::Press, widget, key, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, widget, key, text, modifiers);
}

QStringList captionsOf(const QWidget *menu)
{
    QStringList captions;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            captions << action->text();
    }
    return captions;
}
} // namespace

TEST(MainWindow, EveryMenuAndItemHasAMnemonicOfItsOwnAndAltOpensTheMenu)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    EXPECT_EQ(captionsOf(form.menuBar()), QStringList({"&Файл", "&Правка", "&Запуск", "Фо&рмат", "&Справка"}));
    // The bar comes first, then the menus found below it. findChildren searches at every depth, so
    // nested menus are checked as well.
    QList<const QWidget *> menus{form.menuBar()};
    for (const QMenu *menu : form.menuBar()->findChildren<QMenu *>())
        menus << menu;
    for (const QWidget *menu : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        // Emptied for each menu, since a letter must be unique only within its own menu: В serves
        // both "&Восстановить текст" and "&Вернуть", which are in different ones.
        QList<QChar> taken;
        for (const QString &caption : captionsOf(menu)) {
            const QChar key = mnemonicOf(caption);
            EXPECT_FALSE(key.isNull()) << caption.toStdString() << ": one mnemonic";
            EXPECT_FALSE(taken.contains(key)) << caption.toStdString() << ": a key of its own in its menu";
            taken << key;
        }
    }

    // Alt and the mnemonic, pressed in the editor, open "Файл"; an item's letter there
    // chooses it.
    form.show();
    // The keys below need a window that is really on screen, because Alt shortcuts depend on the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *fileMenu = form.menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu"));
    // The spy is set up before the keys are sent, so it counts the item being triggered by them.
    QSignalSpy restored(form.menuItem(QStringLiteral("RestoreTextItem")), &QAction::triggered);
    pressLetter(form.editor(), u'ф', Qt::AltModifier);
    // The menu may open a little after the key, so its visibility is waited for. This is fatal, as
    // the next key is sent to the open menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileMenu->isVisible(); }, 5000)) << "Alt+Ф opened nothing";
    // В is the mnemonic of "&Восстановить текст", the item the spy watches.
    pressLetter(fileMenu, u'в');
    EXPECT_TRUE(QTest::qWaitFor([&] { return restored.count() == 1; }, 5000)) << "В in Файл chose nothing";
    // Choosing an item must also close the menu.
    EXPECT_FALSE(fileMenu->isVisible());
}

TEST(MainWindow, TheWindowHasTheProgramsIconAndItsWindowsTakeIt)
{
    WorkingFolder folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
    const QIcon icon = form.windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    // Each of these sizes must be in the icon as a picture of its own; a size that could only be
    // had by scaling would not be listed.
    for (int size : {16, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // A listed size may still hold an empty picture, so the smallest is drawn and looked at.
    const QImage small = icon.pixmap(QSize(16, 16)).toImage();
    EXPECT_TRUE(hasContent(small)) << "the 16-pixel picture is not blank";
    // A window it owns (the running window is one) shows the same icon.
    QDialog owned(&form);
    // The dialog sets no icon, so it takes its parent's. Equal cache keys mean the same icon data,
    // not merely a similar picture.
    EXPECT_EQ(owned.windowIcon().cacheKey(), icon.cacheKey());
}

// The folder a download was last saved in, kept in the settings file, is where the next
// session's save question starts while it exists; without it, the page's document root.
TEST(MainWindow, TheDownloadQuestionStartsInTheFolderKeptInTheSettingsFile)
{
    // With the lists in place start-up goes on to the settings; a folder without them would leave
    // the stored download folder unread.
    FolderWithLists folder;
    // This directory exists until the end of the test, so its path stands for a folder that is
    // still there, and "/gone" below it for one that is not.
    QTemporaryDir kept;
    const struct {
        QString stored;
        QString start;
    } cases[] = {
        {kept.path(), kept.path()},
        {kept.path() + QStringLiteral("/gone"), QDir::currentPath()},
        {QString(), QDir::currentPath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // The settings file is written anew for each case before the window reads it. An empty
        // stored path gives an empty file, so the key itself is absent in that case.
        folder.write("ZeltoPHP.INI",
                     c.stored.isEmpty() ? QByteArray() : "[DOWNLOADS]\r\nFolder=\"" + c.stored.toUtf8() + "\"\r\n");
        MessageBoxRecorder boxes;
        MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));
        // A folder that no longer exists and one that was not stored must both fall back to the
        // current directory.
        EXPECT_EQ(form.viewer()->downloadFolder(), c.start);
    }
}
