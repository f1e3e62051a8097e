// The main window of an installed copy: its reference lists from a folder of their own
// instead of the working folder, and a file named on the command line opened as Open does.
#include "app/support/AppTestSupport.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"
#include "fakes/FakeBridge.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zelto;

TEST(listsFolder, ListsComeFromTheirFolderWhateverTheWorkingFolderHolds)
{
    FolderWithLists working; // lists of its own that must not be read
    QTemporaryDir lists;
    QDir(lists.path()).mkpath(".");
    // The functions are written out of order and are expected sorted (strlen, abs gives abs,
    // strlen), while the variables are expected in file order, so both treatments are told apart.
    for (const auto &[name, text] :
         {std::pair{"functions.lst", "strlen\nabs\n"}, {"consts.lst", "E_ALL\n"}, {"vars.lst", "$_POST\n$_GET\n"}}) {
        // The file is flushed and closed when f goes out of scope at the end of each pass, before
        // the window reads it.
        QFile f(QDir(lists.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, working.file("ZeltoPHP.INI"), lists.path());

    EXPECT_EQ(boxes.texts, QStringList{});
    EXPECT_EQ(items(form.functionsList()), (QStringList{"abs", "strlen"}));
    EXPECT_EQ(items(form.constantsList()), QStringList{"E_ALL"});
    EXPECT_EQ(items(form.variablesList()), (QStringList{"$_POST", "$_GET"}));
}

TEST(listsFolder, AMissingListIsReportedWithItsPlaceInTheFolder)
{
    FolderWithLists working;
    QTemporaryDir lists;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, working.file("ZeltoPHP.INI"), lists.path());

    // All three lists are missing, yet one message is expected: the first failure, functions.lst,
    // ends the loading. The recorder is made before the window because the lists are read in its
    // constructor.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0],
              "Cannot open file \"" + QDir(lists.path()).filePath("functions.lst") + "\". No such file or directory.");
}

TEST(listsFolder, AListThatIsNoRegularFileIsReportedWithoutWaitingForIt)
{
    FolderWithLists working;
    QTemporaryDir lists;
    // A plain open for reading of a FIFO without a writer blocks, so a window that simply opened
    // this name would hang in its constructor. The kind of the file has to be found out without
    // waiting.
    const QByteArray fifo = QFile::encodeName(QDir(lists.path()).filePath("functions.lst"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, working.file("ZeltoPHP.INI"), lists.path());

    ASSERT_GE(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0],
              "Cannot open file \"" + QDir(lists.path()).filePath("functions.lst") + "\". Not a regular file.");
}

TEST(openFile, ARelativeNameIsOpenedFromTheWorkingFolderAsOpenDoes)
{
    FolderWithLists working;
    FakeBridge fake("full");
    working.write("given.php", "<?php echo 1;\n");
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, working.file("ZeltoPHP.INI"));

    form.openFile("given.php");
    EXPECT_EQ(boxes.texts, QStringList{});
    // The name given is relative, but the runner keeps the full path, and so does the status text
    // below.
    EXPECT_EQ(form.runner().fileName(), working.file("given.php").toStdString());
    EXPECT_EQ(form.runner().lastOutput(), "file:" + working.file("given.php").toStdString());
    // The file ends its line with a bare LF, and the editor gives the text back with CR LF.
    EXPECT_EQ(form.editor()->textBytes(), "<?php echo 1;\r\n");
    EXPECT_EQ(form.statusText(), working.file("given.php"));
    // The next Open starts where this one left off.
    EXPECT_EQ(QDir::cleanPath(form.openDialog()->selectedFiles().value(0)), working.file("given.php"));
}
