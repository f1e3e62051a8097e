#pragma once
// The viewer as the script's own browser: what a page asks of the script (a link, a
// form, a change of location, a redirect to the page's own address), the bodies a
// browser's forms send, and the cookies a browser keeps from the runs' Set-Cookie
// headers.
//
// A navigation to the output origin (zelto-output://run) other than a document the
// viewer shows itself, back and forward, or a move within the page (#fragment) is a
// request to the script; so is a form with method POST whose action is on that origin,
// which a script in the viewer's own script world takes before the browser sends it and
// hands over through the web channel (the browser does not give a navigation's body).
// Everything else (http:, https:, mailto: ...) the browser does as ever.
//
// What the viewer keeps of a browser: links, GET forms and their encoding, #fragment
// moves, links to the web, document.cookie (kept by the page's own script, see
// OutputViewer), back and forward. What it changes: back, forward and reload show the
// page as it was (its bytes are kept) and never run the script again; a POST form's body
// is made by the viewer from the form's fields (as a browser encodes it, UTF-8, CR LF),
// up to FormRequests::MaxFormBytes; any address of the output origin is the script's
// own (there is one script); a redirect is followed only to that origin (others show the
// page that redirected), at most MaxOwnRedirects in a row; the cookies of Set-Cookie are
// kept for one host, their Domain, Secure and HttpOnly not looked at, and are not the
// ones document.cookie gives (the two jars are apart); a form's target is not looked at.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

class QWebEnginePage;

namespace zelto {

// What made a page, as the main window names it: the editor's text (Run and the start-up
// run), the editor's text without its PHP tags (Run with tags), or a file (Open; the
// path follows the prefix).
inline constexpr const char *PageSourceText = "text";
inline constexpr const char *PageSourceTextWithoutTags = "text without tags";
inline constexpr const char *PageSourceFile = "file:";

// How many redirects to the script's own address one request follows.
inline constexpr int MaxOwnRedirects = 20;

// The notices a page request can end in, shown at the top of the page.
QByteArray refusedRequestNotice();
// A page that holds only the notice `text` (also its title).
QByteArray noticePage(const QString &text);
QByteArray tooManyRedirectsNotice();

// A request of a page to the script that made it.
struct PageRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QByteArray query;       // the address's query without "?", as sent (URL-encoded)
    QByteArray contentType; // of the body; empty without one
    QByteArray body;
    QByteArray referer;     // the address of the page that asked
    QString source;         // what made that page (OutputViewer::setPageSource)
};

} // namespace zelto

Q_DECLARE_METATYPE(zelto::PageRequest)

namespace zelto {

// One field of a form as the page's FormData holds it.
struct FormField {
    QString name;
    QString value;           // a text field's value
    bool isFile = false;
    QString fileName;        // a file field's file name ("" when none was chosen)
    QByteArray fileType;     // its type ("" : application/octet-stream)
    QByteArray fileBytes;
};

// The bodies of a form as a browser encodes them (UTF-8, line breaks as CR LF):
// "application/x-www-form-urlencoded" (a file field sends its file name),
// "multipart/form-data" with the given boundary, "text/plain".
QByteArray urlEncodedForm(const QList<FormField> &fields);
QByteArray multipartForm(const QList<FormField> &fields, const QByteArray &boundary);
QByteArray plainTextForm(const QList<FormField> &fields);
// The request a form of this action, enctype and fields sends with method POST.
PageRequest postRequest(const QUrl &action, const QString &enctype, const QList<FormField> &fields);

// True for an address of the output origin: a request to the script.
bool isOutputAddress(const QUrl &url);
// True when `to` is `from` with another fragment (or the same): the page only scrolls.
bool isMoveWithinPage(const QUrl &from, const QUrl &to);
// The address a Location header's value names, seen from `page`; empty when it is not
// the script's own (another origin, or no address at all).
QUrl ownRedirectTarget(const QUrl &page, const QByteArray &location);

// The cookies of the runs, as a browser keeps them for one host: from the Set-Cookie
// headers of each response (expiry, Max-Age and deletion honoured), for the program's
// lifetime; the Cookie header of the next request holds the live ones, ordered by path
// length and then by age as a browser orders them.
class CookieJar {
public:
    // Takes the Set-Cookie lines of a response's headers ("Name: value" lines).
    void keepFrom(const QByteArray &headers, const QDateTime &now = QDateTime::currentDateTimeUtc());
    QByteArray cookieHeader(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    void clear() { cookies_.clear(); }

private:
    struct Cookie {
        QByteArray name, value, path;
        QDateTime expires; // invalid: for the program's lifetime
        qint64 order = 0;
    };
    QList<Cookie> cookies_;
    qint64 nextOrder_ = 0;
};

// Takes the POST forms of the pages `page` loads (see above) and tells of each as a
// request, with the page's address as its referer.
class FormRequests : public QObject {
    Q_OBJECT
public:
    // A form whose fields hold more than this is not handed over (a notice says so):
    // its files would travel through the channel, and wait on the window, whole.
    static constexpr qint64 MaxFormBytes = 64 * 1024 * 1024;

    // The page's web channel must be set (ErrorClicks sets it, for its script world).
    explicit FormRequests(QWebEnginePage *page, QObject *parent = nullptr);

    // What the script in the page sends: the form's action, its enctype and its fields
    // (each a map: name, value; or name, file, type, data in base64).
    Q_INVOKABLE void submit(const QString &action, const QString &enctype, const QVariantList &fields);

    // What the script in the page sends for a form over MaxFormBytes.
    Q_INVOKABLE void refuse(double size);

signals:
    void formSubmitted(const zelto::PageRequest &request);
    // A form that could not be handed over, with the notice to show.
    void formRefused(const QString &notice);

private:
    QWebEnginePage *page_;
};

} // namespace zelto
