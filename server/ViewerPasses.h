#pragma once
// The proof a request of the server comes from the viewer: a pass, good for one request.
// The viewer's browser asks for a new one for every request it lets through to the
// server's origin and sends it in a header; the server takes a request only with a pass
// it issued and that no request has used yet, and uses it up on taking it.
//
// Why one use: the browser keeps the headers of a request when it follows a redirect,
// wherever the redirect leads (another port, another host), and its request
// interceptor can neither see nor change that step. A pass such a step carries
// elsewhere was used up when the server took the request it answers, so it is worth
// nothing there, nor back here. A response that makes the browser ask the server's own
// origin again with the same headers (a redirect to an address of the server, an
// authentication challenge) gives the pass one more use, since it goes nowhere else.

#include <QByteArray>
#include <QHash>
#include <QUrl>
#include <deque>
#include <mutex>

namespace zelto {

class ViewerPasses {
public:
    // Passes issued but not used are dropped beyond this many, the oldest first (the
    // browser asks for one for requests it then answers from its cache, or cancels).
    static constexpr int MostWaiting = 4096;
    // The length of a pass: letters and digits from the system's random source.
    static constexpr int PassLength = 32;

    // A new pass, good for one request. Any thread.
    QByteArray issue();
    // Whether `pass` was issued and not used yet: then it is used up. Any thread.
    bool admit(const QByteArray &pass);
    // A request admitted with `pass` was answered with `responseHead` (its status line and
    // headers as sent): when that makes the browser ask `origin` again with the same
    // headers, the pass serves once more. Any thread.
    void answered(const QByteArray &pass, const QByteArray &responseHead, const QUrl &origin);

    // How many passes wait to be used.
    int waiting() const;

    // Whether a response with this head makes the browser repeat its request, headers and
    // all, to `origin` (http://127.0.0.1:<port>): a redirect (301, 302, 303, 307, 308)
    // whose Location is relative or names that origin, or an authentication challenge
    // (401 with WWW-Authenticate). A Location a browser could read as leading elsewhere
    // (control characters, spaces, backslashes, another scheme or authority) does not.
    static bool asksOriginAgain(const QByteArray &responseHead, const QUrl &origin);

private:
    // Under mutex_.
    void keep(const QByteArray &pass);

    mutable std::mutex mutex_;
    QHash<QByteArray, quint64> waiting_; // pass, the number it was issued as
    std::deque<std::pair<QByteArray, quint64>> order_;
    quint64 issued_ = 0;
};

} // namespace zelto
