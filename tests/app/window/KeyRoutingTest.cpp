// Who takes a key that is also a menu shortcut: the pieces on plain widgets, then the
// main window as a user meets it (the viewer's page, the lists, Esc over pop-ups).
#include "app/window/KeyRouting.h"
#include "app/support/AppTestSupport.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cctype>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

struct KeyCase {
    const char *key;
    bool pageKeeps;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.key;
}

class PageKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PageKeys, ThePageKeepsItsEditingKeysAndLeavesTheRestToTheMenu)
{
    const QKeySequence key(QString::fromLatin1(GetParam().key));
    ASSERT_EQ(key.count(), 1);
    EXPECT_EQ(pageKeepsKey(key[0]), GetParam().pageKeeps);
}

INSTANTIATE_TEST_SUITE_P(MenuKeys, PageKeys,
                         testing::Values(KeyCase{"Ctrl+A", true}, KeyCase{"Ctrl+C", true}, KeyCase{"Ctrl+Ins", true},
                                         KeyCase{"Ctrl+X", true}, KeyCase{"Ctrl+V", true}, KeyCase{"Del", true},
                                         KeyCase{"Ctrl+Z", true}, KeyCase{"Ctrl+Y", true},
                                         KeyCase{"Ctrl+Shift+Z", true}, KeyCase{"F9", false}, KeyCase{"F10", false},
                                         KeyCase{"F1", false}, KeyCase{"F2", false}, KeyCase{"F3", false},
                                         KeyCase{"F6", false}, KeyCase{"Ctrl+O", false}, KeyCase{"Ctrl+R", false},
                                         KeyCase{"Ctrl+N", false}, KeyCase{"Ctrl+P", false}, KeyCase{"Esc", true},
                                         KeyCase{"F5", true}, KeyCase{"Shift+F5", false}, KeyCase{"Shift+Esc", false},
                                         KeyCase{"Ctrl+Alt+A", false}, KeyCase{"Shift+Del", true}),
                         [](const testing::TestParamInfo<KeyCase> &info) {
                             std::string name;
                             for (const char *c = info.param.key; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// A window with an edit field and window shortcuts, as the main window has them.
class GateTest : public testing::Test {
protected:
    GateTest()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(QStringLiteral("list text"));
        layout->addWidget(edit);
        selectAll = shortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
        del = shortcut(QKeySequence(Qt::Key_Delete));
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        edit->deselect();
        edit->setCursorPosition(0);
    }

    QAction *shortcut(const QKeySequence &key)
    {
        auto *action = new QAction(&window);
        action->setShortcut(key);
        window.addAction(action);
        return action;
    }

    QWidget window;
    QLineEdit *edit = nullptr;
    QAction *selectAll = nullptr;
    QAction *del = nullptr;
};

TEST_F(GateTest, WithoutTheGateTheEditFieldClaimsTheWindowsKeys)
{
    QSignalSpy selects(selectAll, &QAction::triggered);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selects.count(), 0);
    EXPECT_EQ(edit->selectedText(), "list text") << "the situation the gate is there for";
}

TEST_F(GateTest, AGateThatKeepsNothingGivesTheWindowsKeysToTheWindow)
{
    ShortcutGate gate(nullptr);
    gate.watch(edit);
    QSignalSpy selects(selectAll, &QAction::triggered), deletes(del, &QAction::triggered);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(selects.count(), 1);
    EXPECT_EQ(deletes.count(), 1);
    EXPECT_EQ(edit->text(), "list text") << "Del deleted nothing in the field";
    EXPECT_EQ(edit->selectedText(), "");

    // Keys that no shortcut has stay with the field.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, "!");
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(edit->selectedText(), "list text!");
}

TEST_F(GateTest, KeysTheGateKeepsGoToTheFieldAndNotToTheWindow)
{
    ShortcutGate gate([](QKeyCombination key) { return key == QKeyCombination(Qt::ControlModifier, Qt::Key_A); });
    gate.watch(&window);
    QSignalSpy selects(selectAll, &QAction::triggered), deletes(del, &QAction::triggered);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selects.count(), 0);
    EXPECT_EQ(edit->selectedText(), "list text");
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(deletes.count(), 1) << "a key the gate does not keep goes to the window";
    EXPECT_EQ(edit->text(), "list text");
}

