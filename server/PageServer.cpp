#include "server/PageServer.h"

#include "server/WebTypes.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QLocale>
#include <QMetaEnum>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace zelto {

namespace {

QByteArray httpDate()
{
    return QLocale::c()
               .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
               .toLatin1() +
           " GMT";
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "GET";
    }
}

QByteArray escapedHtml(const QByteArray &text)
{
    return QString::fromUtf8(text).toHtmlEscaped().toUtf8();
}

// The server's own headers of every response: one connection, one response, as the
// development server answers.
QByteArray serverHeaders(const QByteArray &host)
{
    return "Host: " + host + "\r\nDate: " + httpDate() + "\r\nConnection: close\r\n";
}

QByteArray errorPage(int status, const QByteArray &text)
{
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<!doctype html><html><head><title>" + title + "</title></head><body><h1>" + reasonPhrase(status) +
           "</h1><p>" + text + "</p></body></html>";
}

} // namespace

// Lives on the server's thread: takes each request the HTTP library has read whole.
class ServerEndpoint : public QAbstractHttpServer {
public:
    explicit ServerEndpoint(PageServer *owner) : owner_(owner), gate_(std::make_shared<Gate>(this)) {}

    // The way to the endpoint's thread for the responses: it may outlive the endpoint
    // (a request still queued, or running, when the server goes), and is shut then.
    struct Gate {
        explicit Gate(QObject *target) : target(target) {}
        // Runs `work` on the endpoint's thread unless the endpoint is going.
        bool post(std::function<void()> work)
        {
            std::lock_guard lock(mutex);
            if (!target)
                return false;
            QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
            return true;
        }
        std::mutex mutex;
        QObject *target;
    };
    void stop()
    {
        std::lock_guard lock(gate_->mutex);
        gate_->target = nullptr;
    }
    quint16 startListening(quint16 port) { return listen(QHostAddress::LocalHost, port); }
    std::shared_ptr<Gate> gate() const { return gate_; }

    // A response written as it arrives, kept whole for the requests that name it.
    struct Stream {
        QByteArray target;
        QByteArray bytes; // the whole HTTP response so far, its head first
        bool finished = false;
        QList<QPointer<QTcpSocket>> readers;
    };
    // On this thread only.
    void openStream(const QByteArray &name, const QByteArray &target)
    {
        streams_.insert(name, Stream{target, {}, false, {}});
        streamOrder_.append(name);
        while (streamOrder_.size() > PageServer::KeptPrepared)
            streams_.remove(streamOrder_.takeFirst());
    }
    void appendToStream(const QByteArray &name, const QByteArray &bytes)
    {
        auto found = streams_.find(name);
        if (found == streams_.end())
            return;
        found->bytes += bytes;
        for (const QPointer<QTcpSocket> &reader : std::as_const(found->readers)) {
            if (reader) {
                sendToClient(reader, bytes);
                reader->flush();
            }
        }
    }
    void finishStream(const QByteArray &name)
    {
        auto found = streams_.find(name);
        if (found == streams_.end())
            return;
        found->finished = true;
        for (const QPointer<QTcpSocket> &reader : std::as_const(found->readers)) {
            if (reader) {
                reader->flush();
                reader->disconnectFromHost();
            }
        }
        found->readers.clear();
    }

