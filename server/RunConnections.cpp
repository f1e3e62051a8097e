#include "server/RunConnections.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <sys/socket.h>
#include <unistd.h>

namespace zelto {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A process's name and its parent, from /proc/<pid>/stat ("pid (name) state ppid ...",
// the name may hold spaces and parentheses itself: it ends at the last ')').
bool readStat(pid_t pid, QByteArray &name, pid_t &parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.read(1024);
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    name = stat.mid(open + 1, close - open - 1);
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2)
        return false;
    bool ok = false;
    parent = static_cast<pid_t>(rest.at(1).toInt(&ok));
    return ok;
}

} // namespace

RunConnections::RunConnections(QByteArray engineName, QObject *parent)
    : QObject(parent), engineName_(std::move(engineName)), listener_(new QLocalServer(this))
{
    QByteArray name = "zelto-site-" + QByteArray::number(getpid()) + '-';
    for (int i = 0; i < 16; ++i)
        name += "0123456789abcdef"[QRandomGenerator::system()->bounded(16)];
    listener_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (listener_->listen(QString::fromLatin1(name)))
        name_ = name;
    connect(listener_, &QLocalServer::newConnection, this, &RunConnections::takeTeller);
}

RunConnections::~RunConnections() = default;

bool RunConnections::isEngineProcess(pid_t pid, const QByteArray &engineName)
{
    const pid_t self = getpid();
    // A run's processes: the host's children, what they start, what the host adopted.
    for (int depth = 0; depth < 64 && pid > 1 && pid != self; ++depth) {
        QByteArray name;
        pid_t parent = 0;
        if (!readStat(pid, name, parent))
            return false;
        if (parent == self)
            return name == engineName.left(15); // the kernel keeps 15 bytes of a name
        pid = parent;
    }
    return false;
}

void RunConnections::takeTeller()
{
    while (QLocalSocket *teller = listener_->nextPendingConnection()) {
        // Any process may connect and say nothing: past the bound the oldest goes.
        while (tellers_.size() >= MostTellers)
            tellers_.takeFirst()->abort();
        tellers_.append(teller);
        connect(teller, &QLocalSocket::disconnected, teller, &QObject::deleteLater);
        connect(teller, &QObject::destroyed, this, [this, teller] { tellers_.removeOne(teller); });
        connect(teller, &QLocalSocket::readyRead, this, [this, teller] { hear(teller); });
    }
}

void RunConnections::hear(QLocalSocket *teller)
{
    if (teller->bytesAvailable() < 2)
        return;
    const QByteArray bytes = teller->read(2);
    const quint16 port = static_cast<quint16>((static_cast<unsigned char>(bytes.at(0)) << 8) |
                                              static_cast<unsigned char>(bytes.at(1)));
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = getsockopt(static_cast<int>(teller->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer,
                                  &length) == 0 &&
                       peer.uid == getuid() && isEngineProcess(peer.pid, engineName_);
    if (known && port != 0) {
        const qint64 now = nowMs();
        if (told_.size() >= MostTold)
            forgetOld(now);
        if (told_.size() < MostTold)
            told_.insert(port, now);
    }
    // The teller's connect() returns on this answer, and only then sends its request.
    teller->write(known ? "1" : "0", 1);
    teller->flush();
    teller->disconnectFromServer();
}

bool RunConnections::takePort(quint16 port, quint16 serverPort)
{
    const auto found = told_.constFind(port);
    if (found == told_.constEnd()) {
        // The look through /proc costs what a told port does not: strangers, who are most
        // of the untold, may have it done a few times a second, never more.
        const qint64 now = nowMs();
        if (now - lookupWindowStart_ >= 1000) {
            lookupWindowStart_ = now;
            lookupsInWindow_ = 0;
        }
        if (lookupsInWindow_ >= MostLookupsASecond)
            return false;
        ++lookupsInWindow_;
        return heldByEngine(port, serverPort, engineName_);
    }
    const bool fresh = nowMs() - found.value() <= ToldPortLifeMs;
    told_.erase(found);
    return fresh;
}

bool RunConnections::heldByEngine(quint16 port, quint16 serverPort, const QByteArray &engineName)
{
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode", addresses as the
    // kernel's hexadecimal (127.0.0.1 is 0100007F).
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = "0100007F:" + QByteArray::number(serverPort, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    table.readLine(); // the column names
    while (!table.atEnd() && inode.isEmpty()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields.at(1) == local && fields.at(2) == remote)
            inode = fields.at(9);
    }
    if (inode.isEmpty() || inode == "0")
        return false;
    const QByteArray socketLink = "socket:[" + inode + ']';
    // The engine's processes: the host's (children of this program by its name) and
    // theirs, from every process's parent.
    QHash<pid_t, QList<pid_t>> children;
    QList<pid_t> engine;
    const pid_t self = getpid();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const auto pid = static_cast<pid_t>(entry.toInt(&number));
        QByteArray name;
        pid_t parent = 0;
        if (!number || !readStat(pid, name, parent))
            continue;
        children[parent].append(pid);
        if (parent == self && name == engineName.left(15))
            engine.append(pid);
    }
    for (qsizetype i = 0; i < engine.size(); ++i) {
        const pid_t pid = engine.at(i);
        engine.append(children.value(pid));
        // A run child's descriptors are not readable (it is not dumpable): only what
        // its run started is looked at.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64];
            const ssize_t n = readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
            if (n > 0 && QByteArray(target, static_cast<qsizetype>(n)) == socketLink)
                return true;
        }
    }
    return false;
}

void RunConnections::forgetOld(qint64 now)
{
    told_.removeIf([now](const QHash<quint16, qint64>::iterator it) { return now - it.value() > ToldPortLifeMs; });
}

} // namespace zelto