TEST_F(GateTest, WidgetsMadeLaterAreWatchedToo)
{
    ShortcutGate gate(nullptr);
    gate.watch(&window);
    auto *later = new QLineEdit(QStringLiteral("later"), &window);
    later->show();
    later->setFocus();
    QSignalSpy selects(selectAll, &QAction::triggered);
    QTest::keyClick(later, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selects.count(), 1);
    EXPECT_EQ(later->selectedText(), "");
}

TEST_F(GateTest, EscClosesAnOpenPopupBeforeItRunsItsAction)
{
    QAction *exit = shortcut(QKeySequence(Qt::Key_Escape));
    new PopupFirst(exit);
    QSignalSpy exits(exit, &QAction::triggered);

    // A pop-up list that hands the keyboard to a field of the window, as a completion
    // list does: Qt then lets the window's shortcuts see the keys typed over it.
    QWidget list(&window, Qt::Popup);
    list.setFocusProxy(edit);
    list.setGeometry(window.geometry().translated(0, 40));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(QApplication::activePopupWidget(), &list);
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 0);
    EXPECT_FALSE(list.isVisible()) << "the pop-up closed";

    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 1) << "with no pop-up open Esc runs the action";
}

TEST_F(GateTest, AnActionHeldBackForPopupsStillRunsFromItsMenu)
{
    QAction *exit = shortcut(QKeySequence(Qt::Key_Escape));
    // The action lives in the menu that is open, as the menu's Exit does.
    QMenu menu(&window);
    menu.addAction(exit);
    new PopupFirst(exit);
    QSignalSpy exits(exit, &QAction::triggered);

    menu.popup(window.mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 0);
    EXPECT_FALSE(menu.isVisible());

    menu.popup(window.mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(exit);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(exits.count(), 1) << "choosing the item runs it";
}

// The main window with a fake bridge that prints back the script it is given.
class WindowKeys : public testing::Test {
protected:
    WindowKeys() : fake("full"), form(nullptr, folder.file("ZeltoPHP.INI"))
    {
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Shows a page and puts the keyboard focus into it, as a click into the page does.
    QWidget *focusPage(const std::string &html)
    {
        form.viewer()->showResponse(form.viewer()->serverAddress("/"), 200, {}, QByteArray::fromStdString(html));
        if (!waitForLoad(form.viewer())) {
            ADD_FAILURE() << "the page did not load";
            return nullptr;
        }
        // The start-up page's load may have ended first: the page shown is this one once
        // its body holds what it printed.
        const QString start = QString::fromStdString(html).left(2);
        for (int i = 0;
             i < 100 &&
             !evaluate(form.viewer(), "document.body ? document.body.innerHTML : ''").toString().startsWith(start);
             ++i)
            QTest::qWait(20);
        form.viewer()->setFocus();
        QWidget *page = form.viewer()->focusProxy() ? form.viewer()->focusProxy() : form.viewer();
        page->setFocus();
        for (int i = 0; i < 100 && !page->hasFocus(); ++i)
            QTest::qWait(20);
        return page->hasFocus() ? page : nullptr;
    }

    // Polls the page until the JavaScript expression gives `want` (or time is up).
    QString pageValue(const QString &script, const QString &want)
    {
        QString got;
        for (int i = 0; i < 100; ++i) {
            got = evaluate(form.viewer(), script).toString();
            if (got == want)
                break;
            QTest::qWait(20);
        }
        return got;
    }

    FolderWithLists folder;
    FakeBridge fake;
    MessageBoxRecorder boxes;
    MainWindow form;
};

TEST_F(WindowKeys, ThePagesOwnKeysActOnThePageAndTheRestReachTheMenu)
{
    const QByteArray script = "echo 'kept';\r\n";
    form.editor()->setTextBytes(script);
    QWidget *page = focusPage("<p>page text</p>");
    ASSERT_NE(page, nullptr);
    QApplication::clipboard()->clear();

    // The browser may drop the very first input of a page it has only just shown, while
    // the machine is busy: Ctrl+A (which does the same again) is given until it is seen.
    QString selected;
    for (int tries = 0; tries < 5 && selected != "page text"; ++tries) {
        QTest::keyClick(page, Qt::Key_A, Qt::ControlModifier);
        selected = pageValue("window.getSelection().toString()", "page text");
    }
    EXPECT_EQ(selected, "page text");
    QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
    for (int i = 0; i < 100 && QApplication::clipboard()->text().isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(QApplication::clipboard()->text(), "page text") << "Ctrl+C copies the page's selection";

    for (auto key : {Qt::Key_Delete, Qt::Key_X, Qt::Key_V, Qt::Key_Z})
        QTest::keyClick(page, key, key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier);
    QTest::qWait(100);
    EXPECT_EQ(form.editor()->textBytes(), script) << "Del, Ctrl+X, Ctrl+V and Ctrl+Z leave the editor alone";
    EXPECT_FALSE(form.editor()->hasSelection()) << "Ctrl+A selected nothing in the editor";

    QTest::keyClick(page, Qt::Key_F9);
    EXPECT_EQ(form.runner().lastOutput(), script.toStdString()) << "F9 from the viewer runs the script";
}

TEST_F(WindowKeys, PageTextFieldsKeepTheirOwnEditingKeys)
{
    QWidget *page = focusPage("<input id=f value='abc' autofocus>");
    ASSERT_NE(page, nullptr);
    evaluate(form.viewer(), "document.getElementById('f').focus(); document.getElementById('f').select(); 0");
    form.editor()->setTextBytes("editor\r\n");
    // Del is given again while the browser drops a freshly shown page's first input; a Del on
    // the emptied field changes nothing.
    QString value = QStringLiteral("abc");
    for (int tries = 0; tries < 5 && !value.isEmpty(); ++tries) {
        QTest::keyClick(page, Qt::Key_Delete);
        value = pageValue("document.getElementById('f').value", "");
    }
    EXPECT_EQ(value, "") << "Del deletes in the page's field";
    EXPECT_EQ(form.editor()->textBytes(), "editor\r\n");
}

TEST_F(WindowKeys, AListsEditFieldLeavesTheMenusKeysToTheMenu)
{
    form.editor()->setTextBytes("one\r\ntwo\r\n");
    form.functionsList()->setFocus();
    form.functionsList()->setEditText(QStringLiteral("typed"));
    QWidget *field = form.functionsList()->lineEdit();
    ASSERT_TRUE(field->hasFocus());

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(form.editor()->hasSelection()) << "Ctrl+A runs Select all on the editor";
    EXPECT_EQ(form.functionsList()->lineEdit()->selectedText(), "");
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(form.editor()->textBytes().trimmed(), "") << "Del runs Delete on the editor's selection";
    EXPECT_EQ(form.functionsList()->currentText(), "typed");

    QTest::keyClicks(field, "x");
    EXPECT_EQ(form.functionsList()->currentText(), "typedx") << "typing still goes to the list";
}

TEST_F(WindowKeys, EscClosesAnOpenPopupAndOnlyThenEndsTheProgram)
{
    // Counted, not run: ending the message loop would end the other tests of this process.
    QAction *exitItem = form.menuItem("ExitItem");
    QObject::disconnect(exitItem, &QAction::triggered, &form, nullptr);
    QSignalSpy exits(exitItem, &QAction::triggered);
    // Esc as the X server delivers it while a pop-up is open: to the window that has the
    // keyboard focus (a pop-up takes none), from where Qt hands it on.
    auto escapeIntoPopup = [] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return false;
        QWidget *focused = popup->parentWidget() ? popup->parentWidget()->window() : popup;
        QTest::keyClick(focused->windowHandle(), Qt::Key_Escape);
        QTest::qWait(20);
        return true;
    };

    form.functionsList()->setFocus();
    form.functionsList()->showPopup();
    ASSERT_TRUE(escapeIntoPopup()) << "the list's drop-down is open";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(exits.count(), 0);

    QMenu *fileMenu = form.menuBar()->findChild<QMenu *>("FileMenu");
    ASSERT_NE(fileMenu, nullptr);
    fileMenu->popup(form.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    ASSERT_TRUE(escapeIntoPopup()) << "the File menu is open";
    EXPECT_FALSE(fileMenu->isVisible());
    EXPECT_EQ(exits.count(), 0);

    form.templatesMenu()->popup(form.mapToGlobal(QPoint(10, 200)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.templatesMenu()));
    ASSERT_TRUE(escapeIntoPopup()) << "the editor's template menu is open";
    EXPECT_EQ(exits.count(), 0);

    // The open dialog's name completion: its list closes, the dialog stays.
    folder.write("script-one.php", "1");
    folder.write("script-two.php", "2");
    bool listWasOpen = false, dialogStayed = false;
    {
        DialogAnswer<QFileDialog> complete([&](QFileDialog *dialog) {
            dialog->setDirectory(folder.path());
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            if (name) {
                QTest::keyClicks(name, "scr");
                for (int i = 0; i < 100 && !QApplication::activePopupWidget(); ++i)
                    QTest::qWait(20);
            }
            listWasOpen = escapeIntoPopup();
            QTest::qWait(50);
            dialogStayed = dialog->isVisible();
            dialog->reject();
        });
        form.openButton()->click();
    }
    EXPECT_TRUE(listWasOpen) << "the completion list came up";
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(exits.count(), 0);

    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.editor()->setFocus();
    QTest::keyClick(form.editor(), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 1) << "an Esc that no pop-up takes ends the program";
}

// What the editor holds and can undo and redo, as one comparable text.
std::string editorState(const PhpEditor &editor)
{
    int fromLine = 0, fromIndex = 0, toLine = 0, toIndex = 0;
    editor.getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
    return editor.textBytes().toStdString() + "|undo " + (editor.canUndo() ? "yes" : "no") + "|redo " +
           (editor.canRedo() ? "yes" : "no") + "|selection " + std::to_string(fromLine) + ":" +
           std::to_string(fromIndex) + "-" + std::to_string(toLine) + ":" + std::to_string(toIndex);
}

TEST_F(WindowKeys, NoKeyPressedInThePageEverActsOnTheEditor)
{
    const struct {
        const char *key;
        Qt::Key code;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Del", Qt::Key_Delete, Qt::NoModifier},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier},
        {"Ctrl+Y", Qt::Key_Y, Qt::ControlModifier},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
    };
    enum class Page { Plain, FieldUsesIt, RendererBusy };
    const struct {
        const char *name;
        Page page;
        const char *html;
    } pages[] = {
        {"a plain page", Page::Plain, "<p>plain page</p>"},
        {"a field of the page", Page::FieldUsesIt, "<input id=f value='field text'>"},
        {"a page whose renderer is busy", Page::RendererBusy, "<p>busy page</p>"},
    };
    for (const auto &p : pages) {
        for (const auto &k : keys) {
            const std::string name = std::string(k.key) + " in " + p.name;
            // Two edits, the second undone: the editor has something to undo and to redo.
            form.editor()->setTextBytes("first\r\nsecond\r\n");
            form.editor()->setCursorPosition(0, 0);
            form.editor()->insert(QStringLiteral("A"));
            form.editor()->setCursorPosition(1, 0);
            form.editor()->insert(QStringLiteral("B"));
            form.editor()->undoStep();
            form.editor()->setSelection(0, 1, 1, 3);
            QApplication::clipboard()->setText(QStringLiteral("clip"));
            const std::string before = editorState(*form.editor());
            QWidget *page = focusPage(p.html);
            ASSERT_NE(page, nullptr) << name;
            if (p.page == Page::FieldUsesIt)
                evaluate(form.viewer(), "var f = document.getElementById('f'); f.focus(); f.select(); 0");
            if (p.page == Page::RendererBusy)
                form.viewer()->page()->runJavaScript(
                    "setTimeout(function () { var t = Date.now(); while (Date.now() - t < 1500); }, 0)");
            QTest::qWait(p.page == Page::RendererBusy ? 100 : 0);
            QTest::keyClick(page, k.code, k.modifiers);
            if (p.page == Page::RendererBusy) {
                // The user goes back to the editor while the page has not yet answered.
                form.editor()->setFocus();
                QTest::qWait(2000);
            } else {
                QTest::qWait(150);
            }
            EXPECT_EQ(editorState(*form.editor()), before) << name;
            if (k.code == Qt::Key_C) {
                EXPECT_NE(QApplication::clipboard()->text().toStdString(), "A\r\nse") << name;
            }
        }
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}

TEST_F(WindowKeys, AMenuKeyPressedInABusyPageStillRunsTheMenu)
{
    // The menu takes its keys before the page does, however busy the renderer is.
    const QByteArray script = "echo 'ran';\r\n";
    form.editor()->setTextBytes(script);
    QWidget *page = focusPage("<p>page</p>");
    ASSERT_NE(page, nullptr);
    form.viewer()->page()->runJavaScript(
        "setTimeout(function () { var t = Date.now(); while (Date.now() - t < 500); }, 0)");
    QTest::qWait(50);
    QTest::keyClick(page, Qt::Key_F9);
    EXPECT_EQ(form.runner().lastOutput(), script.toStdString()) << "F9 in the page runs the script";
}

TEST_F(WindowKeys, EscAndF5InThePageAreThePagesOwnAndTheEditorsElsewhere)
{
    QAction *exitItem = form.menuItem("ExitItem");
    // Counted, not run: ending the message loop would end the other tests of this process.
    QObject::disconnect(exitItem, &QAction::triggered, &form, nullptr);
    QSignalSpy exits(exitItem, &QAction::triggered);
    form.editor()->setTextBytes("one\r\ntwo\r\n");
    form.editor()->setCursorPosition(1, 0);

    // Each load counts itself in the tab's session storage; the page's own key handler
    // notes the keys it is given.
    QWidget *page = focusPage("<dialog id=d>a dialog</dialog><script>"
                              "var n = Number(sessionStorage.getItem('loads') || 0) + 1;"
                              "sessionStorage.setItem('loads', n); document.title = 'load ' + n; var keys = [];"
                              "addEventListener('keydown', function (e) { keys.push(e.key); });"
                              "document.getElementById('d').showModal();</script>");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(pageValue("String(document.getElementById('d').open)", "true"), "true");
    const QString firstLoad = pageValue("document.title", "load 1");

    // The browser may drop the very first input of a page it has only just shown: Esc is
    // given until the page has seen it (a second Esc on a closed dialog does nothing).
    QString seen;
    for (int tries = 0; tries < 5 && seen != "Escape"; ++tries) {
        QTest::keyClick(page, Qt::Key_Escape);
        seen = pageValue("keys.join(',')", "Escape");
    }
    EXPECT_EQ(seen, "Escape") << "the page's own handler was given Esc";
    EXPECT_EQ(pageValue("String(document.getElementById('d').open)", "false"), "false") << "Esc closed the dialog";
    QTest::qWait(150);
    EXPECT_EQ(exits.count(), 0) << "Esc in the page did not end the program";

    QTest::keyClick(page, Qt::Key_F5);
    const QString secondLoad = firstLoad == "load 1" ? QStringLiteral("load 2") : QStringLiteral("load ?");
    QString title;
    for (int i = 0; i < 250 && title != secondLoad; ++i) {
        QTest::qWait(20);
        title = evaluate(form.viewer(), "document.title").toString();
    }
    EXPECT_EQ(firstLoad, "load 1");
    EXPECT_EQ(title, secondLoad) << "F5 in the page loaded it again";
    EXPECT_TRUE(form.editor()->breakpoints().isEmpty()) << "F5 in the page set no breakpoint";

    form.editor()->setFocus();
    QTest::keyClick(form.editor(), Qt::Key_F5);
    ASSERT_EQ(form.editor()->breakpoints().size(), 1) << "F5 in the editor sets a breakpoint";
    EXPECT_EQ(form.editor()->breakpoints().first().line, 2) << "on the caret's line";
    QTest::keyClick(form.editor(), Qt::Key_Escape);
    EXPECT_EQ(exits.count(), 1) << "Esc in the editor ends the program";
}

} // namespace
