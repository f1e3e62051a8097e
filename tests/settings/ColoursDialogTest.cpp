// The highlight colours dialog: its rows, showing and placing, live picks, OK's writes,
// no cancel, refused writes.
#include "settings/ColoursDialog.h"

#include "SettingsTestSupport.h"
#include "TestAttributes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelto;
using settings_test::DesignAttributes;
using settings_test::designColors;
using settings_test::ScratchFolder;

namespace {

class ColoursDialogTest : public ::testing::Test {
protected:
    std::array<ColourBox *, 8> boxes() const
    {
        return {form.commentsBox, form.identifiersBox, form.invalidSymbolsBox, form.keywordsBox,
                form.numbersBox,  form.stringsBox,     form.symbolsBox,        form.variablesBox};
    }

    // Picks an entry the way a user does with the keyboard; the box must have the focus
    // for that, as it has when the user works in it.
    static void pick(ColourBox *box, const char *identifier)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home);
        const int target = box->findText(QString::fromLatin1(identifier));
        while (box->currentIndex() < target)
            QTest::keyClick(box, Qt::Key_Down);
    }

    ScratchFolder folder;
    QString name = QStringLiteral("ZeltoPHP.INI");
    DesignAttributes attributes;
    ColoursDialog form{HighlightAttributeSet::of(attributes), nullptr, folder.path(name)};
};

TEST_F(ColoursDialogTest, RowsAndButtonAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), "Настройка подсветки");
    const QStringList captions = {"Комментарии",    "Идентификаторы", "Неправильные символы",
                                  "Ключевые слова", "Числа",          "Строки",
                                  "Символы",        "Переменные"};
    const QLabel *labels[] = {form.commentsLabel, form.identifiersLabel, form.invalidSymbolsLabel, form.keywordsLabel,
                              form.numbersLabel,  form.stringsLabel,     form.symbolsLabel,        form.variablesLabel};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(labels[n]->text(), captions[n]);
        EXPECT_EQ(labels[n]->pos(), QPoint(8, 16 + 24 * n));
        EXPECT_EQ(boxes()[n]->geometry(), QRect(144, 8 + 24 * n, 145, 22));
    }
    EXPECT_EQ(form.okButton->text(), "ОК");
    EXPECT_EQ(form.okButton->geometry(), QRect(112, 208, 75, 25));
    EXPECT_FALSE(form.okButton->isDefault());
    EXPECT_FALSE(form.okButton->autoDefault());

    // Tab order: the button first, then the boxes from top to bottom.
    QWidget *w = form.okButton;
    for (ColourBox *box : boxes()) {
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
        EXPECT_EQ(w, box);
    }
}

TEST_F(ColoursDialogTest, FirstShowingCentredLaterOnesWhereLeft)
{
    form.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form.frameGeometry().size(), QSize(305, 272));
    EXPECT_EQ(form.frameGeometry().center(), QRect(screen.topLeft(), QSize(305, 272))
                                                 .translated((screen.width() - 305) / 2, (screen.height() - 272) / 2)
                                                 .center());

    form.move(40, 50); // as the user leaves it
    form.resize(400, 300);
    const QRect left = form.frameGeometry();
    form.close();
    form.show();
    EXPECT_EQ(form.frameGeometry(), left);
}

