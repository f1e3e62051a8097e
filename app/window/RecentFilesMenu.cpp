/*
 * Builds a submenu of file paths inside an existing menu and rebuilds its items from the caller's
 * function whenever that parent menu is about to show.
 */
#include "app/window/RecentFilesMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace zelto {

namespace {

void fillRecentFiles(QMenu *menu, const QStringList &files)
{
    // Deletes the previous items, so no pointer to one may be kept across a refill.
    menu->clear();
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The number is the item's key; a "&" of the path is shown as it is.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString path = files[i];
        path.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *item = menu->addAction(number + QLatin1Char(' ') + path);
        // The data keeps the path unescaped: "a&b" is captioned "a&&b" but stored as "a&b".
        item->setData(files[i]);
    }
    menu->setEnabled(!files.isEmpty());
}

} // namespace

QMenu *addRecentFilesMenu(QMenuBar *bar, std::function<QStringList()> files)
{
    auto *fileMenu = bar->findChild<QMenu *>(QStringLiteral("FileMenu"));
    auto *menu = new QMenu(QStringLiteral("Пос&ледние файлы"), fileMenu);
    menu->setObjectName(QStringLiteral("RecentFilesMenu"));
    menu->menuAction()->setObjectName(QStringLiteral("RecentFilesItem"));
    auto *before = fileMenu->findChild<QAction *>(QStringLiteral("PrintSeparator"));
    fileMenu->insertMenu(before, menu);
    fillRecentFiles(menu, files());
    // Must follow the direct files() call above, since the capture moves files away; menu as
    // context ends the connection with it.
    QObject::connect(fileMenu, &QMenu::aboutToShow, menu,
                     [menu, files = std::move(files)] { fillRecentFiles(menu, files()); });
    return menu;
}

} // namespace zelto
