#include "app/editing/KeptText.h"

#include "editor/PhpEditor.h"
#include "platform/FileReading.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelto {

namespace {

// The files an earlier version kept for every copy.
const QString OldKeptName = QStringLiteral("kept.php");
const QString OldKeptBeforeName = QStringLiteral("kept-before.php");

// A name no other copy has had or will have: the start time, to the second, and the
// process number; a second keeper in one process (tests) adds its count.
QString newCopyName()
{
    static std::atomic<int> made{0};
    const int count = ++made;
    QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                   QString::number(QCoreApplication::applicationPid());
    if (count > 1)
        name += QLatin1Char('-') + QString::number(count);
    return name;
}

QString keptPath(const QString &folder, const QString &copy)
{
    return folder + QStringLiteral("/kept-") + copy + QStringLiteral(".php");
}
QString keptBeforePath(const QString &folder, const QString &copy)
{
    return folder + QStringLiteral("/kept-") + copy + QStringLiteral("-before.php");
}
QString lockPath(const QString &folder, const QString &copy)
{
    return folder + QStringLiteral("/kept-") + copy + QStringLiteral(".lock");
}

// One copy's files; the earlier version's have no name.
struct CopyFiles {
    QString name;
    QList<QFileInfo> files;
    QDateTime newest;
};

// Every other copy's files found in folder, the copy that kept last first.
QList<CopyFiles> otherCopies(const QString &folder, const QString &own)
{
    static const QRegularExpression copyFileName(
        QStringLiteral("^kept-(\\d{8}-\\d{6}-\\d+(?:-\\d+)?)(?:-before)?\\.php$"));
    QMap<QString, CopyFiles> copies;
    // System files too: a kept file that is no regular file is offered, and its restore
    // says what it is.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        QString name;
        if (entry.fileName() != OldKeptName && entry.fileName() != OldKeptBeforeName) {
            const QRegularExpressionMatch match = copyFileName.match(entry.fileName());
            if (!match.hasMatch() || match.captured(1) == own)
                continue;
            name = match.captured(1);
        }
        CopyFiles &copy = copies[name];
        copy.name = name;
        copy.files.append(entry);
        copy.newest = std::max(copy.newest, entry.lastModified());
    }
    QList<CopyFiles> list = copies.values();
    std::stable_sort(list.begin(), list.end(),
                     [](const CopyFiles &a, const CopyFiles &b) { return a.newest > b.newest; });
    return list;
}

// A copy runs while it holds its lock. One that ended took its lock away; one that
// crashed left a lock whose process is gone (the age of a lock says nothing: a copy may
// run for days). A lock that cannot be looked into counts as held.
bool isRunning(const QString &folder, const CopyFiles &copy)
{
    if (copy.name.isEmpty())
        return false; // the earlier version's
    const QString path = lockPath(folder, copy.name);
    if (!QFileInfo::exists(path))
        return false;
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    // Taking it removes a crashed copy's lock; this one goes again with `lock`.
    return !lock.tryLock(0);
}

// The texts of the ended copies beyond the newest KeptCopies go; a running copy's stay,
// however old.
void removeOldEndedCopies(const QString &folder, const QString &own)
{
    int ended = 0;
    for (const CopyFiles &copy : otherCopies(folder, own)) {
        if (isRunning(folder, copy) || ++ended <= KeptText::KeptCopies)
            continue;
        for (const QFileInfo &file : copy.files)
            QFile::remove(file.absoluteFilePath());
    }
}

// What a text is compared by: two texts with one digest are one text.
QByteArray digestOf(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
}

} // namespace

KeptText::KeptText(PhpEditor &editor, const QString &folder, QObject *parent)
    : QObject(parent), editor_(editor), folder_(folder), copyName_(newCopyName()), timer_(this)
{
    timer_.setInterval(DefaultIntervalMs);
    if (folder_.isEmpty())
        return;
    savedOrOpenedDigest_ = digestOf(editor.textBytes());
    // The editor notifies every edit (undo and redo too) before it is made; the text is
    // read at the next keeping.
    connect(&editor_, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type) {
        if (type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE))
            editedSinceLook_ = true;
    });
    connect(&timer_, &QTimer::timeout, this, [this] { keepNow(); });
    timer_.start();
}

// The lock goes with lock_: the copy has ended for the others.
KeptText::~KeptText() = default;

