#pragma once
// The file the editor holds (the one last opened or saved) and what other programs do to
// it while it is held: a change or a removal on disk is noticed (the file and its folder
// watched, so that a file replaced by a rename, as most editors save, is followed too).
// A text the user has not changed since the file was opened or saved is reloaded at once;
// an edited one is left alone and the change is only reported, so that the user decides.

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace zelto {

class PhpEditor;

class HeldFile : public QObject {
    Q_OBJECT
public:
    // What became of the held file on disk.
    enum class Change {
        Reloaded,          // changed while the editor's text was as opened or saved: reloaded
        ChangedUnderEdits, // changed while the text was edited: the editor is untouched
        Removed,           // gone (or no longer a readable file): the editor is untouched
    };
    Q_ENUM(Change)

    // Holds nothing yet. The editor must outlive this object.
    explicit HeldFile(PhpEditor &editor, QObject *parent = nullptr);

    // The editor's text is now path's as it is on disk (just opened or saved): from now
    // on path is watched and its later changes reported by changedOnDisk. Empty: nothing
    // is held.
    void hold(const QString &path);
    // The file held; empty for none.
    QString file() const { return file_; }

    // The held file's text into the editor as one undo step (one undo gives back the
    // text it replaced); the caret and the view stay. The text then counts as opened.
    // Throws FileOpenError, the editor unchanged, when the file cannot be read.
    void reload();

    // How long the disk is let settle after a notice before the file is looked at
    // (milliseconds): a program writing it in several steps is seen once it is done.
    void setSettleTime(int milliseconds) { settle_.setInterval(milliseconds); }

signals:
    // The file on disk is no longer what was last seen of it: changed (what the
    // editor did about it is said) or removed. Sent once per change, not again while
    // the disk stays as it is.
    void changedOnDisk(HeldFile::Change change);

private:
    // What was last seen of the file on disk: its size and time tell a change without
    // reading it, its digest whether the bytes really changed.
    struct DiskState {
        bool present = false;
        qint64 size = -1;
        QDateTime modified;
        QByteArray digest;
    };

    void look();
    void watch();
    DiskState diskStateNow() const;
    QByteArray editorTextDigest() const;

    PhpEditor &editor_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString file_;
    DiskState seen_;
    QByteArray heldTextDigest_; // the editor's text when the file was opened, saved or reloaded
};

} // namespace zelto
