#include "server/PageServer.h"

#include "server/HttpConnection.h"
#include "server/HttpText.h"
#include "server/RunConnections.h"
#include "server/WebTypes.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <http_parser.h>

namespace zelto {

namespace {

QByteArray httpDate()
{
    return QLocale::c()
               .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"))
               .toLatin1() +
           " GMT";
}

// The address a request's target names, its path and query as a browser's address
// holds them; invalid when the target is not one (an authority, "*").
QUrl addressOf(const QByteArray &target)
{
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(target.constData(), target.size(), 0, &parts) != 0 || !(parts.field_set & (1 << UF_PATH)))
        return QUrl();
    const auto part = [&](int field) {
        return QString::fromUtf8(target.constData() + parts.field_data[field].off, parts.field_data[field].len);
    };
    QUrl url;
    url.setPath(part(UF_PATH), QUrl::TolerantMode);
    if (parts.field_set & (1 << UF_QUERY))
        url.setQuery(part(UF_QUERY));
    return url;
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

// Lives on the server's thread: takes each connection, lets in the requests that carry
// the key and answers them.
class ServerEndpoint : public QObject {
public:
    ServerEndpoint(PageServer *owner, const ServerLimits &limits, const QByteArray &engineName)
        : owner_(owner), limits_(limits), listener_(new QTcpServer(this)), runs_(new RunConnections(engineName, this)),
          gate_(std::make_shared<Gate>(this))
    {
        connect(listener_, &QTcpServer::newConnection, this, &ServerEndpoint::takeNewConnections);
    }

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
    quint16 startListening(quint16 port)
    {
        return listener_->listen(QHostAddress::LocalHost, port) ? listener_->serverPort() : 0;
    }
    std::shared_ptr<Gate> gate() const { return gate_; }
    const QByteArray &runsSocketName() const { return runs_->socketName(); }

    // A prepared response: written as it arrives, kept whole for the requests that name it.
    struct Reader {
        QPointer<HttpConnection> connection;
        bool headOnly = false;
    };
    struct Stream {
        QByteArray target;
        QByteArray head; // the status line and headers; empty until they have come
        QByteArray body; // so far
        bool finished = false;
        QList<Reader> readers;
    };
    // On this thread only.
    void openStream(const QByteArray &name, const QByteArray &target)
    {
        streams_.insert(name, Stream{target, {}, {}, false, {}});
        streamOrder_.append(name);
        while (streamOrder_.size() > PageServer::KeptPrepared)
            finishReaders(streams_.take(streamOrder_.takeFirst()).readers);
    }
    void appendToStream(const QByteArray &name, const QByteArray &bytes)
    {
        auto found = streams_.find(name);
        if (found == streams_.end())
            return;
        // The response's first bytes are its head (ResponseChannel writes it first).
        const bool head = found->head.isEmpty();
        if (head)
            found->head = bytes;
        else
            found->body += bytes; // a whole response's body is shared, not copied
        for (const Reader &reader : std::as_const(found->readers)) {
            if (!reader.connection)
                continue;
            if (head)
                reader.connection->startResponse(bytes);
            else if (!reader.headOnly)
                reader.connection->sendBody(bytes);
            if (reader.headOnly)
                reader.connection->finish();
        }
        if (head)
            found->readers.removeIf([](const Reader &reader) { return reader.headOnly; });
    }
    void finishStream(const QByteArray &name)
    {
        auto found = streams_.find(name);
        if (found == streams_.end())
            return;
        found->finished = true;
        finishReaders(std::exchange(found->readers, {}));
    }

private:
    void takeNewConnections();
    void welcome(QTcpSocket *socket);
    void decide(HttpConnection &connection, const RequestHead &head);
    void answer(HttpConnection &connection, const RequestHead &head, const QByteArray &body);
    void serveStream(HttpConnection &connection, Stream &stream, bool head);
    void serveFile(HttpConnection &connection, const QString &fileName, const QByteArray &common, bool head);
    void handOverToScript(HttpConnection &connection, const RequestHead &head, const QByteArray &body, const QUrl &url,
                          const ServedTarget &served, const Site &site, const QByteArray &common);
    void sendWhole(HttpConnection &connection, int status, const QByteArray &headers, const QByteArray &body,
                   bool head);
    void sendErrorPage(HttpConnection &connection, int status, const QByteArray &common, const QByteArray &text,
                       bool head);
    QByteArray commonHeaders(const RequestHead &head) const;
    static void finishReaders(const QList<Reader> &readers);

