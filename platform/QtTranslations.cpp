#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zelto {

QLocale programLanguage()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QStringList installQtTranslations(const QLocale &locale)
{
    QStringList installed;
    auto *app = QCoreApplication::instance();
    if (!app)
        return installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // qtbase holds the dialogs and the standard buttons; qtwebengine the viewer's own
    // menu. QScintilla's texts are not shown: the editor has the program's pop-up menu.
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        auto *translator = new QTranslator(app);
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed << QString::fromLatin1(catalogue);
        } else {
            delete translator;
        }
    }
    return installed;
}

} // namespace zelto