QString KeptText::keptFile() const
{
    return folder_.isEmpty() ? QString() : keptPath(folder_, copyName_);
}

QString KeptText::keptBeforeFile() const
{
    return folder_.isEmpty() ? QString() : keptBeforePath(folder_, copyName_);
}

QString KeptText::lockFile() const
{
    return folder_.isEmpty() ? QString() : lockPath(folder_, copyName_);
}

void KeptText::markSavedOrOpened()
{
    if (folder_.isEmpty())
        return;
    savedOrOpenedDigest_ = digestOf(editor_.textBytes());
    keptSinceMark_ = false;
    editedSinceLook_ = false;
}

bool KeptText::keepNow()
{
    if (folder_.isEmpty() || !editedSinceLook_)
        return true;
    const QByteArray text = editor_.textBytes();
    const QByteArray digest = digestOf(text);
    // What was saved or opened is in its file already; what was kept last is kept. An
    // edit undone, or typed over with the same text, leaves nothing to keep.
    if (digest == savedOrOpenedDigest_ || (keptSinceMark_ && digest == lastKeptDigest_)) {
        editedSinceLook_ = false;
        return true;
    }
    // A failed write leaves the edit to the next keeping.
    if (!write(text))
        return false;
    lastKeptDigest_ = digest;
    keptSinceMark_ = true;
    editedSinceLook_ = false;
    return true;
}

bool KeptText::keepAtExit()
{
    bool said = false;
    const auto connection = connect(this, &KeptText::keepFailed, this, [&said](const QString &message) {
        std::fputs(qPrintable(QStringLiteral("zeltophp: ") + message + QLatin1Char('\n')), stderr);
        said = true;
    });
    const bool kept = keepNow();
    disconnect(connection);
    return kept && !said;
}

void KeptText::holdLock()
{
    // Before the copy's first file: whoever sees a copy's files finds its lock already.
    if (lock_ && lock_->isLocked())
        return;
    const bool first = !lock_;
    if (first) {
        lock_ = std::make_unique<QLockFile>(lockFile());
        lock_->setStaleLockTime(0);
    }
    // A lock that cannot be taken does not stop the keeping: the text matters more than
    // the others' knowing that this copy runs.
    lock_->tryLock(0);
    if (first)
        removeOldEndedCopies(folder_, copyName_);
}

bool KeptText::write(const QByteArray &text)
{
    const auto fail = [this](const QString &why) {
        emit keepFailed(QStringLiteral("Текст редактора не сохранён в «%1»: %2").arg(keptFile(), why));
        return false;
    };
    if (!QFileInfo(folder_).isDir()) {
        if (!QDir().mkpath(folder_))
            return fail(QStringLiteral("папку нельзя создать"));
        // The text may be anything the user typed: for his eyes only.
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    holdLock();
    QSaveFile file(keptFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(file.errorString());
    // The text kept last before this file stays to be restored; rename() replaces the
    // "before" file at once, so one of the two always holds it.
    if (!keptSinceMark_ && QFileInfo::exists(keptFile()) &&
        std::rename(QFile::encodeName(keptFile()).constData(), QFile::encodeName(keptBeforeFile()).constData()) != 0) {
        file.cancelWriting();
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QList<KeptText::Offer> KeptText::offers() const
{
    QList<Offer> list;
    if (folder_.isEmpty())
        return list;
    // Of this copy's own files, the one that holds what the editor shows is no offer.
    for (const QString &own : {keptFile(), keptBeforeFile()}) {
        const QFileInfo file(own);
        if (file.exists() && !(keptSinceMark_ && own == keptFile()))
            list.append({own, file.lastModified(), true});
    }
    for (const CopyFiles &copy : otherCopies(folder_, copyName_)) {
        if (isRunning(folder_, copy))
            continue;
        for (const QFileInfo &file : copy.files)
            list.append({file.absoluteFilePath(), file.lastModified(), false});
    }
    std::stable_sort(list.begin(), list.end(), [](const Offer &a, const Offer &b) { return a.keptAt > b.keptAt; });
    return list;
}

void KeptText::restore(const Offer &offer)
{
    editor_.replaceTextAsOneStep(readRegularFile(offer.file));
}

bool KeptText::restore()
{
    const QList<Offer> offered = offers();
    if (offered.isEmpty())
        return false;
    restore(offered.first());
    return true;
}

} // namespace zelto