    PageServer *owner_;
    ServerLimits limits_;
    QTcpServer *listener_;
    RunConnections *runs_;
    std::shared_ptr<Gate> gate_;
    // The connections whose header block has not come and been admitted, oldest first.
    QList<HttpConnection *> pending_;
    QHash<QByteArray, Stream> streams_;
    QList<QByteArray> streamOrder_;
};

void ServerEndpoint::takeNewConnections()
{
    while (QTcpSocket *socket = listener_->nextPendingConnection())
        welcome(socket);
}

void ServerEndpoint::welcome(QTcpSocket *socket)
{
    // Anyone on the machine may open connections and send nothing: past the bound the
    // oldest of them makes room, and the viewer's requests already let in are kept.
    while (!pending_.isEmpty() && pending_.size() >= limits_.pendingConnections)
        pending_.takeFirst()->drop();
    auto *connection = new HttpConnection(socket, limits_, this);
    pending_.append(connection);
    connect(connection, &QObject::destroyed, this, [this, connection] { pending_.removeOne(connection); });
    connect(connection, &HttpConnection::headerBlockArrived, this,
            [this, connection](const RequestHead &head) { decide(*connection, head); });
    connect(connection, &HttpConnection::requestArrived, this,
            [this, connection](const RequestHead &head, const QByteArray &body) { answer(*connection, head, body); });
    connect(connection, &HttpConnection::unreadable, this, [this, connection](int status) {
        pending_.removeOne(connection);
        sendErrorPage(*connection, status, commonHeaders({}), "", false);
    });
}

void ServerEndpoint::decide(HttpConnection &connection, const RequestHead &head)
{
    pending_.removeOne(&connection);
    const QByteArray pass = head.header(PageServer::KeyHeader);
    if (owner_->passes().admit(pass)) {
        // A response that sends the browser back here with this request's headers lets
        // the pass serve once more (see ViewerPasses.h).
        connection.setResponseHeadWatcher([owner = owner_, pass](const QByteArray &responseHead) {
            owner->passes().answered(pass, responseHead, owner->origin());
        });
        connection.admit();
        return;
    }
    // A request of one of the engine's runs (see RunConnections.h).
    const QTcpSocket *socket = connection.socket();
    if (socket->peerAddress() == QHostAddress(QHostAddress::LocalHost) &&
        runs_->takePort(socket->peerPort(), owner_->port())) {
        connection.markFromRun();
        connection.admit();
        return;
    }
    sendErrorPage(connection, 403, commonHeaders(head), "", head.method == "HEAD");
}

QByteArray ServerEndpoint::commonHeaders(const RequestHead &head) const
{
    const QByteArray host = head.header("Host");
    return serverHeaders(host.isEmpty() ? "127.0.0.1:" + QByteArray::number(owner_->port()) : host);
}

void ServerEndpoint::sendErrorPage(HttpConnection &connection, int status, const QByteArray &common,
                                   const QByteArray &text, bool head)
{
    const QByteArray body = errorPage(status, text);
    sendWhole(connection, status,
              common + "Content-Type: text/html; charset=UTF-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n",
              body, head);
}

void ServerEndpoint::sendWhole(HttpConnection &connection, int status, const QByteArray &headers,
                               const QByteArray &body, bool head)
{
    // One connection, one response, as the development server answers: the connection
    // closes once the response is out.
    connection.startResponse(statusLine(status) + headers + "\r\n");
    if (!head)
        connection.sendBody(body);
    connection.finish();
}

void ServerEndpoint::answer(HttpConnection &connection, const RequestHead &request, const QByteArray &body)
{
    const bool head = request.method == "HEAD";
    const QByteArray common = commonHeaders(request);
    const QUrl url = addressOf(request.target);
    if (!url.isValid()) {
        sendErrorPage(connection, 400, common, "", head);
        return;
    }
    const QByteArray target = PageServer::requestTarget(url);
    const QByteArray path = target.left(url.hasQuery() ? target.indexOf('?') : target.size());
    const QByteArray preparedName = request.header(PageServer::PreparedHeader);
    if (auto stream = streams_.find(preparedName);
        !preparedName.isEmpty() && stream != streams_.end() && stream->target == target) {
        serveStream(connection, *stream, head);
        return;
    }
    const Site site = owner_->site();
    const ServedTarget served = mapRequestPath(site, path);
    if (served.kind == ServedTarget::NotFound) {
        sendErrorPage(connection, 404, common,
                      "The requested resource <code class=\"url\">" + escapedHtml(path) +
                          "</code> was not found on this server.",
                      head);
        return;
    }
    if (served.kind == ServedTarget::StaticFile) {
        serveFile(connection, served.file, common, head);
        return;
    }
    handOverToScript(connection, request, body, url, served, site, common);
}

void ServerEndpoint::serveStream(HttpConnection &connection, Stream &stream, bool head)
{
    // A reader joining late gets what has come so far, then the rest as it comes.
    if (!stream.head.isEmpty()) {
        connection.startResponse(stream.head);
        if (!head)
            connection.sendBody(stream.body);
        if (stream.finished || head) {
            connection.finish();
            return;
        }
    }
    stream.readers.append(Reader{QPointer<HttpConnection>(&connection), head});
}

void ServerEndpoint::finishReaders(const QList<Reader> &readers)
{
    // Their response is whole, or no longer kept: their connections close.
    for (const Reader &reader : readers) {
        if (reader.connection)
            reader.connection->finish();
    }
}

void ServerEndpoint::serveFile(HttpConnection &connection, const QString &fileName, const QByteArray &common, bool head)
{
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly)) {
        sendErrorPage(connection, 403, common, "The file cannot be read.", head);
        return;
    }
    connection.startResponse(statusLine(200) + common + "Content-Type: " + contentTypeOfFile(fileName) +
                             "\r\nContent-Length: " + QByteArray::number(file->size()) + "\r\n\r\n");
    if (head || file->size() == 0)
        connection.finish();
    else
        connection.sendFile(std::move(file));
}

