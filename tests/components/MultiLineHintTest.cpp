// The multi-line hint: its handler on a table of hints, its properties, its place in
// the application's show-hint event, and a hint shown through the application.
#include "components/MultiLineHint.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelto;

namespace {

constexpr int kScreenHeight = 768;

// What the application prepares before the handler runs: a control 22 high.
HintInfo preparedInfo(QPoint hintPos = QPoint(300, 200))
{
    HintInfo info;
    info.cursorPos = QPoint(5, 6);
    info.hintPos = hintPos;
    info.hintMaxWidth = 1024;
    info.hintColor = clInfoBk;
    info.cursorRect = QRect(0, 0, 23, 22);
    info.hideTimeout = 2500;
    return info;
}

struct Shaped {
    QString text;
    bool canShow;
    HintInfo info;
};

Shaped shape(const MultiLineHint &hint, const QString &text, QPoint hintPos = QPoint(300, 200))
{
    Shaped s{text, true, preparedInfo(hintPos)};
    hint.showHint(s.text, s.canShow, s.info);
    return s;
}

} // namespace

TEST(MultiLineHint, ConstructionValues)
{
    MultiLineHint hint;
    EXPECT_TRUE(hint.active());
    EXPECT_EQ(hint.separator(), '*');
    EXPECT_EQ(hint.color(), clWindow);
    EXPECT_EQ(hint.font().family(), "Arial");
    EXPECT_EQ(hint.font().pointSize(), 8);
    EXPECT_FALSE(hint.font().bold() || hint.font().italic() || hint.font().underline() || hint.font().strikeOut());
    EXPECT_FALSE(hint.onFontChange());
    EXPECT_EQ(hint.screenHeight(), QGuiApplication::primaryScreen()->geometry().height());
}

TEST(MultiLineHintHandler, SeparatorsBecomeCarriageReturns)
{
    struct Case {
        char separator;
        const char *text;
        const char *shown;
    };
    const Case cases[] = {
        {'*', "Новый", "Новый"},
        {'*', "Выполнить *скрипт *с тегами", "Выполнить \rскрипт \rс тегами"},
        {'*', "Пронумеровать *строки", "Пронумеровать \rстроки"},
        {'*', "a**b", "a\r\rb"},
        {'*', "*a", "\ra"},
        {'*', "a*", "a\r"},
        {'*', "", ""},
        {'\r', "a\rb*c", "a\rb*c"},
        {'#', "a*b#c#", "a*b\rc\r"},
    };
    MultiLineHint hint(kScreenHeight, nullptr);
    hint.setColor(clWhite);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        hint.setSeparator(c.separator);
        const Shaped s = shape(hint, QString::fromUtf8(c.text));
        EXPECT_EQ(s.text, QString::fromUtf8(c.shown));
        EXPECT_FALSE(s.text.contains('\n')) << "only carriage returns are put in";
        // Every active hint gets the colour and follows the pointer, separator or not.
        EXPECT_EQ(s.info.hintColor, clWhite);
        EXPECT_EQ(s.info.cursorRect.top(), 999);
        EXPECT_TRUE(s.info.cursorRect.isEmpty());
        // Left alone.
        EXPECT_TRUE(s.canShow);
        EXPECT_EQ(s.info.hintPos, QPoint(300, 200));
        EXPECT_EQ(s.info.hintMaxWidth, 1024);
        EXPECT_EQ(s.info.hideTimeout, 2500);
        EXPECT_EQ(s.info.cursorPos, QPoint(5, 6));
    }
}

TEST(MultiLineHintHandler, KeepsTheHintClearOfTheBottomEdge)
{
    const std::pair<int, int> cases[] = {{0, 0}, {400, 400}, {758, 758}, {759, 757}, {768, 757}, {2000, 757}};
    MultiLineHint hint(kScreenHeight, nullptr);
    for (const auto &[top, shownTop] : cases) {
        const Shaped s = shape(hint, "x", QPoint(123, top));
        EXPECT_EQ(s.info.hintPos, QPoint(123, shownTop)) << "top " << top;
    }
}

TEST(MultiLineHintHandler, InactiveLeavesTheHintAsPrepared)
{
    MultiLineHint hint(kScreenHeight, nullptr);
    hint.setActive(false);
    hint.setColor(clWhite);
    const QFont before = QToolTip::font();
    hint.font().setFamily("Century Gothic");
    const Shaped s = shape(hint, "Выполнить *скрипт", QPoint(10, 765));
    EXPECT_EQ(s.text, "Выполнить *скрипт");
    EXPECT_EQ(s.info.hintColor, clInfoBk);
    EXPECT_EQ(s.info.cursorRect, QRect(0, 0, 23, 22)) << "does not follow the pointer";
    EXPECT_EQ(s.info.hintPos, QPoint(10, 765));
    EXPECT_EQ(QToolTip::font(), before);
}

