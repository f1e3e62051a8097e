// The debug panel with values made by hand: the frames and their selection, the value
// tree with its pages, the watches, the commands and the signals they send.

#include "app/debug/DebugPanel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace zelto;
using debugger::DebugValue;
using debugger::StackFrame;
using debugger::WatchResult;
using Kind = ValueTreeModel::RowKind;

namespace {

DebugValue scalar(const QString &name, const QString &type, const QString &text, const QString &expression = {})
{
    return {name, expression.isEmpty() ? name : expression, type, {}, text, 0};
}

DebugValue array(const QString &name, int count, const QString &expression = {})
{
    return {name, expression.isEmpty() ? name : expression, "array",
            {},   QStringLiteral("array (%1)").arg(count),  count};
}

// The elements $name[first] .. $name[first + count - 1], as the session pages them.
QVector<DebugValue> elements(const QString &name, int first, int count)
{
    QVector<DebugValue> page;
    page.reserve(count);
    for (int i = first; i < first + count; ++i)
        page.append(
            scalar(QString::number(i), "int", QString::number(i * 10), QStringLiteral("%1[%2]").arg(name).arg(i)));
    return page;
}

// A row's three columns as "name|type|value".
std::string rowText(const QAbstractItemModel &model, const QModelIndex &index)
{
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
        cells << model.data(index.siblingAtColumn(column)).toString();
    return cells.join('|').toStdString();
}

std::string namesUnder(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.data(model.index(row, 0, parent)).toString();
    return names.join(' ').toStdString();
}

QModelIndex rowNamed(const QAbstractItemModel &model, const QString &name, const QModelIndex &parent = {})
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        if (model.data(model.index(row, 0, parent)).toString() == name)
            return model.index(row, 0, parent);
    }
    return {};
}

std::vector<std::pair<QString, int>> asked(const QSignalSpy &spy)
{
    std::vector<std::pair<QString, int>> calls;
    for (const QList<QVariant> &call : spy)
        calls.emplace_back(call[0].toString(), call[1].toInt());
    return calls;
}
using Asked = std::vector<std::pair<QString, int>>;

const QVector<StackFrame> ThreeFrames = {
    {0, "inner", "file:///tmp/zelto/run.php", 7, true},
    {1, "Box->middle", "file:///srv/lib/box.php", 21, false},
    {2, "{main}", "file:///tmp/zelto/run.php", 12, true},
};

TEST(StackModel, ShowsFunctionFileAndLineOfEachFrame)
{
    // The editor's frames are named by their file when the text is a file's, and only
    // text never saved is "текст редактора"; other files by name, their path as hint.
    struct Case {
        bool saved;
        std::string editorFile, editorHint;
    };
    for (const Case &c : {Case{true, "run.php", "/tmp/zelto/run.php"},
                          Case{false, "текст редактора", "текст редактора, не сохранённый в файл"}}) {
        SCOPED_TRACE(c.saved ? "saved" : "never saved");
        StackModel model;
        model.setEditorTextSaved(c.saved);
        model.setFrames(ThreeFrames);
        ASSERT_EQ(model.rowCount(), 3);
        EXPECT_EQ(rowText(model, model.index(0, 0)), "inner|" + c.editorFile + "|7");
        EXPECT_EQ(model.data(model.index(0, 1), Qt::ToolTipRole).toString().toStdString(), c.editorHint);
        EXPECT_EQ(rowText(model, model.index(1, 0)), "Box->middle|box.php|21") << "a file by its name";
        EXPECT_EQ(model.data(model.index(1, 1), Qt::ToolTipRole).toString().toStdString(), "/srv/lib/box.php");
        EXPECT_EQ(rowText(model, model.index(2, 0)), "{main}|" + c.editorFile + "|12");
    }
    StackModel model;
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join('|').toStdString(), "Функция|Файл|Строка");
    model.setFrames({{0, "f", "/plain/path.php", 3, false}});
    EXPECT_EQ(rowText(model, model.index(0, 0)), "f|path.php|3") << "a path that is not an address";
}

