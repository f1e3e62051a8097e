#include "app/window/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace zelto {

namespace {
// The open dialog's filter: what it shows, then the patterns it applies. Qt takes the
// patterns from the last parentheses and, with HideNameFilterDetails, shows the rest.
const char *const OpenFilters[] = {
    "Файлы PHP (*.php; *.phtml; *.inc; *.php3) (*.phtml *.php *.php3 *.inc)",
    "Веб-страницы (*.htm; *.html; *.shtml; *.mht) (*.htm *.html *.shtml *.mht)",
};

const char *const SaveFilters[] = {
    "Файлы PHP - 4 (*.php) (*.php)", "Файлы PHP - 3 (*.php3) (*.php3)", "Файлы PHTML (*.phtml) (*.phtml)",
    "Файлы INC (*.inc) (*.inc)",     "Веьб-страница (*.html) (*.html)",
};

QStringList filterList(const char *const *begin, const char *const *end)
{
    QStringList list;
    for (auto it = begin; it != end; ++it)
        list << QString::fromUtf8(*it);
    return list;
}

// The full path last chosen with OK in a file dialog, kept on the dialog.
const char *const ChosenNameProperty = "zeltoChosenName";
} // namespace

QStringList openFilters()
{
    return filterList(std::begin(OpenFilters), std::end(OpenFilters));
}

QStringList saveFilters()
{
    return filterList(std::begin(SaveFilters), std::end(SaveFilters));
}

QFileDialog *makeFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QStringList &filters)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    if (mode == QFileDialog::AcceptSave) {
        dialog->setDefaultSuffix(QStringLiteral("php"));
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return dialog;
}

QString fileToOpen(const QString &chosen)
{
    const QFileInfo info(chosen);
    if (chosen.isEmpty() || info.fileName().contains(QLatin1Char('.')) || info.isDir())
        return chosen;
    for (const char *suffix : {".php", ".PHP"}) {
        const QString candidate = chosen + QLatin1String(suffix);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QString wanted = info.fileName() + QStringLiteral(".php");
    const QDir folder = info.dir();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return info.exists() ? chosen : chosen + QStringLiteral(".php");
}

// The dialog's name completion can leave its pop-up list open after the dialog has closed
// (seen without a window manager), which would then take the keys meant for the main
// window: close it.
bool runFileDialog(QFileDialog *dialog, const QString &startFolder)
{
    const QString chosen = dialog->property(ChosenNameProperty).toString();
    if (!startFolder.isEmpty())
        dialog->setDirectory(startFolder);
    // A full path sets the folder as well as the name.
    if (!chosen.isEmpty())
        dialog->selectFile(startFolder.isEmpty() ? chosen : QDir(startFolder).filePath(QFileInfo(chosen).fileName()));
    else if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear(); // selectFile() takes no empty name
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    if (accepted)
        dialog->setProperty(ChosenNameProperty, QFileInfo(dialog->selectedFiles().first()).absoluteFilePath());
    return accepted;
}

} // namespace zelto
