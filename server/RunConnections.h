#pragma once
// The connections the engine's own runs open to the server: the proof that a request
// without a viewer's pass comes from a run of this program (PHP's loopback checks, a
// script that fetches its own site), not from another process of the machine.
//
// A TCP connection does not say which process holds its other end, and the engine's run
// processes hide their descriptors even from their own user. So a run tells the server
// the local port of each connection it opens to it, before it sends anything, on a Unix
// socket of the server's (in the abstract namespace): the kernel gives the teller's
// process there (SO_PEERCRED), and the server takes the port only from a process of its
// own engine, one whose line of parents leads to a child of this program named as the
// engine host is. A connection from a told port is let in once; what is told and not
// used is forgotten after a few seconds. A program a run started (a curl command) tells
// nothing, but its descriptors are its user's to read: its connection is found among
// those of the engine's processes. Lives on the thread that made it.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace zelto {

class RunConnections : public QObject {
    Q_OBJECT
public:
    // The process name of the engine host, whose processes' connections are taken.
    static constexpr const char *EngineHostName = "zeltophp-host";
    // How long a told port waits for its connection's request.
    static constexpr qint64 ToldPortLifeMs = 5000;
    // How many told ports, and how many tellers' connections, wait at most.
    static constexpr int MostTold = 1024;
    static constexpr int MostTellers = 64;
    // How many connections nobody told of are looked for among the engine's processes
    // in a second at most (a program a run started is one; a stranger flooding is many).
    static constexpr int MostLookupsASecond = 20;

    // Listens on a socket of its own name; `engineName`: the host's process name.
    explicit RunConnections(QByteArray engineName = EngineHostName, QObject *parent = nullptr);
    ~RunConnections() override;

    // The socket's name in the abstract namespace (without its leading NUL); empty when
    // it could not listen.
    const QByteArray &socketName() const { return name_; }
    // Whether a connection from 127.0.0.1:`port` was told by a run (it is used up then),
    // or, to `serverPort`, is held by a program one of the engine's runs started (see
    // heldByEngine; looked for MostLookupsASecond times a second at most, false past that).
    bool takePort(quint16 port, quint16 serverPort);
    // Whether the connection from 127.0.0.1:`port` to 127.0.0.1:`serverPort` is held by a
    // process of this program's engine whose descriptors its user may read: a program a
    // run started (curl, php), which tells nothing itself. Its socket is looked up in
    // /proc/net/tcp, then among the descriptors of the engine host's processes.
    static bool heldByEngine(quint16 port, quint16 serverPort, const QByteArray &engineName);
    // Whether `pid` is a process of this program's engine: itself, or one of its
    // ancestors, a child of this program named `engineName`.
    static bool isEngineProcess(pid_t pid, const QByteArray &engineName);

private:
    void takeTeller();
    void hear(QLocalSocket *teller);
    void forgetOld(qint64 now);

    QByteArray engineName_;
    QByteArray name_;
    QLocalServer *listener_;
    QList<QLocalSocket *> tellers_;
    QHash<quint16, qint64> told_; // port, when it was told (ms)
    qint64 lookupWindowStart_ = 0;
    int lookupsInWindow_ = 0;
};

} // namespace zelto