class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(900, 400);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    template <class T>
    T *child(const char *name)
    {
        return panel.findChild<T *>(QString::fromLatin1(name));
    }
    void click(QTreeView *view, const QModelIndex &index)
    {
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    }
    DebugPanel panel;
};

TEST_F(Panel, AClickOnAFrameSelectsItAndTellsItsDepth)
{
    QSignalSpy selected(&panel, &DebugPanel::frameSelected);
    panel.setFrames(ThreeFrames);
    EXPECT_EQ(panel.selectedDepth(), 0) << "the innermost frame first";
    EXPECT_EQ(selected.count(), 0) << "the pause's own frame is not asked for again";
    auto *view = child<QTreeView>("CallStack");
    ASSERT_NE(view, nullptr);
    click(view, panel.stackModel()->index(2, 1));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 2);
    EXPECT_EQ(panel.selectedDepth(), 2);
    click(view, panel.stackModel()->index(2, 0));
    EXPECT_EQ(selected.count(), 1) << "the selected frame again: nothing new";
    panel.selectFrame(1);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[1][0].toInt(), 1);
    panel.selectFrame(7);
    EXPECT_EQ(panel.selectedDepth(), 1) << "an unknown depth: nothing";
    panel.setFrames(ThreeFrames);
    EXPECT_EQ(panel.selectedDepth(), 0) << "the next pause starts at the innermost again";
    EXPECT_EQ(selected.count(), 2);
    panel.setFrames({});
    EXPECT_EQ(panel.selectedDepth(), -1);
}

TEST_F(Panel, ACellTooLongForItsColumnIsCopiedWhole)
{
    // A value far wider than the panel, and a frame's file: Ctrl+C copies the current
    // cell's whole text; a frame's hint is its file's path in full.
    const QString longValue = QStringLiteral("'") + QString(400, QLatin1Char('x')) + QStringLiteral("'");
    panel.setFrames(ThreeFrames);
    panel.showVariables({scalar("$long", "string", longValue)}, {});
    const struct {
        const char *list;
        QModelIndex cell;
        QString copied, hint; // no hint checked when empty
    } cases[] = {
        {"Variables", panel.variablesModel()->index(0, ValueTreeModel::ValueColumn), longValue, {}},
        {"CallStack", panel.stackModel()->index(1, StackModel::FileColumn), QStringLiteral("box.php"),
         QStringLiteral("/srv/lib/box.php")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        auto *view = child<QTreeView>(c.list);
        ASSERT_NE(view, nullptr);
        view->scrollTo(c.cell);
        if (!c.hint.isEmpty()) {
            const QPoint at = view->visualRect(c.cell).center();
            QTest::mouseMove(view->viewport(), at + QPoint(1, 0));
            QTest::mouseMove(view->viewport(), at);
            EXPECT_EQ(view->viewport()->toolTip().toStdString(), c.hint.toStdString());
        }
        click(view, c.cell);
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.copied.toStdString());
    }
}

