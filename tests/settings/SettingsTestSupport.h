#pragma once
// Small helpers of the settings tests: a scratch folder with file access, a folder that
// refuses writes even to root, and catching the default error handler's message box.

#include "settings/IniFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace settings_test {

using namespace zelto;

class ScratchFolder {
public:
    QString path(const QString &name) const { return dir_.filePath(name); }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write test file");
        f.write(bytes);
    }

    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool exists(const QString &name) const { return QFile::exists(path(name)); }

    // A settings file path that no one can write, root included: its folder is a
    // regular file.
    QString unwritableIniPath() const
    {
        write(QStringLiteral("not-a-folder"), "x");
        return path(QStringLiteral("not-a-folder/ZeltoPHP.INI"));
    }

private:
    QTemporaryDir dir_;
};

// A settings file by the program's name in a scratch folder of its own, not made yet.
class WithSettingsFile : public ::testing::Test {
protected:
    ScratchFolder folder;
    QString name = QStringLiteral("ZeltoPHP.INI");
    IniFile settingsFile{nullptr, folder.path(name)};
};

// Root ignores permission bits, so a case about them runs as an ordinary user. Under root
// this runs the current test again in a copy of the test program as the user "nobody"
// (through setpriv) and fails unless that copy passes it; it then returns true and the
// caller returns at once. As an ordinary user it returns false and the caller goes on.
inline bool ranAsOrdinaryUser()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QStringLiteral("setpriv"),
               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                QCoreApplication::applicationFilePath(), filter});
    const bool finished = copy.waitForFinished(60000);
    const QByteArray output = copy.readAll();
    EXPECT_TRUE(finished && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    return true;
}

// Answers the next message box of the default error handler with OK and keeps its text.
// Arm it before the call that shows the box.
class MessageBoxCatcher {
public:
    MessageBoxCatcher() : timer_(std::make_unique<QTimer>())
    {
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts_.append(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer_->start();
    }

    const QStringList &texts() const { return texts_; }

private:
    std::unique_ptr<QTimer> timer_;
    QStringList texts_;
};

} // namespace settings_test
