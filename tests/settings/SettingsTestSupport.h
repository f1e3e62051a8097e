#pragma once
// Small helpers of the settings tests: a scratch folder with file access, a folder that
// refuses writes even to root, and catching the default error handler's message box.

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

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

inline bool runningAsRoot() { return ::geteuid() == 0; }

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

