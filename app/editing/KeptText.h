#pragma once
// The editor's text kept for the user in his state folder, so that nothing typed is lost
// when the program ends (Esc, closing) or a file is opened over unsaved text: the
// program asks nothing, and keeps the text instead.
//
// Two files in the folder: kept.php, the text last kept, and kept-before.php, the last
// text kept before the editor last took a file or was saved (or before this session).
// The text is kept, written whole or not at all (QSaveFile):
//  - every interval (5 s) while it differs from what was last saved or opened and from
//    what was kept last;
//  - by keepNow(), which the window calls at every exit and before a file is opened.
// The first keeping after the text was saved or opened (or after the start) moves the
// file kept before it to kept-before.php, so that the last text of the earlier session
// or of the file before stays to be restored.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace zelto {

class PhpEditor;

class KeptText : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 5000;

    // Keeps the editor's text in folder (made, for its owner only, when first written).
    // An empty folder keeps nothing: keepNow and restore then do nothing. The editor's
    // text now counts as what was opened. The editor must outlive this object.
    KeptText(PhpEditor &editor, const QString &folder, QObject *parent = nullptr);

    QString keptFile() const;       // folder + "/kept.php" (empty without a folder)
    QString keptBeforeFile() const; // folder + "/kept-before.php" (empty without a folder)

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

    // Brings the last kept text back into the editor as one undo step (one undo gives
    // back what was there): kept.php while nothing was kept since the text was last
    // saved or opened, else kept-before.php (kept.php then holds what the editor shows
    // already); the other file when that one is missing. False, and the editor
    // unchanged, when there is neither. Throws
    // FileOpenError when it cannot be read.
    bool restore();

signals:
    // A keeping failed: the message says where and why, in the program's language.
    void keepFailed(const QString &message);

private:
    bool write(const QByteArray &text);

    PhpEditor &editor_;
    QString folder_;
    QTimer timer_;
    QByteArray savedOrOpened_;
    QByteArray lastKept_;
    bool keptSinceMark_ = false;
};

} // namespace zelto
