#include "ServerTestClient.h"

#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelto::servertest {

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

int HttpReply::count(const QByteArray &name) const
{
    int n = 0;
    for (const auto &h : headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

HttpReply parseReply(const QByteArray &bytes)
{
    HttpReply reply;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    reply.statusLine = lines.value(0).trimmed();
    reply.status = reply.statusLine.split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            reply.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    reply.body = bytes.mid(end + 4);
    return reply;
}

RawClient::RawClient(quint16 port, const QHostAddress &address)
{
    socket_.connectToHost(address, port);
    connected_ = socket_.waitForConnected(WaitMilliseconds);
}

void RawClient::send(const QByteArray &bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

HttpReply RawClient::reply()
{
    const bool closed = QTest::qWaitFor(
        [this] {
            received_ += socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMilliseconds);
    received_ += socket_.readAll();
    HttpReply reply = parseReply(received_);
    reply.closed = closed;
    return reply;
}

QByteArray RawClient::received()
{
    QCoreApplication::processEvents();
    received_ += socket_.readAll();
    return received_;
}

QByteArray RawClient::receiveAtLeast(qsizetype size)
{
    (void)QTest::qWaitFor(
        [&] {
            received_ += socket_.readAll();
            return received_.size() >= size || socket_.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMilliseconds);
    return received_;
}

QByteArray rawRequest(const QByteArray &method, const QByteArray &target, const Headers &headers,
                      const QByteArray &body)
{
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\n";
    for (const auto &h : headers)
        bytes += h.first + ": " + h.second + "\r\n";
    if (!body.isEmpty())
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

namespace {

// Writes all of `bytes`; false once the other side has closed.
bool sendAll(int fd, const QByteArray &bytes, qint64 &sent)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
        sent += n;
    }
    return true;
}

} // namespace

FloodResult flood(quint16 port, const QByteArray &start, const std::function<QByteArray()> &next)
{
    FloodResult result;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that neither reads nor closes would hold the test: it fails by time instead.
    timeval limit{WaitMilliseconds / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    result.connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (result.connected) {
        bool open = sendAll(fd, start, result.sent);
        for (QByteArray piece = open ? next() : QByteArray(); open && !piece.isEmpty(); piece = next())
            open = sendAll(fd, piece, result.sent);
        result.closedOnIt = !open;
        char buffer[4096];
        for (ssize_t n = 0; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            result.received.append(buffer, n);
    }
    ::close(fd);
    return result;
}

qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace zelto::servertest
