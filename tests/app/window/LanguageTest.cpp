// One language: whatever the system's locale (this program's tests run under
// LANG=C.UTF-8, en_US.UTF-8 and ru_RU.UTF-8), Qt's own texts in the program's dialogs are
// Russian once Qt's translations are loaded for the program's language, as the program
// does at start.
#include "app/support/AppTestSupport.h"
#include "app/window/FileDialogs.h"
#include "app/window/InputBoxes.h"
#include "platform/QtTranslations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

using namespace zelto;

namespace {

// The texts of a dialog's buttons, the mnemonic marks taken out.
QStringList buttonTexts(const QWidget *dialog)
{
    QStringList texts;
    for (const QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->isVisible())
            texts << button->text().remove(QLatin1Char('&'));
    }
    return texts;
}

class Language : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The locale the test was started under, as Qt reads it (the C locale under
        // C.UTF-8): the program's dialogs must not follow it.
        std::cout << "system locale: " << QLocale::system().name().toStdString() << '\n';
        installed = installQtTranslations(programLanguage());
    }
    static QStringList installed;
};
QStringList Language::installed;

TEST_F(Language, QtsOwnTranslationsAreLoadedForTheProgramsLanguage)
{
    EXPECT_TRUE(installed.contains(QStringLiteral("qtbase"))) << installed.join(' ').toStdString();
    EXPECT_TRUE(installed.contains(QStringLiteral("qtwebengine"))) << installed.join(' ').toStdString();
    // A language Qt has no catalogue for loads nothing and leaves Qt's English.
    EXPECT_TRUE(installQtTranslations(QLocale(QLocale::Zulu)).isEmpty());
}

TEST_F(Language, TheOpenAndSaveDialogsSpeakRussian)
{
    struct Case {
        QFileDialog::AcceptMode mode;
        QStringList filters;
        const char *accept;
    };
    const Case cases[] = {
        {QFileDialog::AcceptOpen, openFilters(), "Открыть"},
        {QFileDialog::AcceptSave, saveFilters(), "Сохранить"},
    };
    for (const Case &c : cases) {
        QWidget parent;
        QFileDialog *dialog = makeFileDialog(&parent, c.mode, c.filters);
        dialog->show();
        const QStringList buttons = buttonTexts(dialog);
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.accept))) << buttons.join('|').toStdString();
        EXPECT_TRUE(buttons.contains(QStringLiteral("Отмена"))) << buttons.join('|').toStdString();
        // The labels of its fields too ("Имя файла:", "Тип файлов:" ...), not "File name:".
        QStringList labels;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text().remove(QLatin1Char('&'));
        const QString shown = labels.join('|');
        for (const char *english : {"File name", "Files of type", "Look in"})
            EXPECT_FALSE(shown.contains(QString::fromLatin1(english))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Имя файла"))) << shown.toStdString();
        dialog->reject();
    }
}

TEST_F(Language, TheReplaceBoxAndTheErrorBoxSpeakRussian)
{
    QStringList seen;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QInputDialog *>(w); box && box->isVisible()) {
                seen = buttonTexts(box);
                box->reject();
            }
        }
    });
    askText(nullptr, QStringLiteral("Замена"), QStringLiteral("Заменить:"));
    EXPECT_TRUE(seen.contains(QStringLiteral("Отмена"))) << seen.join('|').toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("Cancel")));

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Zelto PHP 2.0"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.show();
    EXPECT_TRUE(buttonTexts(&box).contains(QStringLiteral("Отмена"))) << buttonTexts(&box).join('|').toStdString();
}

} // namespace
