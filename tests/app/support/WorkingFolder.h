#pragma once
// A working folder of the test's own, and one that holds the three list files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

// Makes a fresh folder the working folder for the test's life and restores the old one.
class WorkingFolder {
public:
    WorkingFolder() : old_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkingFolder() { QDir::setCurrent(old_); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write test fixture");
    }

private:
    QTemporaryDir dir_;
    QString old_;
};

// A working folder that holds the three list files, so that start-up reports nothing.
struct FolderWithLists : WorkingFolder {
    FolderWithLists()
    {
        write("functions.lst", "echo\n");
        write("consts.lst", "PHP_EOL\n");
        write("vars.lst", "$_GET\n");
    }
};
