#pragma once
// The program's development web server. It listens on 127.0.0.1 only (a port free at
// start, or the one asked for), on a thread of its own, and answers only requests that
// carry a pass it issued for that one request (the viewer adds one to each request it
// lets through to the server's own origin; see ViewerPasses.h), and those of the
// engine's own runs (a script fetching its own site: see RunConnections.h): any other
// request gets 403 and runs nothing, and none of its body is read.
// What it takes of a connection before the key is seen is bounded (ServerLimits.h): the
// header block's size and time, and how many such connections are open at once. A static
// file goes out in pieces as the client reads it. An address maps onto the site
// (see SiteMap.h): a file is sent with its type, a missing one gets 404, and a PHP
// script's request is handed over through scriptRequested, whose receiver runs it and
// writes the response back through the request's reply, in the order the requests came.
// A response prepared beforehand (a run's page, written as the run prints it, or one the
// program already has whole) is served to the requests that name it, for as long as it
// is among the newest KeptPrepared: a load of the program's that the browser starts
// again (cut short by the next one, or back and forward to it) gets the same page
// without a run.
// A query too long for a browser's address (the carried variables of a run can make
// megabytes of it) is kept by the server instead, the address holding a short name of
// it: a request with that name as its query is handed over with the whole query kept.

#include "server/ScriptRequest.h"
#include "server/ServerLimits.h"
#include "server/SiteMap.h"
#include "server/ViewerPasses.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <memory>
#include <mutex>

class QThread;

namespace zelto {

class ServerEndpoint;

class PageServer : public QObject {
    Q_OBJECT
public:
    // The header that carries the key, and the one that names a prepared response.
    static constexpr const char *KeyHeader = "X-Zelto-Key";
    static constexpr const char *PreparedHeader = "X-Zelto-Page";
    // How many prepared responses wait at most; the oldest go first.
    static constexpr int KeptPrepared = 4;
    // The longest query an address of a page carries itself. The browser takes none
    // past 2 MiB in all, and copies an address through each of its processes on every
    // load: far under that, a longer one is kept by the server.
    // The server reads no more than ServerLimits::headerBytes (64 KiB) of a request's
    // line and headers: half of it is left for the rest of the request.
    static constexpr int LongestQueryInAddress = 32 * 1024;
    // How many long queries are kept at most; the oldest go first.
    static constexpr int KeptQueries = 8;
    // The name a query (URL-encoded, without "?") goes by in the query of an address.
    static constexpr const char *KeptQueryName = "zelto-kept-query";

    // Starts listening (port 0: any free one; a port that is taken: any free one too).
    // isListening() tells whether it could.
    explicit PageServer(quint16 port = 0, QObject *parent = nullptr);
    // The same, taking connections within `limits` instead of the usual ones.
    PageServer(quint16 port, const ServerLimits &limits, QObject *parent = nullptr);
    // The same, taking the runs' requests of the engine host whose process name is
    // `engineName` (RunConnections::EngineHostName unless a test's own).
    PageServer(quint16 port, const ServerLimits &limits, const QByteArray &engineName, QObject *parent = nullptr);
    ~PageServer() override;

    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // http://127.0.0.1:<port>
    QUrl origin() const;
    // What the engine is told in ZELTOPHP_OWN_SITE for its runs' requests of this server
    // to be let in: "<port> <name of the socket their connections are told on>"; empty
    // when the server does not listen.
    QByteArray siteForRuns() const;
    // A pass for one request, to be sent in KeyHeader (see ViewerPasses.h): the viewer
    // asks for one for each request it lets through to the server. Any thread.
    QByteArray issuePass() { return passes_.issue(); }
    // The passes issued. A request is let in when its KeyHeader holds one (used up then),
    // asked as soon as its header block has arrived and before any of its body is read;
    // one it refuses gets 403. Any thread.
    ViewerPasses &passes() { return passes_; }

    // The site requests map onto from now on. Any thread.
    void setSite(const Site &site);
    Site site() const;

    // A response of `target` (path and query, URL-encoded as sent) that is written as it
    // arrives, from any thread, to the returned channel: a run the program makes while
    // the viewer loads its page. `name` is set to the name it goes by: a request of
    // `target` naming it in PreparedHeader gets what it holds so far, then the rest as it
    // comes (a HEAD request its head); once finished, it is served whole, as often as it
    // is asked, for as long as it is among the newest KeptPrepared. A request of another
    // address naming it (a redirect the browser follows with the headers of the request
    // it started from) is an ordinary one.
    std::shared_ptr<ResponseChannel> prepareStream(const QByteArray &target, QByteArray &name);
    // A whole response kept the same way (a stream finished at once): status, headers
    // ("Name: value" CR LF each; as ResponseChannel::start takes them) and body, sent with
    // its Content-Length. Returns its name. The body's bytes are kept, not copied.
    QByteArray prepareResponse(const QByteArray &target, int status, const QByteArray &headers, const QByteArray &body);

    // The query (URL-encoded, without "?") an address of a page carries for `query`:
    // `query` itself up to LongestQueryInAddress bytes, else KeptQueryName=<name> of
    // it, kept among the newest KeptQueries (the same query keeps its name). A
    // request whose query is that is handed over as if it had asked `query`. Any thread.
    QByteArray queryInAddress(const QByteArray &query);
    // The query kept as `inAddress` (what queryInAddress gave); false for any other.
    bool keptQuery(const QByteArray &inAddress, QByteArray &query) const;

    // The path and query of an address, URL-encoded as a browser sends them ("/" for no
    // path): what a prepared response is kept for.
    static QByteArray requestTarget(const QUrl &address);

signals:
    // A request a PHP script answers (on the receiver's thread, queued).
    void scriptRequested(const zelto::ScriptRequest &request);

private:
    // A name no prepared response had before; under mutex_.
    QByteArray newPreparedName();

    QThread *thread_;
    ServerEndpoint *endpoint_ = nullptr;
    quint16 port_ = 0;
    ViewerPasses passes_;
    mutable std::mutex mutex_;
    Site site_;
    quint64 preparedCount_ = 0;
    QList<QPair<QByteArray, QByteArray>> keptQueries_; // query in the address, query; newest last
};

} // namespace zelto
