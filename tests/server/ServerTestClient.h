#pragma once
// Clients of the page server for its tests: one that writes a request and reads the
// response on the tests' thread, one that floods it from a thread of its own as fast as
// the server takes the bytes, and the test process's resident memory.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <functional>

namespace zelto::servertest {

using Headers = QList<QPair<QByteArray, QByteArray>>;

constexpr int WaitMilliseconds = 10000;

// A response as the client read it, the connection closed.
struct HttpReply {
    bool closed = false;
    QByteArray statusLine;
    int status = 0;
    Headers headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
    int count(const QByteArray &name) const;
};

// The status line, headers and body of `bytes`, a response as received.
HttpReply parseReply(const QByteArray &bytes);

// A client writing its request byte for byte, on the tests' thread.
class RawClient {
public:
    explicit RawClient(quint16 port, const QHostAddress &address = QHostAddress::LocalHost);
    bool isConnected() const { return connected_; }
    QAbstractSocket::SocketError error() const { return socket_.error(); }
    // Whether the server has not closed the connection (as far as the event loop has seen).
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Reads no more than `bytes` ahead of what the test takes (0: no bound).
    void setReadBufferSize(qint64 bytes) { socket_.setReadBufferSize(bytes); }

    void send(const QByteArray &bytes);
    // Waits until the server has closed the connection; what it sent.
    HttpReply reply();
    // What has come so far, without waiting.
    QByteArray received();
    // Waits until at least `size` bytes have come or the connection closes; all that came.
    QByteArray receiveAtLeast(qsizetype size);

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool connected_ = false;
};

QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const Headers &headers,
                      const QByteArray &body = QByteArray());

// What a flooding client saw: how much of what it offered went out, whether the server
// closed on it before it was done, and what the server answered.
struct FloodResult {
    bool connected = false;
    qint64 sent = 0;
    bool closedOnIt = false; // a write failed: the server closed the connection
    QByteArray received;     // up to the server's close
};

// Connects to 127.0.0.1:`port` with a blocking socket, writes `start`, then what `next`
// gives (an empty piece ends it) as fast as the server takes it, until the server closes
// or `next` is done; then reads to the end. Any thread.
FloodResult flood(quint16 port, const QByteArray &start, const std::function<QByteArray()> &next);

// The resident memory of the test process (VmRSS), in kB.
qint64 residentKilobytes();

} // namespace zelto::servertest
