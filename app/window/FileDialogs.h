#pragma once
// The Open and Save dialogs: Qt's own dialog (so that tests can drive it) with the
// program's file filters, shown modally with the name last chosen in it.

#include <QFileDialog>
#include <QStringList>

namespace zelto {

// The filters of the Open and the Save dialog, as they are shown.
QStringList openFilters();
QStringList saveFilters();

// A dialog of that mode and those filters (the first chosen), its default suffix "PHP";
// Save does not ask before overwriting.
QFileDialog *makeFileDialog(QWidget *parent, QFileDialog::AcceptMode mode, const QStringList &filters);

// Shows a file dialog modally; true when a file was chosen with OK. Its name field holds
// the name last chosen in it with OK (empty the first time): a name typed and then
// cancelled is not offered again.
bool runFileDialog(QFileDialog *dialog);

} // namespace zelto
