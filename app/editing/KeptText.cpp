#include "app/editing/KeptText.h"

#include "editor/PhpEditor.h"
#include "platform/FileReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelto {

KeptText::KeptText(PhpEditor &editor, const QString &folder, QObject *parent)
    : QObject(parent), editor_(editor), folder_(folder), savedOrOpened_(editor.textBytes())
{
    timer_.setInterval(DefaultIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { keepNow(); });
    if (!folder_.isEmpty())
        timer_.start();
}

QString KeptText::keptFile() const
{
    return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/kept.php");
}

QString KeptText::keptBeforeFile() const
{
    return folder_.isEmpty() ? QString() : folder_ + QStringLiteral("/kept-before.php");
}

void KeptText::markSavedOrOpened()
{
    savedOrOpened_ = editor_.textBytes();
    keptSinceMark_ = false;
}

bool KeptText::keepNow()
{
    if (folder_.isEmpty())
        return true;
    const QByteArray text = editor_.textBytes();
    // What was saved or opened is in its file already; what was kept last is kept.
    if (text == savedOrOpened_ || (keptSinceMark_ && text == lastKept_))
        return true;
    if (!write(text))
        return false;
    lastKept_ = text;
    keptSinceMark_ = true;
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
    QSaveFile file(keptFile());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return fail(file.errorString());
    // The text kept last before this file or session stays to be restored; rename()
    // replaces kept-before.php at once, so one of the two always holds it.
    if (!keptSinceMark_ && QFileInfo::exists(keptFile()) &&
        std::rename(QFile::encodeName(keptFile()).constData(), QFile::encodeName(keptBeforeFile()).constData()) != 0) {
        file.cancelWriting();
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

bool KeptText::restore()
{
    if (folder_.isEmpty())
        return false;
    // A keeping that failed after moving kept.php aside leaves only kept-before.php.
    QString source = keptSinceMark_ ? keptBeforeFile() : keptFile();
    if (!QFileInfo::exists(source))
        source = keptSinceMark_ ? keptFile() : keptBeforeFile();
    if (!QFileInfo::exists(source))
        return false;
    editor_.replaceTextAsOneStep(readRegularFile(source));
    return true;
}

} // namespace zelto
