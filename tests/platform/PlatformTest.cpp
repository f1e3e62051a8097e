// Text lines, file error messages, the default error text and colour numbers.
#include "platform/Application.h"
#include "platform/Colors.h"
#include "platform/Exceptions.h"
#include "platform/FileReading.h"
#include "platform/TextLines.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelto;

using namespace std::string_literals;

namespace {
zelto::Application *app()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char *argv[] = {name, nullptr};
    static auto *instance = new zelto::Application(argc, argv);
    return instance;
}
} // namespace

TEST(SplitTextLines, SplitsAtEveryBreakStyle)
{
    const std::pair<QByteArray, QByteArrayList> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {QByteArray("a\nb\0c\nd", 7), {"a", "b"}},
        {"\xff\xfe\n\xcf\xf0", {"\xff\xfe", "\xcf\xf0"}},
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(zelto::splitTextLines(text), lines) << text.toStdString();
}

TEST(DetectLineBreak, TakesTheFirstBreakOrCrLf)
{
    EXPECT_EQ(zelto::detectLineBreak("a\nb\r\n"), "\n");
    EXPECT_EQ(zelto::detectLineBreak("a\r\nb\n"), "\r\n");
    EXPECT_EQ(zelto::detectLineBreak("a\rb"), "\r");
    EXPECT_EQ(zelto::detectLineBreak("no break"), "\r\n");
}

TEST(FileErrors, NameTheFullPathAndTheSystemReason)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(zelto::FileOpenError("functions.lst", ENOENT).what(),
                 ("Cannot open file \""s + cwd + "/functions.lst\". No such file or directory").c_str());
    EXPECT_STREQ(zelto::FileCreateError("/x/%s/y.php", EACCES).what(),
                 "Cannot create file \"/x/%s/y.php\". Permission denied");
    EXPECT_EQ(zelto::systemErrorText(ENOENT), "No such file or directory");
}

TEST(DefaultErrorText, AppendsAFullStopAfterCharactersSortingAfterIt)
{
    const std::pair<QString, QString> cases[] = {
        {"Disk full", "Disk full."}, {"Ends with a stop.", "Ends with a stop."},
        {"Dash-", "Dash-"},          {"Question?", "Question?."},
        {"Ошибка", "Ошибка."},       {"", ""},
    };
    for (const auto &[message, shown] : cases)
        EXPECT_EQ(zelto::Application::defaultErrorText(message), shown);
}

TEST(DefaultErrorHandler, ShowsAnErrorBoxCaptionedWithTheTitle)
{
    app();
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    zelto::guarded([] { throw zelto::Exception("Something went wrong"); });
    EXPECT_EQ(caption, "Zelto PHP 2.0");
    EXPECT_EQ(text, "Something went wrong.");
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST(HintOf, FallsBackToTheNearestParentWithAHint)
{
    app();
    QWidget window;
    auto *strip = new QWidget(&window);
    auto *picture = new QLabel(strip);
    strip->setToolTip("Все функции PHP");
    EXPECT_EQ(zelto::Application::hintOf(picture), "Все функции PHP");
    picture->setToolTip("own");
    EXPECT_EQ(zelto::Application::hintOf(picture), "own");
    EXPECT_EQ(zelto::Application::hintOf(&window), "");
}

TEST(Colors, NumbersReadRawOrResolvedForDisplay)
{
    app();
    EXPECT_EQ(zelto::clWindowText, -16777208);
    EXPECT_TRUE(zelto::isSystemColor(zelto::clBtnFace));
    EXPECT_FALSE(zelto::isSystemColor(zelto::clWhite));
    EXPECT_EQ(zelto::rawColorToQColor(zelto::clBlue), QColor(0, 0, 255));
    EXPECT_EQ(zelto::rawColorToQColor(zelto::clBtnFace), QColor(15, 0, 0));
    EXPECT_EQ(zelto::colorToQColor(zelto::clMaroon), QColor(128, 0, 0));
    EXPECT_EQ(zelto::colorToQColor(zelto::clWindowText), QApplication::palette().color(QPalette::Text));
    EXPECT_EQ(zelto::colorToQColor(zelto::clBtnFace), QApplication::palette().color(QPalette::Button));
    ASSERT_EQ(zelto::namedColors().size(), 50u);
    EXPECT_STREQ(zelto::namedColors().front().identifier, "clBlack");
    EXPECT_STREQ(zelto::namedColors().back().identifier, "clWindowText");
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    app();
    return RUN_ALL_TESTS();
}

TEST(ReadRegularFile, ReadsOnlyAWholeRegularFileWithinItsCap)
{
    QTemporaryDir dir;
    const auto path = [&](const char *name) { return QDir(dir.path()).filePath(QLatin1String(name)); };
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("text", QByteArray("line\r\n\0byte\xff", 12));
    write("empty", "");
    write("five", "12345");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);

    EXPECT_EQ(readRegularFile(path("text")), QByteArray("line\r\n\0byte\xff", 12)) << "bytes as they are";
    EXPECT_EQ(readRegularFile(path("empty")), QByteArray());
    EXPECT_EQ(readRegularFile(path("five"), 5), "12345") << "as large as the cap";
    const struct {
        const char *name;
        qint64 cap;
        const char *reason;
    } refused[] = {
        {"missing", -1, "No such file or directory"},
        {"folder", -1, "Is a directory"},
        {"fifo", -1, "Not a regular file"}, // read at once, not waited for
        {"five", 4, "File too large"},
    };
    for (const auto &c : refused) {
        try {
            readRegularFile(path(c.name), c.cap);
            ADD_FAILURE() << c.name << " was read";
        } catch (const FileOpenError &e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
        }
    }
}