void ServerEndpoint::handOverToScript(HttpConnection &connection, const RequestHead &request, const QByteArray &body,
                                      const QUrl &url, const ServedTarget &served, const Site &site,
                                      const QByteArray &common)
{
    const QByteArray target = PageServer::requestTarget(url);
    const QByteArray path = target.left(url.hasQuery() ? target.indexOf('?') : target.size());
    ScriptRequest script;
    script.method = request.method;
    script.query = url.query(QUrl::FullyEncoded).toUtf8();
    script.target = target;
    // A page's address with a long query kept here: the script sees the request the
    // address stands for.
    if (QByteArray kept; url.hasQuery() && owner_->keptQuery(script.query, kept)) {
        script.query = kept;
        script.target = path + '?' + kept;
    }
    for (const auto &h : request.headers) {
        if (h.first.compare(PageServer::KeyHeader, Qt::CaseInsensitive) == 0 ||
            h.first.compare(PageServer::PreparedHeader, Qt::CaseInsensitive) == 0)
            continue;
        script.headers.append(h);
    }
    script.body = body;
    script.served = served;
    script.documentRoot = site.documentRoot;
    script.serverName = "127.0.0.1";
    script.serverPort = owner_->port();
    script.remoteAddress = connection.socket()->peerAddress().toString().toLatin1();
    script.remotePort = connection.socket()->peerPort();
    script.fromRun = connection.isFromRun();
    QPointer<HttpConnection> to(&connection);
    script.reply = std::make_shared<ResponseChannel>(
        [gate = gate_](std::function<void()> work) { return gate->post(std::move(work)); },
        // The channel's first bytes are its head: the script's status and headers.
        [to](const QByteArray &bytes) {
            if (to && !to->hasStartedResponse())
                to->startResponse(bytes);
            else if (to)
                to->sendBody(bytes);
        },
        [to] {
            if (to)
                to->finish();
        },
        request.method == "HEAD");
    script.reply->setServerHeaders(common);
    // A request whose browser has gone (a navigation cut short by the next) need not run.
    std::weak_ptr<ResponseChannel> channel = script.reply;
    connect(&connection, &HttpConnection::gone, &connection, [channel] {
        if (auto reply = channel.lock())
            reply->markGone();
    });
    emit owner_->scriptRequested(script);
}

PageServer::PageServer(quint16 port, QObject *parent) : PageServer(port, ServerLimits(), parent) {}

PageServer::PageServer(quint16 port, const ServerLimits &limits, QObject *parent)
    : PageServer(port, limits, RunConnections::EngineHostName, parent)
{
}

PageServer::PageServer(quint16 port, const ServerLimits &limits, const QByteArray &engineName, QObject *parent)
    : QObject(parent), thread_(new QThread)
{
    qRegisterMetaType<ScriptRequest>();
    thread_->setObjectName(QStringLiteral("page server"));
    thread_->start();
    endpoint_ = new ServerEndpoint(this, limits, engineName);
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

QByteArray PageServer::siteForRuns() const
{
    const QByteArray name = endpoint_->runsSocketName();
    if (port_ == 0 || name.isEmpty())
        return {};
    return QByteArray::number(port_) + ' ' + name;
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

QByteArray PageServer::prepareResponse(const QByteArray &target, int status, const QByteArray &headers,
                                       const QByteArray &body)
{
    QByteArray name;
    const std::shared_ptr<ResponseChannel> channel = prepareStream(target, name);
    channel->start(status, headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n");
    channel->write(body);
    channel->finish();
    return name;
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

} // namespace zelto
