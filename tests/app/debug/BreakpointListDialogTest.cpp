// The list of every file's breakpoints: its rows, what editing a cell and the buttons
// make of them, and the hit counts as the list reads them.

#include "app/debug/BreakpointListDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace zelto;

namespace {

const FileBreakpoints Three{{QString(), {{2, {}}}},
                            {QStringLiteral("/srv/lib.php"), {{4, QStringLiteral("$i > 1")}, {9, {}}}}};

// Returns void because ASSERT_NE needs it. A missing button ends only this helper, not the test
// that called it.
void click(BreakpointListDialog &list, const char *button)
{
    auto *b = list.findChild<QPushButton *>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

TEST(BreakpointList, ShowsARowForEachAndGivesBackWhatItsCellsSay)
{
    BreakpointListDialog list(Three);
    QTableWidget *table = list.table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("текст редактора"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("/srv/lib.php"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("4"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("$i > 1"));
    EXPECT_EQ(list.breakpoints(), Three) << "untouched, the same";

    table->item(2, 0)->setCheckState(Qt::Unchecked);
    table->item(2, 3)->setText(QStringLiteral(">= 3"));
    table->item(2, 4)->setText(QStringLiteral("i = $i"));
    // A condition of blanks alone must read back as no condition, not as two spaces.
    table->item(1, 2)->setText(QStringLiteral("  "));
    const QVector<LineBreakpoint> lib = list.breakpoints().value(QStringLiteral("/srv/lib.php"));
    ASSERT_EQ(lib.size(), 2);
    EXPECT_TRUE(lib[0].condition.isEmpty());
    EXPECT_FALSE(lib[1].enabled);
    // The one cell ">= 3" comes back as two fields, the operator and the number.
    EXPECT_EQ(lib[1].hitCondition, QStringLiteral(">="));
    EXPECT_EQ(lib[1].hitValue, 3);
    EXPECT_EQ(lib[1].logMessage, QStringLiteral("i = $i"));
}

TEST(BreakpointList, TheButtonsEnableDisableAndRemove)
{
    BreakpointListDialog list(Three);
    click(list, "DisableAllButton");
    for (const QVector<LineBreakpoint> &file : list.breakpoints())
        for (const LineBreakpoint &b : file)
            EXPECT_FALSE(b.enabled) << b.line;
    click(list, "EnableAllButton");
    // Equal to the start again because the entries of Three keep the default enabled state.
    EXPECT_EQ(list.breakpoints(), Three);
    list.table()->selectRow(1);
    click(list, "RemoveButton");
    EXPECT_EQ(list.breakpoints(),
              (FileBreakpoints{{QString(), {{2, {}}}}, {QStringLiteral("/srv/lib.php"), {{9, {}}}}}));
    // The files go with their last breakpoints: the map itself is empty, with no keys left over
    // empty lists.
    click(list, "RemoveAllButton");
    EXPECT_TRUE(list.breakpoints().isEmpty());
}

TEST(BreakpointList, DeleteInTheListRemovesTheSelectedRows)
{
    BreakpointListDialog list(Three);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The list takes the focus only in a window already shown, hence the wait before it.
    list.table()->setFocus();
    list.table()->selectRow(0);
    QTest::keyClick(list.table(), Qt::Key_Delete);
    EXPECT_EQ(list.breakpoints(),
              (FileBreakpoints{{QStringLiteral("/srv/lib.php"), {{4, QStringLiteral("$i > 1")}, {9, {}}}}}));
    QTest::keyClick(list.table(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list.table(), Qt::Key_Delete);
    EXPECT_TRUE(list.breakpoints().isEmpty());
}

TEST(BreakpointList, AHitCountReadsAsTheEngineTakesIt)
{
    // Blanks around the text are ignored and a bare number means "at least": "5" reads as >= 5. A
    // zero, an operator not known ("<") or a value that is no number leaves no hit count at all,
    // an empty operator and 0.
    const struct {
        const char *text;
        const char *condition;
        int value;
    } cases[] = {
        {">= 3", ">=", 3}, {"==2", "==", 2}, {" % 4 ", "%", 4}, {"5", ">=", 5},
        {"", "", 0},       {"0", "", 0},     {"< 3", "", 0},    {">= x", "", 0},
    };
    for (const auto &c : cases) {
        // A new breakpoint for each text, so that nothing read from the one before can pass for a
        // result.
        LineBreakpoint b{1, {}};
        BreakpointListDialog::readHitText(QString::fromLatin1(c.text), b);
        EXPECT_EQ(b.hitCondition, QString::fromLatin1(c.condition)) << c.text;
        EXPECT_EQ(b.hitValue, c.value) << c.text;
        // Writing gives one form whatever was typed: "5" comes back as ">= 5" and " % 4 " as "%
        // 4". Texts that gave no hit count have nothing to write back.
        if (b.hasHitCount()) {
            EXPECT_EQ(BreakpointListDialog::hitText(b),
                      QString::fromLatin1(c.condition) + ' ' + QString::number(c.value));
        }
    }
}

} // namespace
