#pragma once
// One connection of the page server, on the server's thread. It reads one HTTP/1.1
// request with the callback parser of libhttp-parser: the request line and headers
// within ServerLimits, then lets its receiver decide on them before a byte of the body
// is parsed, and only then reads the body (Content-Length or chunked). It writes one
// response back, a file in pieces as the client takes them, and closes.

#include "server/ServerLimits.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <functional>
#include <memory>

class QFile;
class QTcpSocket;
struct http_parser;
struct http_parser_settings;

namespace zelto {

// The request line and headers of a request.
struct RequestHead {
    QByteArray method;                            // "GET"
    QByteArray target;                            // as sent: the path and query, URL-encoded
    QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order

    // The value of the first header of that name (any case); empty when none.
    QByteArray header(const QByteArray &name) const;
};

class HttpConnection : public QObject {
    Q_OBJECT
public:
    // How much of a file is read and handed to the socket at a time.
    static constexpr qsizetype FilePiece = 256 * 1024;

    // Takes `socket` (connected) over and reads from it once the event loop turns.
    HttpConnection(QTcpSocket *socket, const ServerLimits &limits, QObject *parent);
    ~HttpConnection() override;

    // Lets the request whose header block has just arrived be read on, its body
    // included. Only from a receiver of headerBlockArrived: a request it does not admit
    // is refused, and nothing more of it is read.
    void admit();
    // Notes that the request was let in as one of the engine's runs' (see RunConnections.h).
    void markFromRun() { fromRun_ = true; }
    bool isFromRun() const { return fromRun_; }

    // Every response a request gets starts its bytes here: `head` is the whole status
    // line and headers, CR LF each, and the empty line.
    void startResponse(const QByteArray &head);
    // Called with the head of the response once it starts (on this thread).
    void setResponseHeadWatcher(std::function<void(const QByteArray &head)> watcher)
    {
        headWatcher_ = std::move(watcher);
    }
    bool hasStartedResponse() const { return responseStarted_; }
    // Part of the body, written at once.
    void sendBody(const QByteArray &bytes);
    // The rest of the body: `file` (open) from where it stands, a FilePiece at a time as
    // the client takes them; the connection then closes.
    void sendFile(std::unique_ptr<QFile> file);
    // Closes the connection once what was written has gone out.
    void finish();
    // Closes the connection at once; what was not written is dropped.
    void drop();

    QTcpSocket *socket() const { return socket_; }

signals:
    // The request line and headers are complete (nothing of a body read). A receiver
    // admit()s the request, or answers it (startResponse, finish) and it is refused.
    void headerBlockArrived(const zelto::RequestHead &head);
    // The request, admitted, with its whole body.
    void requestArrived(const zelto::RequestHead &head, const QByteArray &body);
    // The request cannot be read on: 400 when it is not HTTP/1.x, 408 when its header
    // block did not come whole in time, 431 when it is past the limit. A receiver
    // answers it with that status and finishes; nothing more of it is read.
    void unreadable(int status);
    // The client has gone, or a write to it failed: nothing more written reaches it.
    void gone();

private:
    enum class Phase {
        Head,      // reading the request line and headers
        Deciding,  // the header block is with the receiver
        Body,      // admitted: reading the body
        Answering, // nothing more is read (what comes is dropped)
    };

    void readSome();
    // Feeds `bytes` to the parser, stopping where a decision is due.
    void parse(const QByteArray &bytes);
    // Whether the request may be read on.
    bool decideOnHead();
    void refuseUnread(int status);
    void sendNextPiece();
    void markGone();

    static const http_parser_settings &parserSettings();
    static int onUrl(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);

    QTcpSocket *socket_;
    ServerLimits limits_;
    std::unique_ptr<http_parser> parser_;
    QTimer headerTimer_;
    Phase phase_ = Phase::Head;
    qsizetype headerBytesRead_ = 0;
    // The request as the parser's callbacks give it.
    RequestHead head_;
    bool inHeaderValue_ = false;
    QByteArray body_;
    std::unique_ptr<QFile> file_;
    bool responseStarted_ = false;
    bool gone_ = false;
    bool fromRun_ = false;
    std::function<void(const QByteArray &)> headWatcher_;
};

} // namespace zelto
