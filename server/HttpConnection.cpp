#include "server/HttpConnection.h"

#include "server/HttpText.h"

#include <utility>

#include <QFile>
#include <QTcpSocket>
#include <http_parser.h>

namespace zelto {

namespace {

// What the socket holds at most of what the client sent and the server has not read:
// beyond it the socket reads nothing more from the system until the server has taken it.
constexpr qint64 SocketReadBuffer = 16 * 1024;

HttpConnection *connectionOf(http_parser *parser)
{
    return static_cast<HttpConnection *>(parser->data);
}

} // namespace

QByteArray RequestHead::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

HttpConnection::HttpConnection(QTcpSocket *socket, const ServerLimits &limits, QObject *parent)
    : QObject(parent), socket_(socket), limits_(limits), parser_(std::make_unique<http_parser>())
{
    socket_->setParent(this);
    socket_->setReadBufferSize(SocketReadBuffer);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    http_parser_init(parser_.get(), HTTP_REQUEST);
    parser_->data = this;
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readSome);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::sendNextPiece);
    connect(socket_, &QTcpSocket::errorOccurred, this, &HttpConnection::markGone);
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        markGone();
        deleteLater();
    });
    headerTimer_.setSingleShot(true);
    connect(&headerTimer_, &QTimer::timeout, this, [this] {
        if (phase_ == Phase::Head)
            refuseUnread(408);
    });
    headerTimer_.start(limits_.headerTimeout);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::readSome()
{
    while (socket_->bytesAvailable() > 0) {
        if (phase_ == Phase::Answering || phase_ == Phase::Deciding) {
            // Nothing more of this request is wanted; reading on shows when the client goes.
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        qint64 most = socket_->bytesAvailable();
        // Not a byte past the header block's limit is taken before the key is seen.
        if (phase_ == Phase::Head)
            most = qMin(most, limits_.headerBytes - headerBytesRead_);
        const QByteArray bytes = socket_->read(most);
        if (phase_ == Phase::Head)
            headerBytesRead_ += bytes.size();
        parse(bytes);
        if (phase_ == Phase::Head && headerBytesRead_ >= limits_.headerBytes) {
            refuseUnread(431);
            return;
        }
    }
}

void HttpConnection::parse(const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size() && (phase_ == Phase::Head || phase_ == Phase::Body)) {
        offset += static_cast<qsizetype>(
            http_parser_execute(parser_.get(), &parserSettings(), bytes.constData() + offset, bytes.size() - offset));
        const auto error = static_cast<http_errno>(parser_->http_errno);
        if (error == HPE_OK)
            continue;
        if (error != HPE_PAUSED) {
            refuseUnread(error == HPE_HEADER_OVERFLOW ? 431 : 400);
            return;
        }
        // The parser pauses itself at the end of the header block and of the message.
        http_parser_pause(parser_.get(), 0);
        if (phase_ == Phase::Head) {
            if (!decideOnHead())
                return;
            continue;
        }
        phase_ = Phase::Answering;
        emit requestArrived(head_, std::exchange(body_, QByteArray()));
        return;
    }
}

bool HttpConnection::decideOnHead()
{
    headerTimer_.stop();
    phase_ = Phase::Deciding;
    emit headerBlockArrived(head_);
    if (phase_ != Phase::Body) {
        phase_ = Phase::Answering;
        return false;
    }
    return true;
}

void HttpConnection::admit()
{
    if (phase_ != Phase::Deciding)
        return;
    phase_ = Phase::Body;
    // A client that waits to be told before it sends its body (curl does for a large one).
    if (head_.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n") > 0)
        socket_->flush();
}

void HttpConnection::refuseUnread(int status)
{
    headerTimer_.stop();
    phase_ = Phase::Answering;
    emit unreadable(status);
}

void HttpConnection::startResponse(const QByteArray &head)
{
    // The one way into a response: the status and headers (Location among them) of each
    // answer a request gets pass here first, whatever answered it.
    responseStarted_ = true;
    if (headWatcher_)
        std::exchange(headWatcher_, {})(head);
    sendBody(head);
}

void HttpConnection::sendBody(const QByteArray &bytes)
{
    if (gone_ || bytes.isEmpty())
        return;
    if (socket_->write(bytes) != bytes.size()) {
        markGone();
        return;
    }
    // Out now, not at the event loop's next turn: the page's first bytes (and a small
    // response's end) reach the browser without waiting.
    socket_->flush();
}

void HttpConnection::sendFile(std::unique_ptr<QFile> file)
{
    file_ = std::move(file);
    sendNextPiece();
}

void HttpConnection::sendNextPiece()
{
    // One piece a turn of the event loop, only once the socket has sent most of the last:
    // the file is never all in memory, and the other connections are served in between.
    if (!file_ || socket_->bytesToWrite() >= FilePiece)
        return;
    const QByteArray piece = file_->read(FilePiece);
    if (!piece.isEmpty() && socket_->write(piece) != piece.size())
        markGone();
    if (piece.isEmpty() || file_->atEnd() || gone_) {
        file_.reset();
        finish();
    }
}

void HttpConnection::finish()
{
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->disconnectFromHost();
}

void HttpConnection::drop()
{
    socket_->abort();
}

void HttpConnection::markGone()
{
    if (gone_)
        return;
    gone_ = true;
    emit gone();
}

const http_parser_settings &HttpConnection::parserSettings()
{
    static const http_parser_settings settings = [] {
        http_parser_settings s;
        http_parser_settings_init(&s);
        s.on_url = onUrl;
        s.on_header_field = onHeaderField;
        s.on_header_value = onHeaderValue;
        s.on_headers_complete = onHeadersComplete;
        s.on_body = onBody;
        s.on_message_complete = onMessageComplete;
        return s;
    }();
    return settings;
}

int HttpConnection::onUrl(http_parser *parser, const char *at, size_t length)
{
    connectionOf(parser)->head_.target.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    // A name or a value may come in several calls, when it spans several reads.
    HttpConnection *connection = connectionOf(parser);
    if (connection->inHeaderValue_ || connection->head_.headers.isEmpty())
        connection->head_.headers.append(QPair<QByteArray, QByteArray>());
    connection->inHeaderValue_ = false;
    connection->head_.headers.last().first.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    HttpConnection *connection = connectionOf(parser);
    connection->inHeaderValue_ = true;
    connection->head_.headers.last().second.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onHeadersComplete(http_parser *parser)
{
    connectionOf(parser)->head_.method = http_method_str(static_cast<http_method>(parser->method));
    http_parser_pause(parser, 1);
    return 0;
}

int HttpConnection::onBody(http_parser *parser, const char *at, size_t length)
{
    connectionOf(parser)->body_.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onMessageComplete(http_parser *parser)
{
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace zelto