    // Every byte of a response goes out here. A response starts with its whole head: the
    // first bytes a request admitted with a pass gets tell whether the browser repeats
    // the request here with that pass (a redirect to this origin, an authentication
    // challenge), which then serves once more.
    void sendToClient(QTcpSocket *socket, const QByteArray &bytes)
    {
        if (auto found = admitted_.find(socket); found != admitted_.end() && !bytes.isEmpty()) {
            owner_->passes().answered(found.value(), bytes, owner_->origin());
            admitted_.erase(found);
        }
        socket->write(bytes);
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    void sendWhole(QTcpSocket *socket, int status, const QByteArray &headers, const QByteArray &body, bool head);
    void sendErrorPage(QTcpSocket *socket, int status, const QByteArray &common, const QByteArray &text, bool head);

    PageServer *owner_;
    std::shared_ptr<Gate> gate_;
    QHash<QByteArray, Stream> streams_;
    QList<QByteArray> streamOrder_;
    QHash<QTcpSocket *, QByteArray> admitted_; // the pass of each request whose response has not started
};

void ServerEndpoint::sendErrorPage(QTcpSocket *socket, int status, const QByteArray &common, const QByteArray &text,
                                   bool head)
{
    const QByteArray body = errorPage(status, text);
    sendWhole(socket, status,
              common + "Content-Type: text/html; charset=UTF-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n",
              body, head);
}

void ServerEndpoint::sendWhole(QTcpSocket *socket, int status, const QByteArray &headers, const QByteArray &body,
                               bool head)
{
    // One connection, one response, as the development server answers: the connection
    // closes once the response is out.
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n" + headers +
                       "\r\n";
    if (!head)
        bytes += body;
    sendToClient(socket, bytes);
    socket->flush();
    socket->disconnectFromHost();
}

bool ServerEndpoint::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray host = request.value("Host");
    const QByteArray common = serverHeaders(host.isEmpty() ? "127.0.0.1:" + QByteArray::number(owner_->port()) : host);
    const QByteArray pass = request.value(PageServer::KeyHeader);
    if (!owner_->passes().admit(pass)) {
        sendErrorPage(socket, 403, common, "", head);
        return true;
    }
    admitted_.insert(socket, pass);
    connect(socket, &QObject::destroyed, this, [this, socket] { admitted_.remove(socket); });
    const QUrl url = request.url();
    const QByteArray target = PageServer::requestTarget(url);
    const QByteArray path = target.left(url.hasQuery() ? target.indexOf('?') : target.size());
    const QByteArray preparedName = request.value(PageServer::PreparedHeader);
    if (auto stream = streams_.find(preparedName);
        !preparedName.isEmpty() && stream != streams_.end() && stream->target == target) {
        if (!head)
            sendToClient(socket, stream->bytes);
        else
            sendToClient(socket, stream->bytes.left(stream->bytes.indexOf("\r\n\r\n") + 4));
        socket->flush();
        if (stream->finished || head)
            socket->disconnectFromHost();
        else
            stream->readers.append(QPointer<QTcpSocket>(socket));
        return true;
    }
    PageServer::Prepared prepared;
    if (!preparedName.isEmpty() && owner_->findPrepared(preparedName, target, prepared)) {
        sendWhole(socket, prepared.status,
                  common + prepared.headers + "Content-Length: " + QByteArray::number(prepared.body.size()) + "\r\n",
                  prepared.body, head);
        return true;
    }
    const Site site = owner_->site();
    const ServedTarget served = mapRequestPath(site, path);
    if (served.kind == ServedTarget::NotFound) {
        sendErrorPage(socket, 404, common,
                      "The requested resource <code class=\"url\">" + escapedHtml(path) +
                          "</code> was not found on this server.",
                      head);
        return true;
    }
    if (served.kind == ServedTarget::StaticFile) {
        QFile file(served.file);
        if (!file.open(QIODevice::ReadOnly)) {
            sendErrorPage(socket, 403, common, "The file cannot be read.", head);
            return true;
        }
        const QByteArray body = head ? QByteArray() : file.readAll();
        sendWhole(socket, 200,
                  common + "Content-Type: " + contentTypeOfFile(served.file) +
                      "\r\nContent-Length: " + QByteArray::number(file.size()) + "\r\n",
                  body, head);
        return true;
    }
    ScriptRequest script;
    script.method = methodName(request.method());
    script.query = url.query(QUrl::FullyEncoded).toUtf8();
    script.target = target;
    // A page's address with a long query kept here: the script sees the request the
    // address stands for.
    if (QByteArray kept; url.hasQuery() && owner_->keptQuery(script.query, kept)) {
        script.query = kept;
        script.target = path + '?' + kept;
    }
    for (const auto &h : request.headers()) {
        if (h.first.compare(PageServer::KeyHeader, Qt::CaseInsensitive) == 0 ||
            h.first.compare(PageServer::PreparedHeader, Qt::CaseInsensitive) == 0)
            continue;
        script.headers.append(h);
    }
    script.body = request.body();
    script.served = served;
    script.documentRoot = site.documentRoot;
    script.serverName = "127.0.0.1";
    script.serverPort = owner_->port();
    script.remoteAddress = socket->peerAddress().toString().toLatin1();
    script.remotePort = socket->peerPort();
    QPointer<QTcpSocket> connection(socket);
    script.reply = std::make_shared<ResponseChannel>(
        [gate = gate_](std::function<void()> work) { return gate->post(std::move(work)); },
        // Written at once, not at the event loop's next turn: the page's first bytes
        // (and a small response's end) reach the browser without waiting.
        [this, connection](const QByteArray &bytes) {
            if (connection) {
                sendToClient(connection, bytes);
                connection->flush();
            }
        },
        [connection] {
            if (connection) {
                connection->flush();
                connection->disconnectFromHost();
            }
        },
        head);
    script.reply->setServerHeaders(common);
    // A request whose browser has gone (a navigation cut short by the next) need not run.
    std::weak_ptr<ResponseChannel> channel = script.reply;
    connect(socket, &QTcpSocket::disconnected, socket, [channel] {
        if (auto reply = channel.lock())
            reply->markGone();
    });
    emit owner_->scriptRequested(script);
    return true;
}