TEST(ValueTree, ShowsLocalsThenTheFoldedSuperglobals)
{
    ValueTreeModel model(QStringLiteral("Имя"));
    DebugValue object{"$box", "$box", "object", "Box", "\\Box::__set_state(array(...))", 2};
    model.setValues({scalar("$a", "int", "41"), scalar("$s", "string", "'it''s'"), object, array("$list", 3)},
                    {array("$_GET", 1), array("$_SERVER", 40)}, QStringLiteral("Суперглобальные"));
    EXPECT_EQ(namesUnder(model), "$a $s $box $list Суперглобальные");
    EXPECT_EQ(rowText(model, model.index(0, 0)), "$a|int|41");
    EXPECT_EQ(rowText(model, model.index(1, 0)), "$s|string|'it''s'");
    EXPECT_EQ(rowText(model, model.index(2, 0)), "$box|object Box|\\Box::__set_state(array(...))");
    EXPECT_FALSE(model.hasChildren(model.index(0, 0))) << "a scalar has no expander";
    EXPECT_TRUE(model.hasChildren(model.index(2, 0)));
    EXPECT_TRUE(model.hasChildren(model.index(3, 0)));
    const QModelIndex group = model.index(4, 0);
    EXPECT_EQ(model.rowKind(group), Kind::Group);
    EXPECT_EQ(namesUnder(model, group), "$_GET $_SERVER") << "there at once, under their own row";
    EXPECT_FALSE(model.canFetchMore(group));
    QStringList headers;
    for (int column = 0; column < model.columnCount(); ++column)
        headers << model.headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(headers.join('|').toStdString(), "Имя|Тип|Значение");

    model.setValues({scalar("$b", "null", "NULL")});
    EXPECT_EQ(namesUnder(model), "$b") << "no superglobals, no group row";
}

TEST(ValueTree, OpensAnArrayPageByPage)
{
    ValueTreeModel model(QStringLiteral("Имя"));
    QSignalSpy wanted(&model, &ValueTreeModel::childrenWanted);
    model.setValues({array("$big", 250), scalar("$n", "int", "1")});
    const QModelIndex big = model.index(0, 0);
    ASSERT_TRUE(model.canFetchMore(big));
    EXPECT_FALSE(model.canFetchMore(model.index(1, 0)));
    model.fetchMore(big);
    model.fetchMore(big);
    EXPECT_EQ(asked(wanted), (Asked{{"$big", 0}})) << "asked once";
    EXPECT_FALSE(model.canFetchMore(big));

    EXPECT_TRUE(model.showChildren("$big", 0, elements("$big", 0, 100), true));
    ASSERT_EQ(model.rowCount(big), 101);
    EXPECT_EQ(rowText(model, model.index(0, 0, big)), "0|int|0");
    EXPECT_EQ(model.data(model.index(99, 0, big), ValueTreeModel::ExpressionRole).toString().toStdString(), "$big[99]");
    const QModelIndex more = model.index(100, 0, big);
    EXPECT_EQ(model.rowKind(more), Kind::More);
    EXPECT_EQ(model.data(more).toString().toStdString(), "…ещё");
    EXPECT_FALSE(model.hasChildren(more));

    model.requestMore(more);
    model.requestMore(more);
    model.requestMore(model.index(3, 0, big)); // not a "…ещё" row
    EXPECT_EQ(asked(wanted), (Asked{{"$big", 0}, {"$big", 1}}));
    EXPECT_FALSE(model.showChildren("$big", 2, elements("$big", 200, 50), false)) << "not the page asked for";
    EXPECT_FALSE(model.showChildren("$other", 1, elements("$other", 0, 5), false));
    EXPECT_EQ(model.rowCount(big), 101);

    EXPECT_TRUE(model.showChildren("$big", 1, elements("$big", 100, 100), true));
    EXPECT_EQ(model.rowCount(big), 201) << "one \"…ещё\" row, at the end";
    EXPECT_EQ(model.data(model.index(150, 0, big)).toString().toStdString(), "150");
    model.requestMore(model.index(200, 0, big));
    EXPECT_TRUE(model.showChildren("$big", 2, elements("$big", 200, 50), false));
    EXPECT_EQ(model.rowCount(big), 250) << "the last page: no \"…ещё\" row";
    EXPECT_EQ(model.data(model.index(249, 0, big)).toString().toStdString(), "249");
    EXPECT_FALSE(model.showChildren("$big", 2, elements("$big", 200, 50), false)) << "a page comes once";
}

TEST(ValueTree, AnswersForReplacedRowsAreDropped)
{
    ValueTreeModel model(QStringLiteral("Имя"));
    model.setValues({array("$a", 3)});
    model.fetchMore(model.index(0, 0));
    model.setValues({array("$a", 3)}); // the next pause, before the answer
    EXPECT_FALSE(model.showChildren("$a", 0, elements("$a", 0, 3), false));
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_TRUE(model.canFetchMore(model.index(0, 0))) << "opened again, it asks again";
}

