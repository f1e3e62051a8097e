// Downloads of the viewer's pages: the save question starts in the page's document root
// (then in the folder last chosen), offers the response's own file name, and never waits
// for its answer; the file lands where the answer says, whole, or nowhere.
#include "app/support/AppTestSupport.h"
#include "app/viewer/DownloadFiles.h"
#include "app/viewer/OutputViewer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <optional>

using namespace zelto;

namespace {

// A viewer whose site is a scratch folder, with a question that notes what it was asked
// and keeps its answer for the test to give.
struct DownloadingViewer {
    QTemporaryDir root;
    QTemporaryDir browserDownloads; // the browser's own download folder, never shown
    PageServer server;
    OutputViewer viewer{server};
    struct Question {
        QString folder;
        QString fileName;
        OutputViewer::DownloadAnswer answer;
    };
    std::optional<Question> asked;

    DownloadingViewer()
    {
        server.setSite(Site{root.path(), "/"});
        viewer.page()->profile()->setDownloadPath(browserDownloads.path());
        viewer.setDownloadQuestion(
            [this](const QString &folder, const QString &fileName, const OutputViewer::DownloadAnswer &answer) {
                asked = Question{folder, fileName, answer};
            });
        viewer.resize(400, 300);
        viewer.show();
    }
    // Loads a response of `target` with these headers; true once the question is asked.
    bool download(const QByteArray &target, const QByteArray &headers, const QByteArray &body = "bytes")
    {
        asked.reset();
        viewer.showResponse(viewer.serverAddress(target), 200, headers, body);
        return waitForQuestion();
    }
    bool waitForQuestion()
    {
        for (int i = 0; i < 400 && !asked; ++i)
            QTest::qWait(50);
        return asked.has_value();
    }
};

// What a folder holds, by name.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Waits until the spy holds `count` signals (some come within the call that answers).
bool waitForCount(QSignalSpy &spy, qsizetype count)
{
    for (int i = 0; i < 400 && spy.size() < count; ++i)
        QTest::qWait(50);
    return spy.size() >= count;
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

} // namespace

TEST(ViewerDownloads, TheOfferedNameIsTheResponsesOwnBareName)
{
    DownloadingViewer v;
    // A file of the offered name in the browser's own download folder, which the
    // question does not show, changes nothing.
    QFile existing(v.browserDownloads.filePath(QStringLiteral("db.sql")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QFile inRoot(v.root.filePath(QStringLiteral("report.csv")));
    ASSERT_TRUE(inRoot.open(QIODevice::WriteOnly));
    inRoot.close();

    const struct {
        const char *target;
        const char *headers;
        const char *offered;
    } cases[] = {
        {"/export.php", "Content-Disposition: attachment; filename=\"db.sql\"\r\n", "db.sql"},
        {"/export.php", "Content-Disposition: attachment; filename=db.sql\r\n", "db.sql"},
        {"/export.php", "Content-Disposition: attachment; filename*=UTF-8''%D0%B1%D0%B0%D0%B7%D0%B0.sql\r\n",
         "база.sql"},
        {"/export.php",
         "Content-Disposition: attachment; filename=\"fallback.sql\"; "
         "filename*=UTF-8''%D0%B1%D0%B0%D0%B7%D0%B0.sql\r\n",
         "база.sql"},
        {"/export.php", "Content-Disposition: attachment; filename=\"../../etc/passwd.txt\"\r\n", "passwd.txt"},
        {"/export.php", "Content-Disposition: attachment; filename=\"sub\\\\dir\\\\notes.txt\"\r\n", "notes.txt"},
        {"/export.php", "Content-Disposition: attachment\r\n", "export.php"},
        {"/files/report.csv?x=1", "Content-Type: application/octet-stream\r\n", "report.csv"},
        {"/export.php", "Content-Type: application/x-unknown-kind\r\n", "export.php"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(v.download(c.target, c.headers)) << c.headers;
        EXPECT_EQ(v.asked->fileName.toStdString(), c.offered) << c.headers;
        EXPECT_EQ(v.asked->folder, v.root.path()) << "no folder was chosen yet";
        v.asked->answer(QString());
    }
}

TEST(ViewerDownloads, ANameWithoutAnythingOfItsOwnIsStillABareName)
{
    const struct {
        const char *suggested;
        const char *url;
        const char *offered;
    } cases[] = {
        {"db.sql", "http://127.0.0.1:1/export.php", "db.sql"},
        {"C:\\Users\\me\\db.sql", "http://127.0.0.1:1/export.php", "db.sql"},
        {"/tmp/x/../db.sql", "http://127.0.0.1:1/export.php", "db.sql"},
        {"..", "http://127.0.0.1:1/a/export.php", "export.php"},
        {"folder/", "http://127.0.0.1:1/a/b%20c.txt", "b c.txt"},
        {"  ", "http://127.0.0.1:1/", "download"},
        {"line\nbreak.txt", "http://127.0.0.1:1/", "linebreak.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offeredDownloadName(QString::fromUtf8(c.suggested), QUrl(QString::fromUtf8(c.url))).toStdString(),
                  c.offered)
            << c.suggested;
}

TEST(ViewerDownloads, TheQuestionStartsInTheFolderLastChosenWhileItExists)
{
    DownloadingViewer v;
    QTemporaryDir elsewhere;
    const QByteArray attachment = "Content-Disposition: attachment; filename=\"a.txt\"\r\n";
    ASSERT_TRUE(v.download("/a.php", attachment, "first"));
    EXPECT_EQ(v.asked->folder, v.root.path());
    QSignalSpy ended(&v.viewer, &OutputViewer::downloadEnded);
    const QString sub = elsewhere.filePath(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(sub));
    v.asked->answer(sub + QStringLiteral("/kept.txt"));
    ASSERT_TRUE(waitForCount(ended, 1));

    ASSERT_TRUE(v.download("/a.php", attachment, "second"));
    EXPECT_EQ(v.asked->folder, sub);
    v.asked->answer(QString());

    // Gone, the folder gives way to the document root again.
    ASSERT_TRUE(QDir(sub).removeRecursively());
    ASSERT_TRUE(v.download("/a.php", attachment, "third"));
    EXPECT_EQ(v.asked->folder, v.root.path());
    v.asked->answer(QString());

    // A folder given from before this session counts as the last chosen.
    v.viewer.setDownloadFolder(elsewhere.path());
    ASSERT_TRUE(v.download("/a.php", attachment, "fourth"));
    EXPECT_EQ(v.asked->folder, elsewhere.path());
    v.asked->answer(QString());
}

// The answer may come after the response has ended or while it is still arriving; either
// way the file is there whole once downloadEnded says so, and nothing is left beside it.
TEST(ViewerDownloads, TheFileLandsWhereTheAnswerSaysWhenTheAnswerComes)
{
    DownloadingViewer v;
    QSignalSpy ended(&v.viewer, &OutputViewer::downloadEnded);

    // Answered after the browser has it all.
    ASSERT_TRUE(v.download("/export.php", "Content-Disposition: attachment; filename=\"db.sql\"\r\n", "whole dump"));
    QTest::qWait(500);
    EXPECT_TRUE(ended.isEmpty()) << "not saved before the answer";
    const QString target = v.root.filePath(QStringLiteral("db.sql"));
    v.asked->answer(target);
    ASSERT_TRUE(waitForCount(ended, 1));
    EXPECT_EQ(ended.last().at(0).toString(), target);
    EXPECT_TRUE(ended.last().at(1).toBool());
    EXPECT_EQ(contentsOf(target), "whole dump");

    // Answered while the response is still open: the rest arrives after the answer; a
    // file of that name is replaced.
    const std::shared_ptr<ResponseChannel> channel = v.viewer.streamResponse(v.viewer.serverAddress("/export.php"));
    v.asked.reset();
    channel->start(200, "Content-Type: text/x-sql\r\nContent-Disposition: attachment; filename=\"db.sql\"\r\n");
    channel->write("-- first part\n");
    ASSERT_TRUE(v.waitForQuestion());
    v.asked->answer(target);
    QTest::qWait(300);
    EXPECT_EQ(contentsOf(target), "whole dump") << "the old file stays until the new one is whole";
    channel->write("-- last part\n");
    channel->finish();
    ASSERT_TRUE(waitForCount(ended, 2));
    EXPECT_TRUE(ended.last().at(1).toBool());
    EXPECT_EQ(contentsOf(target), "-- first part\n-- last part\n");
    EXPECT_EQ(namesIn(v.root.path()), QStringList{QStringLiteral("db.sql")}) << "nothing left beside it";
    EXPECT_TRUE(namesIn(v.browserDownloads.path()).isEmpty());
}

TEST(ViewerDownloads, ADeclinedQuestionSavesNothing)
{
    DownloadingViewer v;
    QSignalSpy ended(&v.viewer, &OutputViewer::downloadEnded);
    // Declined while the response is still open, and once it has ended.
    const std::shared_ptr<ResponseChannel> channel = v.viewer.streamResponse(v.viewer.serverAddress("/export.php"));
    channel->start(200, "Content-Disposition: attachment; filename=\"db.sql\"\r\n");
    channel->write("part");
    ASSERT_TRUE(v.waitForQuestion());
    v.asked->answer(QString());
    ASSERT_TRUE(waitForCount(ended, 1));
    EXPECT_FALSE(ended.last().at(1).toBool());
    EXPECT_TRUE(ended.last().at(0).toString().isEmpty());
    channel->write("rest");
    channel->finish();

    ASSERT_TRUE(v.download("/export.php", "Content-Disposition: attachment; filename=\"db.sql\"\r\n"));
    QTest::qWait(300);
    v.asked->answer(QString());
    ASSERT_TRUE(waitForCount(ended, 2));
    EXPECT_FALSE(ended.last().at(1).toBool());
    QTest::qWait(300);
    EXPECT_TRUE(namesIn(v.root.path()).isEmpty());
    EXPECT_TRUE(namesIn(v.browserDownloads.path()).isEmpty());
}

TEST(ViewerDownloads, AFinishedDownloadMovesWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("taken"));
    QFile source(from);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("new");
    source.close();
    const QString to = dir.filePath(QStringLiteral("db.sql"));
    QFile old(to);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString error;
    // Into a folder that is not there: nothing changes, and the error says why.
    EXPECT_FALSE(moveFinishedDownload(from, dir.filePath(QStringLiteral("none/db.sql")), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contentsOf(from), "new");
    ASSERT_TRUE(moveFinishedDownload(from, to, error)) << error.toStdString();
    EXPECT_EQ(contentsOf(to), "new");
    EXPECT_FALSE(QFile::exists(from));
}
