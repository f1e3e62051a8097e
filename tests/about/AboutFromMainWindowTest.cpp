// The about window as the main window opens it: F1 (through the Help menu item) and
// the toolbar button show the same window at the same place.
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "platform/Application.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zelto;

namespace {

struct SeenWindow {
    bool shown = false;
    QString title;
    QRect bounds;
    QStringList labels; // text@left,top
};

// Runs `open`, which is to show the about window modally; records the window and
// closes it with its OK button.
SeenWindow openWith(const std::function<void()> &open)
{
    SeenWindow seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *window = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (seen.shown || !window || !window->isVisible())
            return;
        seen.shown = true;
        seen.title = window->windowTitle();
        seen.bounds = window->frameGeometry();
        for (QLabel *label : window->findChildren<QLabel *>())
            seen.labels << QString("%1@%2,%3").arg(label->text()).arg(label->x()).arg(label->y());
        window->findChild<QPushButton *>()->click();
    });
    poll.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    watchdog.start(10000);
    open();
    return seen;
}

void writeEmpty(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(AboutFromMainWindow, F1AndTheToolbarButtonShowTheSameWindow)
{
    QTemporaryDir folder;
    const QString oldFolder = QDir::currentPath();
    QDir::setCurrent(folder.path());
    for (const char *list : {"functions.lst", "consts.lst", "vars.lst"})
        writeEmpty(folder.filePath(list));
    {
        MainWindow form(nullptr, folder.filePath("ZeltoPHP.INI"));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

        const SeenWindow byKey = openWith([&] { QTest::keyClick(&form, Qt::Key_F1); });
        const SeenWindow byButton = openWith([&] { form.aboutButton()->click(); });
        ASSERT_TRUE(byKey.shown) << "F1 showed no window";
        ASSERT_TRUE(byButton.shown) << "the button showed no window";
        EXPECT_EQ(byKey.title, "Zelto PHP 2.0");
        EXPECT_EQ(byKey.bounds, QRect(400, 300, 428, 238));
        EXPECT_EQ(byButton.title, byKey.title);
        EXPECT_EQ(byButton.bounds, byKey.bounds);
        EXPECT_EQ(byButton.labels, byKey.labels);
        EXPECT_EQ(byKey.labels.size(), 12);
    }
    QDir::setCurrent(oldFolder);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    zelto::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
