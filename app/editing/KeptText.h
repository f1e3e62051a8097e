#pragma once
// The editor's text kept for the user in his state folder, so that nothing typed is lost
// when the program ends (Esc, closing, a crash) or a file is opened over unsaved text:
// the program asks nothing, and keeps the text instead.
//
// Every copy of the program keeps its text in files of its own, named after the copy
// (its start time and process number), so that copies running side by side never write
// over each other's text:
//   kept-<copy>.php         the text this copy kept last;
//   kept-<copy>-before.php  the last text it kept before its editor last took a file or
//                           was saved;
//   kept-<copy>.lock        held (QLockFile) from the copy's first keeping for as long
//                           as it runs. A copy that ended leaves its two files and no
//                           lock; one that crashed leaves a lock naming a process that is
//                           gone, which counts as ended too.
// kept.php and kept-before.php, which an earlier version kept for every copy, count as
// the texts of one ended copy.
//
// The text is kept, written whole or not at all (QSaveFile):
//  - every interval (5 s) while it differs from what was last saved or opened and from
//    what was kept last;
//  - by keepNow(), which the window calls at every exit and before a file is opened.
// The editor's edits are followed (its modification notices, undo and redo too): a text
// not edited since it was last kept, saved or opened is not even read, and no copy of
// the document is held to compare with, only a digest of what was saved or opened and of
// what was kept last.
// The first keeping after the text was saved or opened moves the copy's kept file to its
// "before" file, so that the text from before the file stays to be restored.
//
// What can be restored (offers()): the ended copies' texts, and this copy's own text
// from before it last took a file or was saved; never a running copy's. Of the ended
// copies the newest KeptCopies are kept: the first keeping of a copy removes the texts
// of older ended ones.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace zelto {

class PhpEditor;

class KeptText : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 5000;
    // How many ended copies' texts the folder keeps.
    static constexpr int KeptCopies = 10;

    // A text that can be restored.
    struct Offer {
        QString file;     // where it is kept
        QDateTime keptAt; // when it was kept (its file's time)
        bool ownBefore;   // this copy's own text from before it took a file or was saved
    };

    // Keeps the editor's text in folder (made, for its owner only, when first written),
    // under a name no other copy uses. An empty folder keeps nothing: keepNow and
    // restore then do nothing. The editor's text now counts as what was opened. The
    // editor must outlive this object; destroying it ends the copy for the others.
    KeptText(PhpEditor &editor, const QString &folder, QObject *parent = nullptr);
    ~KeptText() override;

    QString keptFile() const;       // this copy's kept text (empty without a folder)
    QString keptBeforeFile() const; // this copy's text from before a file (empty without a folder)
    QString lockFile() const;       // held while this copy keeps text (empty without a folder)

    // How often the text is looked at (milliseconds); for tests.
    void setInterval(int milliseconds) { timer_.setInterval(milliseconds); }

    // The editor's text now is what was saved or opened: the periodic keeping waits
    // until it differs again.
    void markSavedOrOpened();

    // Keeps the editor's text now when it differs from what was saved or opened and
    // from the text kept last. True when the text is kept (or needs no keeping); false
    // when it could not be written: keepFailed says why, nothing half-written is left
    // and the file kept before stays as it was. Never throws.
    bool keepNow();
    // keepNow for the end of the program: a failure is also said on standard error,
    // since no window is left to show it.
    bool keepAtExit();

    // The texts that can be restored now, the newest first: this copy's own text from
    // before it last took a file or was saved (its kept file while nothing was kept
    // since, else its "before" file), and every ended copy's two files. Never a running
    // copy's. Empty without a folder.
    QList<Offer> offers() const;

    // Brings the offered text back into the editor as one undo step (one undo gives
    // back what was there). Throws FileOpenError, the editor unchanged, when it cannot
    // be read.
    void restore(const Offer &offer);
    // Restores the newest offer; false, and the editor unchanged, when there is none.
    // Throws FileOpenError when it cannot be read.
    bool restore();

signals:
    // A keeping failed: the message says where and why, in the program's language.
    void keepFailed(const QString &message);

private:
    bool write(const QByteArray &text);
    void holdLock();

    PhpEditor &editor_;
    QString folder_;
    QString copyName_;
    std::unique_ptr<QLockFile> lock_;
    QTimer timer_; // a child, whose ticks tests wait for
    QByteArray savedOrOpenedDigest_;
    QByteArray lastKeptDigest_;
    bool keptSinceMark_ = false;
    bool editedSinceLook_ = false; // edited since the text was last kept or found unchanged
};

} // namespace zelto
