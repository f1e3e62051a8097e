#pragma once
// The Open and Save dialogs: Qt's own dialog (so that tests can drive it) with the
// program's file filters, shown modally with the name last chosen in it.

#include <QFileDialog>
#include <QStringList>

namespace zelto {

// The filters of the Open and the Save dialog, as they are shown.
QStringList openFilters();
QStringList saveFilters();

// A dialog of that mode and those filters (the first chosen), which match names whatever
// the case of their letters. Save's default suffix is "php" and it does not ask before
// overwriting; Open leaves a name as typed (see fileToOpen).
QFileDialog *makeFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QStringList &filters);

// The file Open takes for the name chosen in its dialog: a name without an extension
// is the script of that name, "name.php" when it exists, else "name.PHP", else the
// name with ".php" in any case of its letters, else the name itself when it exists,
// else "name.php" (which the open then reports missing). A name with an extension is
// taken as it is.
QString fileToOpen(const QString &chosen);

// Shows a file dialog modally; true when a file was chosen with OK. Its name field holds
// the name last chosen in it with OK (empty the first time): a name typed and then
// cancelled is not offered again. It shows startFolder when one is given, else the
// folder of the name last chosen (the working folder the first time).
bool runFileDialog(QFileDialog *dialog, const QString &startFolder = QString());

} // namespace zelto