TEST(MultiLineHintHandler, HandsItsFontToTheHintWindow)
{
    MultiLineHint hint(kScreenHeight, nullptr);
    hint.font().setFamily("Century Gothic");
    hint.font().setPixelSize(11);
    shape(hint, "x");
    EXPECT_EQ(QToolTip::font().family(), "Century Gothic");
    EXPECT_EQ(QToolTip::font().pixelSize(), 11);

    // Turning the component off later does not undo it.
    hint.setActive(false);
    hint.font().setPixelSize(20);
    shape(hint, "x");
    EXPECT_EQ(QToolTip::font().pixelSize(), 11);
}

TEST(MultiLineHintFont, AssigningRaisesOnFontChange)
{
    MultiLineHint hint(kScreenHeight, nullptr);
    int raised = 0;
    QObject *sender = nullptr;
    hint.setOnFontChange([&](QObject *s) { ++raised, sender = s; });

    hint.font().setFamily("Georgia"); // through the owned object: raises nothing
    EXPECT_EQ(raised, 0);

    hint.setFont(nullptr);
    EXPECT_EQ(raised, 1) << "no font still raises the event";
    EXPECT_EQ(sender, &hint);
    EXPECT_EQ(hint.font().family(), "Georgia") << "no font copies nothing";

    QFont other("Century Gothic");
    other.setPixelSize(11);
    other.setItalic(true);
    hint.setFont(&other);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(hint.font(), other);
}

TEST(MultiLineHintFont, AssigningWithoutAHandlerIsHarmless)
{
    MultiLineHint hint(kScreenHeight, nullptr);
    QFont other("Georgia");
    hint.setFont(&other);
    hint.setFont(nullptr);
    EXPECT_EQ(hint.font().family(), "Georgia");
}

TEST(MultiLineHintInstances, TheLastCreatedWinsAndDetachesWhenDestroyed)
{
    auto *app = Application::instance();
    auto first = std::make_unique<MultiLineHint>(kScreenHeight, nullptr);
    first->setSeparator('#');
    auto second = std::make_unique<MultiLineHint>(kScreenHeight, nullptr);
    EXPECT_FALSE(first->isInstalled());
    EXPECT_TRUE(second->isInstalled());

    QString text = "a#b*c";
    bool canShow = true;
    HintInfo info = preparedInfo();
    app->onShowHint()(text, canShow, info);
    EXPECT_EQ(text, "a#b\rc") << "the second instance shaped the hint";

    first.reset(); // not the installed one: the second stays
    EXPECT_TRUE(second->isInstalled());
    second.reset();
    EXPECT_FALSE(app->onShowHint()) << "no handler left on a destroyed component";
}

TEST(MultiLineHintInstances, DetachesOnlyItsOwnHandler)
{
    auto *app = Application::instance();
    int foreignCalls = 0;
    {
        MultiLineHint hint(kScreenHeight, nullptr);
        app->setOnShowHint([&](QString &, bool &, HintInfo &) { ++foreignCalls; });
    }
    ASSERT_TRUE(app->onShowHint()) << "someone else's handler stays";
    QString text;
    bool canShow = true;
    HintInfo info;
    app->onShowHint()(text, canShow, info);
    EXPECT_EQ(foreignCalls, 1);
    app->setOnShowHint({});
}

// The whole road: a control's tooltip event through the application and the handler
// to the hint window on the screen.
class ShownHint : public ::testing::Test {
protected:
    void SetUp() override
    {
        hint = std::make_unique<MultiLineHint>(kScreenHeight, nullptr);
        hint->setColor(clWhite);
        hint->font().setFamily("Century Gothic");
        hint->font().setPixelSize(11);
        button.setToolTip("Выполнить *скрипт");
        button.setGeometry(50, 50, 23, 22);
        button.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    }
    void TearDown() override { QToolTip::hideText(); }

    void rest(QPoint local)
    {
        QHelpEvent event(QEvent::ToolTip, local, button.mapToGlobal(local));
        QApplication::sendEvent(&button, &event);
    }

    QWidget *tipWindow() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible())
                return w;
        return nullptr;
    }

    std::unique_ptr<MultiLineHint> hint;
    QWidget button;
};

TEST_F(ShownHint, ShowsLinesOnTheComponentsColourInItsFont)
{
    rest(QPoint(5, 5));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Выполнить \nскрипт");
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::white));
    QWidget *tip = tipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->font().family(), "Century Gothic");
    EXPECT_EQ(tip->font().pixelSize(), 11);
    // The hint's top-left lies where the hint information says: below the pointer.
    EXPECT_EQ(tip->pos(), button.mapToGlobal(QPoint(5, 5)) + QPoint(0, 20));
}

TEST_F(ShownHint, InactiveShowsTheTextAsItIs)
{
    hint->setActive(false);
    rest(QPoint(5, 5));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "Выполнить *скрипт");
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), colorToQColor(clInfoBk));
}

TEST_F(ShownHint, StaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    button.move(screen.right() - 30, screen.bottom() - 30);
    QTest::qWait(10);
    rest(QPoint(20, 20));
    QWidget *tip = tipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(screen.contains(tip->frameGeometry())) << "hint window at " << tip->x() << "," << tip->y();
}
