#pragma once
// The choice among several kept texts that "Восстановить текст" offers: a small list,
// the newest first, each text shown by when it was kept and by its first line.

#include "app/editing/KeptText.h"

#include <QList>
#include <QString>

class QWidget;

namespace zelto {

// How a kept text is shown in the list: the day and time it was kept, then its first
// line that is not blank (shortened when long), "(пустой текст)" for a text of blanks
// only, or why it cannot be read. This copy's own earlier text says so.
QString keptTextCaption(const KeptText::Offer &offer);

// Shows the offers in a modal dialog (object name "KeptTextChoice") over parent, the
// first one chosen: Enter or a double click takes the chosen one, Esc or "Отмена"
// nothing. The index taken in offers, or -1.
int chooseKeptText(QWidget *parent, const QList<KeptText::Offer> &offers);

} // namespace zelto
