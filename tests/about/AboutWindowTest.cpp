// The about window: its layout, its links, how it closes, and that nothing of it
// outlives a display.
#include "app/window/AboutWindow.h"
#include "platform/Application.h"
#include "platform/Colors.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

QLabel *labelWithText(QDialog *window, const QString &text)
{
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

class AboutWindow : public ::testing::Test {
protected:
    // Opens the about window and runs `whileOpen` on it once it is shown; whileOpen
    // must close it. False when it did not run or the window had to be closed for it.
    bool open(const std::function<void(QDialog *)> &whileOpen, QAction *webSiteAction = nullptr,
              QAction *emailAction = nullptr)
    {
        bool ran = false, timedOut = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (ran || !window || !window->isVisible())
                return;
            ran = true;
            poll.stop();
            whileOpen(window);
        });
        poll.start(10);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            if (QWidget *window = QApplication::activeModalWidget())
                window->close();
        });
        watchdog.start(5000);
        showAboutWindow(&mainWindow, webSiteAction, emailAction);
        return ran && !timedOut;
    }

    static void pressOk(QDialog *window) { window->findChild<QPushButton *>()->click(); }

    QWidget mainWindow;
};

} // namespace

TEST_F(AboutWindow, ShowsItsTwelveLabelsAndTheButton)
{
    struct Expected {
        QString text;
        int left, top;
        bool link;
    };
    const Expected labels[] = {
        {"Программа", 8, 8, false},     {"Разработчик", 8, 32, false},     {"Версия", 8, 56, false},
        {"Дата выхода", 8, 80, false},  {"Веб-сайт", 8, 104, false},       {"E-mail", 8, 128, false},
        {"Zelto PHP", 184, 8, false},   {developerName(), 184, 32, false}, {"2.0", 184, 56, false},
        {"02.08.2003", 184, 80, false}, {makerWebSite(), 184, 104, true},  {developerEmail(), 184, 128, true},
    };
    ASSERT_TRUE(open([&](QDialog *window) {
        EXPECT_EQ(window->windowTitle(), "Zelto PHP 2.0");
        EXPECT_EQ(window->frameGeometry(), QRect(400, 300, 428, 238));
        EXPECT_EQ(window->font().family(), "Courier New");
        EXPECT_EQ(window->font().pixelSize(), 13);
        EXPECT_EQ(window->palette().color(QPalette::Window), colorToQColor(clBtnFace));
        EXPECT_EQ(window->findChildren<QLabel *>().size(), 12);

        for (const Expected &e : labels) {
            SCOPED_TRACE(e.text.toStdString());
            QLabel *label = labelWithText(window, e.text);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->pos(), QPoint(e.left, e.top));
            EXPECT_EQ(label->size(), label->sizeHint()) << "sized to its text";
            EXPECT_EQ(label->font().family(), "Courier New");
            EXPECT_EQ(label->font().pixelSize(), 13);
            EXPECT_EQ(label->font().underline(), e.link);
            EXPECT_EQ(label->testAttribute(Qt::WA_SetCursor), e.link);
            if (e.link) {
                EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
            }
        }

        auto *ok = window->findChild<QPushButton *>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        EXPECT_EQ(ok->geometry(), QRect(136, 176, 145, 25));
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(ok->icon().isNull());
        EXPECT_EQ(window->focusWidget(), ok);
        pressOk(window);
    }));
}

// Every open builds the window anew, at the same place, and frees all of it on close.
TEST_F(AboutWindow, EachOpenBuildsTheSameWindowAndLeavesNothingBehind)
{
    const int widgetsBefore = QApplication::allWidgets().size();
    QRect firstBounds;
    QStringList firstTexts;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(open([&](QDialog *window) {
            QStringList texts;
            for (QLabel *label : window->findChildren<QLabel *>())
                texts << QString("%1@%2,%3").arg(label->text()).arg(label->x()).arg(label->y());
            if (i == 0) {
                firstBounds = window->frameGeometry();
                firstTexts = texts;
            }
            EXPECT_EQ(window->frameGeometry(), firstBounds) << "open " << i;
            EXPECT_EQ(texts, firstTexts) << "open " << i;
            pressOk(window);
        }));
        EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore) << "after open " << i;
    }
    EXPECT_TRUE(mainWindow.findChildren<QObject *>().isEmpty());
}

TEST_F(AboutWindow, EnterClosesItEscapeDoesNot)
{
    bool stillOpenAfterEscape = false;
    ASSERT_TRUE(open([&](QDialog *window) {
        QTest::keyClick(window, Qt::Key_Escape);
        stillOpenAfterEscape = window->isVisible();
        QWidget *focus = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_Return);
    }));
    EXPECT_TRUE(stillOpenAfterEscape);
}

TEST_F(AboutWindow, TheCloseBoxClosesIt)
{
    EXPECT_TRUE(open([](QDialog *window) { window->close(); }));
}

// The links run the main window's actions; the actions' commands open the address the
// link shows, the e-mail one behind "mailto:". The window stays open.
TEST_F(AboutWindow, LinksOpenTheAddressesTheyShow)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    QAction webSiteAction("WebSiteAction"), emailAction("EmailAction");
    QObject::connect(&webSiteAction, &QAction::triggered, [] { openMakerWebSite(); });
    QObject::connect(&emailAction, &QAction::triggered, [] { writeDeveloperEmail(); });

    ASSERT_TRUE(open(
        [&](QDialog *window) {
            QTest::mouseClick(labelWithText(window, makerWebSite()), Qt::LeftButton);
            EXPECT_TRUE(window->isVisible());
            QTest::mouseClick(labelWithText(window, developerEmail()), Qt::LeftButton);
            EXPECT_TRUE(window->isVisible());
            QTest::mouseClick(labelWithText(window, "Zelto PHP"), Qt::LeftButton); // a plain label does nothing
            pressOk(window);
        },
        &webSiteAction, &emailAction));
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("mailto");

    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl("http://www.example.com"));
    EXPECT_EQ(catcher.opened[0].toString(), makerWebSite());
    EXPECT_EQ(catcher.opened[1].toString(), "mailto:" + developerEmail());
    EXPECT_TRUE(developerEmail().endsWith("@example.com"));
}

TEST_F(AboutWindow, LinksWithoutActionsDoNothing)
{
    EXPECT_TRUE(open([](QDialog *window) {
        QTest::mouseClick(labelWithText(window, makerWebSite()), Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());
        pressOk(window);
    }));
}

// A press that ends outside the link is no click.
TEST_F(AboutWindow, ReleaseOutsideTheLinkIsNoClick)
{
    int triggered = 0;
    QAction webSiteAction("WebSiteAction");
    QObject::connect(&webSiteAction, &QAction::triggered, [&] { ++triggered; });
    EXPECT_TRUE(open(
        [&](QDialog *window) {
            QLabel *link = labelWithText(window, makerWebSite());
            QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
            QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 20, 2));
            pressOk(window);
        },
        &webSiteAction));
    EXPECT_EQ(triggered, 0);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "AboutWindowTest.moc"