PageServer::PageServer(quint16 port, QObject *parent) : QObject(parent), thread_(new QThread)
{
    qRegisterMetaType<ScriptRequest>();
    thread_->setObjectName(QStringLiteral("page server"));
    thread_->start();
    endpoint_ = new ServerEndpoint(this);
    endpoint_->moveToThread(thread_);
    QMetaObject::invokeMethod(
        endpoint_,
        [this, port] {
            port_ = endpoint_->startListening(port);
            // A port asked for but taken by another program: any free one serves as well.
            if (port_ == 0 && port != 0)
                port_ = endpoint_->startListening(0);
        },
        Qt::BlockingQueuedConnection);
}

PageServer::~PageServer()
{
    endpoint_->stop();
    QMetaObject::invokeMethod(
        endpoint_, [this] { delete endpoint_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

QUrl PageServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void PageServer::setSite(const Site &site)
{
    std::lock_guard lock(mutex_);
    site_ = site;
}

Site PageServer::site() const
{
    std::lock_guard lock(mutex_);
    return site_;
}

QByteArray PageServer::prepareResponse(const QByteArray &target, int status, const QByteArray &headers,
                                       const QByteArray &body)
{
    std::lock_guard lock(mutex_);
    const QByteArray name = newPreparedName();
    prepared_.insert(name, Prepared{target, status, headers, body});
    preparedOrder_.append(name);
    while (preparedOrder_.size() > KeptPrepared)
        prepared_.remove(preparedOrder_.takeFirst());
    return name;
}

std::shared_ptr<ResponseChannel> PageServer::prepareStream(const QByteArray &target, QByteArray &name)
{
    {
        std::lock_guard lock(mutex_);
        name = newPreparedName();
    }
    const std::shared_ptr<ServerEndpoint::Gate> gate = endpoint_->gate();
    ServerEndpoint *endpoint = endpoint_;
    gate->post([endpoint, name, target] { endpoint->openStream(name, target); });
    auto channel = std::make_shared<ResponseChannel>(
        [gate](std::function<void()> work) { return gate->post(std::move(work)); },
        [endpoint, name](const QByteArray &bytes) { endpoint->appendToStream(name, bytes); },
        [endpoint, name] { endpoint->finishStream(name); }, false);
    channel->setServerHeaders(serverHeaders("127.0.0.1:" + QByteArray::number(port_)));
    return channel;
}

QByteArray PageServer::queryInAddress(const QByteArray &query)
{
    if (query.size() <= LongestQueryInAddress)
        return query;
    std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < keptQueries_.size(); ++i) {
        if (keptQueries_[i].second == query) {
            keptQueries_.move(i, keptQueries_.size() - 1);
            return keptQueries_.last().first;
        }
    }
    const QByteArray inAddress = QByteArray(KeptQueryName) + '=' + newPreparedName();
    keptQueries_.append({inAddress, query});
    while (keptQueries_.size() > KeptQueries)
        keptQueries_.removeFirst();
    return inAddress;
}

bool PageServer::keptQuery(const QByteArray &inAddress, QByteArray &query) const
{
    if (!inAddress.startsWith(KeptQueryName))
        return false;
    std::lock_guard lock(mutex_);
    for (const auto &kept : keptQueries_) {
        if (kept.first == inAddress) {
            query = kept.second; // shared, not copied
            return true;
        }
    }
    return false;
}

QByteArray PageServer::newPreparedName()
{
    QByteArray name = QByteArray::number(++preparedCount_) + '-';
    for (int i = 0; i < 8; ++i)
        name += "0123456789abcdef"[QRandomGenerator::global()->bounded(16)];
    return name;
}

QByteArray PageServer::requestTarget(const QUrl &address)
{
    const QByteArray path = address.path(QUrl::FullyEncoded).toUtf8();
    return (path.isEmpty() ? QByteArrayLiteral("/") : path) +
           (address.hasQuery() ? "?" + address.query(QUrl::FullyEncoded).toUtf8() : QByteArray());
}

bool PageServer::findPrepared(const QByteArray &name, const QByteArray &target, Prepared &prepared) const
{
    std::lock_guard lock(mutex_);
    auto found = prepared_.constFind(name);
    if (found == prepared_.cend() || found->target != target)
        return false;
    prepared = *found; // the bytes are shared, not copied
    return true;
}

} // namespace zelto