TEST(ValueTree, AnEmptyArrayHasNoExpanderAndAChildAnswerOfNoneEndsTheRow)
{
    ValueTreeModel model(QStringLiteral("Имя"));
    model.setValues({array("$none", 0), array("$two", 2)});
    EXPECT_FALSE(model.hasChildren(model.index(0, 0)));
    EXPECT_FALSE(model.canFetchMore(model.index(0, 0)));
    model.fetchMore(model.index(1, 0));
    EXPECT_TRUE(model.showChildren("$two", 0, {}, false));
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    EXPECT_FALSE(model.canFetchMore(model.index(1, 0))) << "its page came: not asked again";
}

TEST(ValueTree, AFailedWatchShowsTheEnginesMessageOrSaysItGaveNoValue)
{
    ValueTreeModel model(QStringLiteral("Выражение"));
    const DebugValue noMessage{"", "", "array", "", "", 3};
    model.setWatchResults(
        {{"intdiv(1, 0)", {"", "", "", "", "Division by zero", 0}, true}, {"$gone[0]", noMessage, true}});
    EXPECT_EQ(rowText(model, model.index(0, 0)), "intdiv(1, 0)||Division by zero");
    EXPECT_EQ(rowText(model, model.index(1, 0)), "$gone[0]||выражение не дало значения");
    EXPECT_EQ(model.rowKind(model.index(1, 0)), Kind::Failed);
    EXPECT_FALSE(model.hasChildren(model.index(1, 0))) << "a failed one opens nothing";
}

TEST(ValueTree, AFailedEvaluationSaysWhyAndAThrownOneShowsTheExceptionsMessage)
{
    ValueTreeModel model(QStringLiteral("Выражение"));
    using Failure = WatchResult::Failure;
    const struct {
        Failure failure;
        const char *text;
        const char *shown;
    } cases[] = {
        {Failure::Thrown, "DivisionByZeroError: Division by zero", "DivisionByZeroError: Division by zero"},
        {Failure::NotPhp, "", "ошибка в выражении: PHP не может его разобрать"},
        {Failure::Undefined, "can not get property", "не определено в этом кадре"},
        {Failure::Other, "stack depth invalid", "stack depth invalid"},
    };
    for (const auto &c : cases) {
        model.setWatchResults({{"$w", {"", "", "", "", c.text, 0}, true, c.failure}});
        EXPECT_EQ(model.data(model.index(0, ValueTreeModel::ValueColumn)).toString(), QString::fromUtf8(c.shown));
        EXPECT_NE(model.data(model.index(0, 0)).toString(), "error evaluating code");
    }
}

TEST(ValueTree, OnlyAScalarsValueCellIsEditableAndAnEditIsToldNotTaken)
{
    ValueTreeModel model(QStringLiteral("Имя"));
    model.setValues({scalar("$i", "int", "41"), scalar("$s", "string", "'a'"), scalar("$n", "null", "NULL"),
                     array("$list", 2), scalar("$u", "uninitialized", ""), scalar("$o->p", "float", "1.5", "$o->p")});
    const auto value = [&](int row) { return model.index(row, ValueTreeModel::ValueColumn); };
    EXPECT_FALSE(model.flags(value(0)) & Qt::ItemIsEditable) << "not editable until the list says so";
    model.setValuesEditable(true);
    for (int row : {0, 1, 2, 5})
        EXPECT_TRUE(model.flags(value(row)) & Qt::ItemIsEditable) << row;
    for (int row : {3, 4})
        EXPECT_FALSE(model.flags(value(row)) & Qt::ItemIsEditable) << row;
    EXPECT_FALSE(model.flags(model.index(0, ValueTreeModel::NameColumn)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(value(1), Qt::EditRole).toString(), "'a'") << "a string is edited in its quotes";

    QSignalSpy edited(&model, &ValueTreeModel::valueEdited);
    EXPECT_FALSE(model.setData(value(5), "2.5"));
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0], (QList<QVariant>{"$o->p", "2.5", "float"}));
    EXPECT_EQ(model.data(value(5)).toString(), "1.5") << "the row waits for the value set";
    model.setData(value(0), "41");
    model.setData(value(3), "[]");
    EXPECT_EQ(edited.size(), 1) << "the same text, or an array's cell: nothing to set";
}

