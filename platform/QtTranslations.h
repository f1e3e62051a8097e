#pragma once
// Qt's own texts (the standard dialogs' buttons, the file dialog, the browser's menu) in
// the program's language, Russian, whatever the system's locale: the translations Qt
// installs (Debian's qt6-translations-l10n) loaded into the application.

#include <QLocale>
#include <QStringList>

namespace zelto {

// The language the program speaks (its menus, messages and usage are Russian): the
// locale whose catalogues installQtTranslations is given at start, so that Qt's dialogs
// never mix English into them under "C.UTF-8" or "en_US.UTF-8".
QLocale programLanguage();

// Loads Qt's catalogues "qtbase" and "qtwebengine" for the locale's languages (the first
// of its UI languages that has a catalogue) from Qt's translations folder
// (QLibraryInfo::TranslationsPath) and installs them into the running application, which
// owns them. A catalogue that is missing is left out: Qt then speaks English. Returns the
// names of the catalogues installed ("qtbase" ...). Call once, after the application
// object exists.
QStringList installQtTranslations(const QLocale &locale);

} // namespace zelto
