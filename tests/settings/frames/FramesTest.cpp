// The main window's stored outer bounds on a real X display: with a window manager that
// frames windows, the frame lands where the settings file says; without one, the window
// itself does. Runs an X server of its own (Xvfb) and, for the framed case, the test
// window manager.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

const QSize screenSize(1280, 1024);

// An X server on a free display number, ended with the test.
class XServer {
public:
    XServer()
    {
        // The server picks a free display number itself and tells it on its output, so
        // that tests running side by side never share a display.
        server_.start(QStringLiteral(ZELTO_XVFB),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height()),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        while (server_.waitForReadyRead(10000)) {
            if (server_.canReadLine()) {
                display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine().trimmed());
                return;
            }
        }
    }

    ~XServer()
    {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished();
        }
    }

    QString display() const { return display_; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

private:
    QString display_;
    QProcess server_;
};

class WindowManager {
public:
    explicit WindowManager(const XServer &x)
    {
        wm_.setProcessEnvironment(x.environment());
        wm_.start(QStringLiteral(ZELTO_FRAME_WM), {});
        ready_ = wm_.waitForReadyRead(5000) && wm_.readLine().trimmed() == "ready";
    }
    ~WindowManager()
    {
        wm_.kill();
        wm_.waitForFinished();
    }
    bool ready() const { return ready_; }

private:
    QProcess wm_;
    bool ready_ = false;
};

// What the probe reported: "shown", "moved", "dialog" rectangles.
std::map<std::string, QRect> runProbe(const XServer &x, const QString &settingsFile, const QStringList &move = {})
{
    QProcess probe;
    probe.setProcessEnvironment(x.environment());
    probe.start(QStringLiteral(ZELTO_FRAME_PROBE), QStringList{settingsFile} + move);
    std::map<std::string, QRect> seen;
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished();
        ADD_FAILURE() << "the probe did not finish";
        return seen;
    }
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 5)
            seen[f[0].toStdString()] = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    }
    return seen;
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FramesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(ZELTO_XVFB)).isExecutable())
            GTEST_SKIP() << "no Xvfb";
        ASSERT_FALSE(x.display().isEmpty()) << "no X server could be started";
        if (GetParam()) {
            wm = std::make_unique<WindowManager>(x);
            ASSERT_TRUE(wm->ready());
        }
    }

    XServer x;
    std::unique_ptr<WindowManager> wm;
    QTemporaryDir dir;
    QString settingsFile = dir.filePath(QStringLiteral("ZeltoPHP.INI"));
};

TEST_P(FramesTest, WindowAppearsWhereStoredAndIsStoredWhereLeft)
{
    QFile f(settingsFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[FORM]\nTop=200\nLeft=300\nHeight=400\nWidth=600\n[EDITOR]\nHeight=120\n");
    f.close();

    auto seen = runProbe(x, settingsFile, {QStringLiteral("350"), QStringLiteral("260")});
    EXPECT_EQ(seen["shown"], QRect(300, 200, 600, 400));
    EXPECT_EQ(seen["moved"], QRect(350, 260, 600, 400));
    // The colours dialog: a whole window of the designed size, centred on the screen.
    EXPECT_EQ(seen["dialog"],
              QRect(QPoint((screenSize.width() - 305) / 2, (screenSize.height() - 272) / 2), QSize(305, 272)));
    EXPECT_EQ(seen["reshown"], QRect(100, 120, 305, 272)); // where it was left
    EXPECT_EQ(read(settingsFile), "[FORM]\nTop=260\nLeft=350\nHeight=400\nWidth=600\n[EDITOR]\nHeight=120\n");

    seen = runProbe(x, settingsFile);
    EXPECT_EQ(seen["shown"], QRect(350, 260, 600, 400));
}

TEST_P(FramesTest, FirstStartHasTheDesignBounds)
{
    const auto seen = runProbe(x, settingsFile);
    EXPECT_EQ(seen.at("shown"), QRect(186, 149, 696, 480));
    EXPECT_EQ(read(settingsFile), "[FORM]\nTop=149\nLeft=186\nHeight=480\nWidth=696\n[EDITOR]\nHeight=150\n");
}

INSTANTIATE_TEST_SUITE_P(X11, FramesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