TEST_F(Panel, TheEvaluateLineAsksTheResultComesWithItsTypeAndTheExceptionLineComesAndGoes)
{
    QSignalSpy asked(&panel, &DebugPanel::evaluateRequested);
    auto *field = child<QLineEdit>("EvaluateExpression");
    field->setText("  count($list) ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toString(), "count($list)");
    auto *result = child<QLabel>("EvaluateResult");
    panel.showEvaluation({"count($list)", scalar("count($list)", "int", "3"), false});
    EXPECT_EQ(result->text(), "(int) 3");
    panel.showEvaluation({"intdiv(1, 0)",
                          {"", "", "", "", "DivisionByZeroError: Division by zero", 0},
                          true,
                          WatchResult::Failure::Thrown});
    EXPECT_EQ(result->text(), "DivisionByZeroError: Division by zero");

    auto *exception = child<QLabel>("ExceptionLine");
    panel.showException({"RuntimeException", "boom", true});
    EXPECT_FALSE(exception->isHidden());
    EXPECT_EQ(exception->text(), "Неперехваченное исключение RuntimeException: boom");
    panel.setPaused(false);
    EXPECT_TRUE(exception->isHidden()) << "the run goes on: the exception is no longer the pause's";
    panel.showNotice("a value not set");
    EXPECT_FALSE(child<QLabel>("DebugNotice")->isHidden());
    panel.setFrames({{0, "{main}", "/tmp/x.php", 2, true}});
    EXPECT_TRUE(panel.notice().isEmpty()) << "a new pause";
}

TEST_F(Panel, OpeningARowAsksForItAndItStaysOpenAtTheNextPause)
{
    QSignalSpy wanted(&panel, &DebugPanel::childrenWanted);
    auto *view = child<QTreeView>("Variables");
    ASSERT_NE(view, nullptr);
    ValueTreeModel *model = panel.variablesModel();
    panel.showVariables({array("$list", 2), array("$other", 1)}, {array("$_GET", 1)});
    view->expand(rowNamed(*model, "$list"));
    EXPECT_EQ(asked(wanted), (Asked{{"$list", 0}})) << "the view's opening asks";
    panel.showChildren("$list", 0, {array("0", 2, "$list[0]"), scalar("1", "int", "5", "$list[1]")}, false);
    view->expand(rowNamed(*model, "0", rowNamed(*model, "$list")));
    view->expand(rowNamed(*model, "Суперглобальные"));
    view->expand(rowNamed(*model, "$_GET", rowNamed(*model, "Суперглобальные")));
    EXPECT_EQ(asked(wanted), (Asked{{"$list", 0}, {"$list[0]", 0}, {"$_GET", 0}}));
    view->collapse(rowNamed(*model, "$_GET", rowNamed(*model, "Суперглобальные")));

    wanted.clear();
    panel.showVariables({array("$list", 2), array("$other", 1)}, {array("$_GET", 1)});
    EXPECT_EQ(asked(wanted), (Asked{{"$list", 0}})) << "the open row is opened and asked for again";
    EXPECT_TRUE(view->isExpanded(rowNamed(*model, "$list")));
    EXPECT_TRUE(view->isExpanded(rowNamed(*model, "Суперглобальные")));
    EXPECT_FALSE(view->isExpanded(rowNamed(*model, "$_GET", rowNamed(*model, "Суперглобальные"))))
        << "a row closed by the user stays closed";
    panel.showChildren("$list", 0, {array("0", 2, "$list[0]"), scalar("1", "int", "6", "$list[1]")}, false);
    EXPECT_EQ(asked(wanted), (Asked{{"$list", 0}, {"$list[0]", 0}})) << "and the open rows inside it, as they come";
}

TEST_F(Panel, TheMoreRowAsksForTheNextPageWhenClicked)
{
    QSignalSpy wanted(&panel, &DebugPanel::childrenWanted);
    auto *view = child<QTreeView>("Variables");
    ValueTreeModel *model = panel.variablesModel();
    panel.showVariables({array("$big", 100000)}, {});
    const QModelIndex big = model->index(0, 0);
    view->expand(big);
    const int widgetsBefore = static_cast<int>(view->findChildren<QWidget *>().size());
    panel.showChildren("$big", 0, elements("$big", 0, 100000), true);
    EXPECT_EQ(model->rowCount(big), 100001);
    EXPECT_EQ(static_cast<int>(view->findChildren<QWidget *>().size()), widgetsBefore) << "rows, not widgets";
    click(view, model->index(100000, 0, big));
    EXPECT_EQ(asked(wanted), (Asked{{"$big", 0}, {"$big", 1}}));
}

TEST_F(Panel, WatchesAreAddedAndRemovedAndShowTheirValues)
{
    QSignalSpy changed(&panel, &DebugPanel::watchesChanged);
    auto *field = child<QLineEdit>("WatchExpression");
    auto *add = child<QPushButton>("AddWatchButton");
    auto *remove = child<QPushButton>("RemoveWatchButton");
    auto *view = child<QTreeView>("Watches");
    ASSERT_TRUE(field && add && remove && view);

    QTest::keyClicks(field, " $a + 1 ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text().toStdString(), "") << "the field empties once the watch is added";
    field->setText("count($list)");
    add->click();
    field->setText("$a + 1");
    add->click();
    EXPECT_EQ(field->text().toStdString(), "$a + 1") << "a refused one stays in the field";
    field->setText("   ");
    add->click();
    EXPECT_EQ(panel.watches(), (QStringList{"$a + 1", "count($list)"})) << "trimmed; repeats and blanks refused";
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toStringList(), (QStringList{"$a + 1", "count($list)"}));

    ValueTreeModel *model = panel.watchesModel();
    EXPECT_EQ(rowText(*model, model->index(0, 0)), "$a + 1||") << "no value before the pause gives one";
    panel.showWatchResults({{"count($list)", scalar("", "int", "3"), false},
                            {"$a + 1", {"", "", "", "", "Undefined variable $a", 0}, true},
                            {"$gone", scalar("", "int", "9"), false}});
    EXPECT_EQ(namesUnder(*model), "$a + 1 count($list)") << "the user's order; only the user's watches";
    EXPECT_EQ(rowText(*model, model->index(0, 0)), "$a + 1||Undefined variable $a");
    EXPECT_EQ(model->rowKind(model->index(0, 0)), Kind::Failed);
    EXPECT_EQ(model->data(model->index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor(0xc0, 0, 0));
    EXPECT_EQ(rowText(*model, model->index(1, 0)), "count($list)|int|3");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString().toStdString(), "Выражение");

    view->setCurrentIndex(model->index(0, 1));
    remove->click();
    EXPECT_EQ(panel.watches(), QStringList{"count($list)"});
    EXPECT_EQ(rowText(*model, model->index(0, 0)), "count($list)|int|3") << "the others keep their values";
    view->setFocus();
    view->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(panel.watches().isEmpty());
    EXPECT_EQ(changed.count(), 4);
    EXPECT_FALSE(panel.removeWatch("never there"));

    panel.setWatches({"$x", " $x ", "", "$y"});
    EXPECT_EQ(panel.watches(), (QStringList{"$x", "$y"}));
    EXPECT_EQ(changed.count(), 4) << "restoring them tells nothing";
}

TEST_F(Panel, AWatchOfAnArrayOpensLikeAVariable)
{
    QSignalSpy wanted(&panel, &DebugPanel::childrenWanted);
    panel.setWatches({"$list"});
    panel.showWatchResults({{"$list", array("", 2, "$list"), false}});
    panel.showVariables({array("$list", 2)}, {});
    child<QTreeView>("Watches")->expand(panel.watchesModel()->index(0, 0));
    EXPECT_EQ(asked(wanted), (Asked{{"$list", 0}}));
    panel.showChildren("$list", 0, elements("$list", 0, 2), false);
    EXPECT_EQ(panel.watchesModel()->rowCount(panel.watchesModel()->index(0, 0)), 2);
    EXPECT_EQ(panel.variablesModel()->rowCount(panel.variablesModel()->index(0, 0)), 0)
        << "the variable's row did not ask: it takes nothing";
}

TEST_F(Panel, EachButtonSendsItsCommandStepsOnlyWhilePaused)
{
    const struct {
        DebugPanel::Command command;
        const char *caption;
        void (DebugPanel::*signal)();
    } cases[] = {
        {DebugPanel::Command::StepInto, "Шаг с заходом", &DebugPanel::stepIntoRequested},
        {DebugPanel::Command::StepOver, "Шаг с обходом", &DebugPanel::stepOverRequested},
        {DebugPanel::Command::StepOut, "Шаг с выходом", &DebugPanel::stepOutRequested},
        {DebugPanel::Command::Continue, "Продолжить", &DebugPanel::continueRequested},
        {DebugPanel::Command::Stop, "Остановить", &DebugPanel::stopRequested},
    };
    for (const auto &c : cases) {
        QAction *action = panel.action(c.command);
        ASSERT_NE(action, nullptr) << c.caption;
        EXPECT_EQ(action->text().toStdString(), c.caption);
        const bool stop = c.command == DebugPanel::Command::Stop;
        panel.setPaused(false);
        EXPECT_EQ(action->isEnabled(), stop) << c.caption << ": while running only stopping";
        panel.setPaused(true);
        EXPECT_TRUE(action->isEnabled()) << c.caption;

        QSignalSpy sent(&panel, c.signal);
        auto *button = panel.findChild<QToolButton *>(QString(), Qt::FindChildrenRecursively);
        for (QToolButton *b : panel.findChildren<QToolButton *>())
            if (b->defaultAction() == action)
                button = b;
        ASSERT_EQ(button->defaultAction(), action) << c.caption << " has a button";
        EXPECT_FALSE(button->accessibleName().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(sent.count(), 1) << c.caption;
    }
}

TEST_F(Panel, ClearingForgetsThePauseButKeepsTheWatches)
{
    panel.setFrames(ThreeFrames);
    panel.showVariables({scalar("$a", "int", "1")}, {});
    panel.setWatches({"$a"});
    panel.showWatchResults({{"$a", scalar("", "int", "1"), false}});
    panel.setPaused(true);
    panel.clear();
    EXPECT_EQ(panel.stackModel()->rowCount(), 0);
    EXPECT_EQ(panel.selectedDepth(), -1);
    EXPECT_EQ(panel.variablesModel()->rowCount(), 0);
    EXPECT_EQ(panel.watches(), QStringList{"$a"});
    EXPECT_EQ(rowText(*panel.watchesModel(), panel.watchesModel()->index(0, 0)), "$a||");
    EXPECT_FALSE(panel.isPaused());
}

TEST_F(Panel, EveryControlHasAnAccessibleName)
{
    for (QWidget *widget : panel.findChildren<QWidget *>()) {
        // Qt's own parts (a list's header, the tool bar's overflow button) are named by Qt.
        if (qobject_cast<QHeaderView *>(widget) || widget->objectName().startsWith("qt_"))
            continue;
        if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractItemView *>(widget) ||
            qobject_cast<QLineEdit *>(widget)) {
            EXPECT_FALSE(widget->accessibleName().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
}

} // namespace
