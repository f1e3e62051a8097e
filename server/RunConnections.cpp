#include "server/RunConnections.h"

#include <QDateTime>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zelto {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A process's name and its parent, from /proc/<pid>/stat ("pid (name) state ppid ...",
// the name may hold spaces and parentheses itself: it ends at the last ')').
// A process's name (as the kernel keeps it, at most 15 bytes) and its parent, from its
// stat line; false for a process gone or a line not read.
bool readStat(pid_t pid, char (&name)[32], pid_t &parent)
{
    // One buffer of the thread's, kept: a look reads hundreds of these.
    thread_local std::string stat(512, '\0');
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, stat.data(), stat.size() - 1);
    close(fd);
    if (n <= 0)
        return false;
    stat[static_cast<size_t>(n)] = '\0';
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const char *open = std::strchr(stat.c_str(), '(');
    const char *close = std::strrchr(stat.c_str(), ')');
    if (!open || !close || close < open || close - open - 1 >= static_cast<long>(sizeof name))
        return false;
    std::memcpy(name, open + 1, static_cast<size_t>(close - open - 1));
    name[close - open - 1] = '\0';
    int ppid = 0;
    if (std::sscanf(close + 1, " %*c %d", &ppid) != 1)
        return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

// The whole of a file of /proc (whose size stat does not tell), or "" when it cannot be
// read; in a buffer of the thread's, kept from one look to the next.
const std::string &wholeFile(const char *path)
{
    thread_local std::string text;
    text.clear();
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    for (;;) {
        const size_t had = text.size();
        text.resize(had + 16384);
        const ssize_t n = read(fd, text.data() + had, 16384);
        text.resize(had + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0)
            break;
    }
    close(fd);
    return text;
}

// Whether one of this process's children has the name (as the kernel keeps it), from its
// threads' lists of the children they started.
bool hasChildNamed(const QByteArray &name)
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return true; // cannot tell: look
    bool found = false;
    while (const dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string children = "/proc/self/task/" + std::string(task->d_name) + "/children";
        if (access(children.c_str(), R_OK) != 0) {
            found = true; // a kernel without these lists: look
            break;
        }
        const std::string list = wholeFile(children.c_str());
        for (const char *at = list.c_str(); *at && !found;) {
            char *end = nullptr;
            const long pid = std::strtol(at, &end, 10);
            if (end == at)
                break;
            char childName[32];
            pid_t parent = 0;
            found = readStat(static_cast<pid_t>(pid), childName, parent) && name == childName;
            at = end;
        }
        if (found)
            break;
    }
    closedir(tasks);
    return found;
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
        char name[32];
        pid_t parent = 0;
        if (!readStat(pid, name, parent))
            return false;
        if (parent == self)
            return engineName.left(15) == name; // the kernel keeps 15 bytes of a name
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
    // Read with the system's calls into buffers of its own: /proc/net/tcp holds a line for
    // every socket of the machine, and /proc an entry for every process, so a look that
    // made a text of each would cost what a stranger's connection must not. And none at
    // all while this program has no engine host: then no process can be the engine's.
    const QByteArray shortName = engineName.left(15); // the kernel keeps 15 bytes of a name
    if (!hasChildNamed(shortName))
        return false;
    const std::string &table = wholeFile("/proc/net/tcp");
    // "sl local rem st ... uid timeout inode": addresses in the kernel's hexadecimal
    // (127.0.0.1 is 0100007F).
    char pair[64];
    std::snprintf(pair, sizeof pair, " 0100007F:%04X 0100007F:%04X ", port, serverPort);
    const size_t at = table.find(pair);
    if (at == std::string::npos)
        return false;
    const size_t lineEnd = std::min(table.find('\n', at), table.size());
    const std::string_view line(table.data() + at, lineEnd - at);
    // From the local address on: local, remote, st, tx:rx, tr:when, retrnsmt, uid,
    // timeout, inode.
    size_t field = 0;
    size_t pos = 0;
    std::string_view inode;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        const size_t wordEnd = std::min(line.find(' ', pos), line.size());
        if (field == 8)
            inode = line.substr(pos, wordEnd - pos);
        ++field;
        pos = wordEnd;
    }
    if (inode.empty() || inode == "0")
        return false;
    const std::string socketLink = "socket:[" + std::string(inode) + ']';

    // The engine's processes: the host's (children of this program by its name) and
    // theirs, from every process's parent.
    std::vector<std::pair<pid_t, pid_t>> parents; // process, its parent
    std::vector<pid_t> engine;
    const pid_t self = getpid();
    if (DIR *proc = opendir("/proc")) {
        while (const dirent *entry = readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            char name[32];
            pid_t parent = 0;
            if (end == entry->d_name || *end != '\0' || !readStat(static_cast<pid_t>(pid), name, parent))
                continue;
            parents.emplace_back(static_cast<pid_t>(pid), parent);
            if (parent == self && shortName == name)
                engine.push_back(static_cast<pid_t>(pid));
        }
        closedir(proc);
    }
    for (size_t i = 0; i < engine.size(); ++i) {
        const pid_t pid = engine[i];
        for (const auto &[child, parent] : parents) {
            if (parent == pid)
                engine.push_back(child);
        }
        // A run child's descriptors are not readable (it is not dumpable): only what
        // its run started is looked at.
        char folder[64];
        std::snprintf(folder, sizeof folder, "/proc/%d/fd", static_cast<int>(pid));
        DIR *fds = opendir(folder);
        if (!fds)
            continue;
        bool found = false;
        while (const dirent *fd = readdir(fds)) {
            char target[64];
            const ssize_t n = readlinkat(dirfd(fds), fd->d_name, target, sizeof target);
            if (n > 0 && socketLink.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) {
                found = true;
                break;
            }
        }
        closedir(fds);
        if (found)
            return true;
    }
    return false;
}

void RunConnections::forgetOld(qint64 now)
{
    told_.removeIf([now](const QHash<quint16, qint64>::iterator it) { return now - it.value() > ToldPortLifeMs; });
}

} // namespace zelto
