#pragma once
// "Последние файлы" under "Файл": the files last opened or saved, newest first, each item
// holding its file as its data. The window opens an item's file as Open does.

#include <QStringList>

#include <functional>

class QMenu;
class QMenuBar;

namespace zelto {

// Adds the submenu to the bar's "Файл" menu (before its print items) and returns it.
// Each time "Файл" opens, the submenu is filled anew with files() (newest first), items
// "&1 <path>" ... "1&0 <path>"; without a file it is disabled.
QMenu *addRecentFilesMenu(QMenuBar *bar, std::function<QStringList()> files);

} // namespace zelto
