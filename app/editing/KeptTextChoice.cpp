/*
 * Lets the user pick one of several kept texts. chooseKeptText makes one list row per offer
 * through keptTextCaption, which reads the offer's file and cuts it down to a single line. The
 * rows stand in the order of the offers, so the chosen row's number is also the index into the
 * caller's list.
 */
#include "app/editing/KeptTextChoice.h"

#include "platform/Exceptions.h"
#include "platform/FileReading.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr int LongestLine = 70;

QString firstLineOf(const QByteArray &text)
{
    for (const QByteArray &line : text.split('\n')) {
        // simplified() trims the line and folds inner runs of whitespace, so the limit applies to
        // what is shown: 80 characters become the first 70 and an ellipsis.
        const QString shown = QString::fromUtf8(line).simplified();
        if (shown.isEmpty())
            continue;
        return shown.size() > LongestLine ? shown.left(LongestLine) + QChar(0x2026) : shown;
    }
    return QStringLiteral("(пустой текст)");
}

} // namespace

QString keptTextCaption(const KeptText::Offer &offer)
{
    QString line;
    try {
        line = firstLineOf(readRegularFile(offer.file));
    } catch (const FileOpenError &) {
        // An unreadable file still gets its row; without one, the later rows would no longer match
        // their offers.
        line = QStringLiteral("(не читается)"); // its restore says why
    }
    QString caption = offer.keptAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" — ") + line;
    if (offer.ownBefore)
        caption += QStringLiteral("  (в этом окне до открытия или сохранения файла)");
    return caption;
}

int chooseKeptText(QWidget *parent, const QList<KeptText::Offer> &offers)
{
    // Owns the widgets created below, which are destroyed with it on either return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("KeptTextChoice"));
    dialog.setWindowTitle(QStringLiteral("Восстановить текст"));
    auto *column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Какой текст вернуть в редактор? Последние сверху."), &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("KeptTexts"));
    for (const KeptText::Offer &offer : offers)
        list->addItem(keptTextCaption(offer));
    // An empty list has no row 0: currentRow() then stays -1, the same answer as a cancel.
    list->setCurrentRow(0);
    // Measured from the captions, so the rows must be added first.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
    column->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Восстановить"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    list->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return list->currentRow();
}

} // namespace zelto