TEST_F(ColoursDialogTest, ShowingSelectsTheCurrentColours)
{
    struct Case {
        const char *what;
        std::vector<ColourNumber> colors;
        QStringList shown;
    };
    const Case cases[] = {
        {"design colours",
         designColors,
         {"clTeal", "clPurple", "clRed", "clNavy", "clMaroon", "clGray", "clWindowText", "clFuchsia"}},
        {"first start: every attribute read 0", std::vector<ColourNumber>(8, 0), QStringList(8, "clBlack")},
        {"colours no entry has",
         {rgbColour(1, 2, 3), clBtnFace, systemColor(25), clCream, 0, 0, 0, 0},
         {"", "clBtnFace", "", "clCream", "clBlack", "clBlack", "clBlack", "clBlack"}},
    };
    HighlightAttribute *rows[] = {&attributes.comment, &attributes.identifier, &attributes.invalidSymbol,
                                  &attributes.key,     &attributes.number,     &attributes.string,
                                  &attributes.symbol,  &attributes.variable};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 8; ++n)
            rows[n]->setForeground(c.colors[n]);
        form.show();
        QStringList shown;
        for (ColourBox *box : boxes())
            shown << box->currentText();
        EXPECT_EQ(shown, c.shown);
        form.hide();
    }
}

TEST_F(ColoursDialogTest, PickChangesTheColourAtOnceAndOkStoresIt)
{
    QStringList seen;
    int result = -1;
    QTimer::singleShot(0, [&] {
        pick(form.symbolsBox, "clWindowText");
        attributes.symbol.setForeground(clRed); // picked, then changed elsewhere:
        pick(form.symbolsBox, "clWindowText");  // picked again
        seen << QString::number(attributes.symbol.foreground()) << QString::number(folder.exists(name));
        QTest::mouseClick(form.okButton, Qt::LeftButton);
    });
    attributes.symbol.setForeground(clBlue);
    result = form.exec();

    EXPECT_EQ(seen, (QStringList{QString::number(clWindowText), "0"})); // live, nothing written yet
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    IniFile settingsFile(nullptr, folder.path(name));
    EXPECT_EQ(settingsFile.readInt("ATTRIBUTES", "Symbols"), -16777208);
}

TEST_F(ColoursDialogTest, OkWritesTheAttributesInStoredOrder)
{
    attributes.string.setForeground(rgbColour(1, 2, 3)); // no entry: the box shows nothing
    form.show();
    ASSERT_EQ(form.stringsBox->currentIndex(), -1);
    form.okButton->click();
    EXPECT_EQ(folder.read(name), "[ATTRIBUTES]\n"
                                 "Comments=8421376\n"
                                 "Identifiers=8388736\n"
                                 "InvalidSymbols=255\n"
                                 "Keywords=8388608\n"
                                 "Numbers=128\n"
                                 "Symbols=-16777208\n"
                                 "Variables=16711935\n"
                                 "Strings=197121\n");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ColoursDialogTest, NoCancelEscAndCloseKeepThePicks)
{
    folder.write(name, "[ATTRIBUTES]\nNumbers=255\n");
    const QByteArray before = folder.read(name);
    form.show();
    pick(form.numbersBox, "clLime");
    QTest::keyClick(&form, Qt::Key_Escape);
    QTest::keyClick(form.numbersBox, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());

    form.close(); // the close button
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(attributes.number.foreground(), clLime);
    EXPECT_EQ(folder.read(name), before);

    form.show(); // shows the picks, OK pressed or not
    EXPECT_EQ(form.numbersBox->currentText(), "clLime");
}

TEST_F(ColoursDialogTest, EnterPressesOnlyTheFocusedButton)
{
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.commentsBox->setFocus();
    QTest::keyClick(form.commentsBox, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(folder.exists(name));
    form.okButton->setFocus();
    QTest::keyClick(form.okButton, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(folder.exists(name));
}

TEST_F(ColoursDialogTest, RefusedWriteKeepsTheDialogOpen)
{
    ColoursDialog refused(HighlightAttributeSet::of(attributes), nullptr, folder.unwritableIniPath());
    refused.show();
    pick(refused.commentsBox, "clYellow");
    settings_test::MessageBoxCatcher boxes;
    refused.okButton->click();
    EXPECT_TRUE(refused.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList{"Unable to write to " + refused.settingsFile->fileName() + "."});
    EXPECT_EQ(attributes.comment.foreground(), clYellow); // the editor keeps the pick
}

} // namespace
