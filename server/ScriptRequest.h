#pragma once
// A request of the page server that a PHP script answers, as the server hands it to
// whoever runs the script, and the way back: the response, written as it arrives from
// any thread.

#include "server/SiteMap.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace zelto {

// The connection a response goes back on. Any thread may write to it; the bytes go out
// on the server's own thread, in order. The response ends (and its connection closes)
// on finish(), or when the last copy of the channel goes.
class ResponseChannel {
public:
    // post: runs a piece of writing on the server's thread; false once the server or
    // the connection is gone (the rest is then dropped).
    using Post = std::function<bool(std::function<void()>)>;
    ResponseChannel(Post post, std::function<void(const QByteArray &)> send, std::function<void()> close,
                    bool withoutBody);
    ~ResponseChannel();
    ResponseChannel(const ResponseChannel &) = delete;
    ResponseChannel &operator=(const ResponseChannel &) = delete;

    // The status line and headers: the script's own headers ("Name: value" CR LF each),
    // after the server's. Status 0: the script sent none (its run ended before it could),
    // sent as 200. Headers that name no Content-Type are an HTML page's: "text/html" is
    // added (read as UTF-8 unless the page names another encoding). Only the first call
    // counts.
    void start(int status, const QByteArray &scriptHeaders);
    // Part of the body (before start: starts a plain 200 HTML response first).
    void write(const QByteArray &bytes);
    void finish();
    bool isStarted() const;
    // Whether the other side has closed the connection (nothing written reaches it).
    bool isGone() const { return gone_.load(); }
    void markGone() { gone_.store(true); }

    // The server's own headers of every response (Host, Date, Connection).
    void setServerHeaders(const QByteArray &headers) { serverHeaders_ = headers; }
    // Told on the writing thread as the response goes: 0 once it has started, then the
    // bytes of body written so far after each part. Set before anything is written.
    void setWatcher(std::function<void(qint64 bodyBytes)> watcher) { watcher_ = std::move(watcher); }

private:
    mutable std::mutex mutex_;
    Post post_;
    std::function<void(const QByteArray &)> send_;
    std::function<void()> close_;
    QByteArray serverHeaders_;
    std::function<void(qint64)> watcher_;
    qint64 bodyBytes_ = 0;
    bool withoutBody_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::atomic<bool> gone_{false};
};

struct ScriptRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QByteArray target;                            // the path and query as sent
    QByteArray query;                             // without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // as sent, but the viewer's own keys
    QByteArray body;
    ServedTarget served; // what the path maps to (EditorScript or PhpFile)
    QString documentRoot;
    QByteArray serverName; // the address the server listens on
    quint16 serverPort = 0;
    QByteArray remoteAddress;
    quint16 remotePort = 0;
    // Made by one of the engine's runs (a script fetching its own site), not the viewer:
    // that run may be waiting for it.
    bool fromRun = false;
    std::shared_ptr<ResponseChannel> reply;

    // The value of the first header of that name (any case); empty when none.
    QByteArray header(const QByteArray &name) const;
    // The headers as "Name: value" CR LF lines, in order.
    QByteArray headersText() const;
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::ScriptRequest)
