/*
 * Builds the menu bar in two passes over constant tables: the first creates the menus and records
 * their pointers by table position, the second appends items to them in table order. A row's place
 * therefore decides its place on screen. What an item does is settled by its row: a button number,
 * a field of the returned struct, or just an object name for the window to look up. The window
 * must build the menu before it connects its commands, since those look items up by name.
 */
#include "app/window/MainMenu.h"

#include "app/window/ToolStrip.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace zelto {

namespace {

struct MenuDesign {
    const char *name;
    const char *caption;
};

// An item; one without a caption is a separator of that name.
struct ItemDesign {
    // Counts from 0 and is not range-checked. A menu inserted before others shifts them: with a
    // new second row, an item saying 1 would land there and not in EditMenu.
    int menu; // index into Menus
    const char *name;
    // UTF-8 text; the letter after & picks the item while the menu is open, so it should differ
    // from the others in that menu.
    const char *caption;
    QKeyCombination key;
    // Has to match the number MainWindow::connectCommands binds: SaveItem's 3 leads to save there.
    int button; // the strip's button it clicks; 0: none
    // Where the debug run's item is handed on; null: not one of them.
    QAction *DebugRunActions::*debugRunItem = nullptr;
};

const MenuDesign Menus[] = {
    {"FileMenu", "&Файл"},     {"EditMenu", "&Правка"},  {"RunMenu", "&Запуск"},
    {"FormatMenu", "Фо&рмат"}, {"HelpMenu", "&Справка"},
};

// Keys must be unique across the table, because Qt runs neither of two enabled actions whose
// shortcuts clash in a window. Names are searched for as strings, so a renamed row still compiles
// but is no longer found.
const ItemDesign Items[] = {
    {0, "NewItem", "&Новый", Qt::CTRL | Qt::Key_N, 1},
    {0, "OpenItem", "&Открыть", Qt::CTRL | Qt::Key_O, 2},
    {0, "SaveItem", "&Сохранить", Qt::Key_F2, 3},
    {0, "RestoreTextItem", "&Восстановить текст", Qt::CTRL | Qt::SHIFT | Qt::Key_T, 0},
    {0, "PrintSeparator", nullptr, {}, 0},
    {0, "PrintItem", "&Печать", Qt::CTRL | Qt::Key_P, 6},
    {0, "ExitSeparator", nullptr, {}, 0},
    {0, "ExitItem", "Вы&ход", Qt::Key_Escape, 0},
    {1, "UndoItem", "&Отменить", Qt::CTRL | Qt::Key_Z, 7},
    {1, "RedoItem", "&Вернуть", Qt::CTRL | Qt::Key_Y, 8},
    {1, "ClipboardSeparator", nullptr, {}, 0},
    {1, "CopyItem", "&Копировать", Qt::CTRL | Qt::Key_C, 9},
    {1, "CutItem", "Вы&резать", Qt::CTRL | Qt::Key_X, 10},
    {1, "PasteItem", "Вс&тавить", Qt::CTRL | Qt::Key_V, 11},
    {1, "DeleteItem", "&Удалить", Qt::Key_Delete, 12},
    {1, "SelectionSeparator", nullptr, {}, 0},
    {1, "SelectAllItem", "Вы&делить всё", Qt::CTRL | Qt::Key_A, 17},
    {1, "ReplaceAllItem", "&Заменить", Qt::CTRL | Qt::Key_R, 16},
    {1, "GoToDefinitionItem", "&Перейти к определению", Qt::CTRL | Qt::Key_B, 0},
    {2, "RunItem", "&Выполнить скрипт", Qt::Key_F9, 4},
    {2, "RunWithTagsItem", "Выполнить скрипт с &тегами", Qt::Key_F10, 5},
    {2, "NextDiagnosticItem", "&Следующая ошибка", Qt::Key_F8, 0},
    {2, "PreviousDiagnosticItem", "&Предыдущая ошибка", Qt::SHIFT | Qt::Key_F8, 0},
    // The debug run: keys none of the other commands, the editor or the page take.
    {2, "DebugSeparator", nullptr, {}, 0},
    {2, "DebugItem", "&Отладка", Qt::SHIFT | Qt::Key_F9, 0, &DebugRunActions::debug},
    {2, "RunToCaretItem", "Выполнить до &курсора", Qt::Key_F4, 0, &DebugRunActions::runToCaret},
    {2, "BreakpointItem", "То&чка останова", Qt::Key_F5, 0, &DebugRunActions::breakpoint},
    {2, "BreakpointListItem", "Сп&исок точек останова…", {}, 0},
    {2, "StepIntoItem", "Шаг с &заходом", Qt::Key_F11, 0, &DebugRunActions::stepInto},
    {2, "StepOverItem", "Шаг с о&бходом", Qt::Key_F12, 0, &DebugRunActions::stepOver},
    {2, "StepOutItem", "Шаг с в&ыходом", Qt::SHIFT | Qt::Key_F11, 0, &DebugRunActions::stepOut},
    {2, "ContinueItem", "Продол&жить", Qt::Key_F7, 0, &DebugRunActions::continueRun},
    {2, "StopDebugItem", "Оста&новить", Qt::SHIFT | Qt::Key_F5, 0, &DebugRunActions::stop},
    {2, "AllExceptionsItem", "Останов на все&х исключениях", {}, 0, &DebugRunActions::allExceptions},
    {3, "ColoursItem", "&Настройки", Qt::Key_F3, 0},
    {3, "NumberLinesItem", "&Пронумеровать строки", Qt::Key_F6, 14},
    {4, "AboutItem", "&О программе", Qt::Key_F1, 15},
};

} // namespace

DebugRunActions buildMainMenu(QMenuBar *bar, const ToolStrip &strip)
{
    DebugRunActions debugRun;
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *menus[std::size(Menus)];
    for (std::size_t i = 0; i < std::size(Menus); ++i) {
        menus[i] = bar->addMenu(QString::fromUtf8(Menus[i].caption));
        menus[i]->setObjectName(QString::fromLatin1(Menus[i].name));
    }
    for (const ItemDesign &design : Items) {
        QMenu *menu = menus[design.menu];
        if (!design.caption) {
            menu->addSeparator()->setObjectName(QString::fromLatin1(design.name));
            continue;
        }
        QAction *item = menu->addAction(QString::fromUtf8(design.caption));
        item->setObjectName(QString::fromLatin1(design.name));
        item->setShortcut(QKeySequence(design.key));
        item->setShortcutContext(Qt::WindowShortcut);
        // The button is also the connection's context, so the link ends with it. A disabled button
        // ignores click(), and so the item does nothing then. Connecting such an item to its
        // command as well would run it twice.
        if (QToolButton *target = design.button > 0 ? strip.button(design.button) : nullptr)
            QObject::connect(item, &QAction::triggered, target, [target] { target->click(); });
        // The row names the field to fill: for StepIntoItem this sets debugRun.stepInto.
        if (design.debugRunItem)
            debugRun.*design.debugRunItem = item;
    }
    return debugRun;
}

} // namespace zelto
