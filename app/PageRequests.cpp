#include "app/PageRequests.h"

#include "app/ErrorClicks.h"
#include "app/OutputViewer.h"

#include <QFile>
#include <QRandomGenerator>
#include <QVariantMap>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>

namespace zelto {

namespace {

// A browser sends a form's line breaks as CR LF, whatever the field held.
QByteArray withCrLf(const QString &text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normal.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return normal.toUtf8();
}

// application/x-www-form-urlencoded's byte serializer: space as "+", the rest of
// what is not *-._ or alphanumeric as %XX.
QByteArray formEncoded(const QByteArray &bytes)
{
    QByteArray out = bytes.toPercentEncoding(QByteArrayLiteral(" *"), QByteArrayLiteral("~"));
    out.replace(' ', '+');
    return out;
}

// A name or file name inside a multipart header, as browsers write it.
QByteArray headerQuoted(const QString &text)
{
    QByteArray bytes = withCrLf(text);
    bytes.replace("\r", "%0D").replace("\n", "%0A").replace("\"", "%22");
    return bytes;
}

} // namespace

QByteArray urlEncodedForm(const QList<FormField> &fields)
{
    QByteArray out;
    for (const FormField &f : fields) {
        if (!out.isEmpty())
            out += '&';
        out += formEncoded(withCrLf(f.name)) + '=' + formEncoded(withCrLf(f.isFile ? f.fileName : f.value));
    }
    return out;
}

QByteArray multipartForm(const QList<FormField> &fields, const QByteArray &boundary)
{
    QByteArray out;
    for (const FormField &f : fields) {
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerQuoted(f.name) + '"';
        if (f.isFile) {
            out += "; filename=\"" + headerQuoted(f.fileName) + "\"\r\nContent-Type: " +
                   (f.fileType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : f.fileType) + "\r\n\r\n" +
                   f.fileBytes;
        } else {
            out += "\r\n\r\n" + withCrLf(f.value);
        }
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray plainTextForm(const QList<FormField> &fields)
{
    QByteArray out;
    for (const FormField &f : fields)
        out += withCrLf(f.name) + '=' + withCrLf(f.isFile ? f.fileName : f.value) + "\r\n";
    return out;
}

PageRequest postRequest(const QUrl &action, const QString &enctype, const QList<FormField> &fields)
{
    PageRequest request;
    request.method = QByteArrayLiteral("POST");
    request.query = action.query(QUrl::FullyEncoded).toUtf8();
    const QString type = enctype.trimmed().toLower();
    if (type == QLatin1String("multipart/form-data")) {
        QByteArray boundary = QByteArrayLiteral("----ZeltoFormBoundary");
        for (int i = 0; i < 16; ++i)
            boundary += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[QRandomGenerator::global()->bounded(62)];
        request.contentType = "multipart/form-data; boundary=" + boundary;
        request.body = multipartForm(fields, boundary);
    } else if (type == QLatin1String("text/plain")) {
        request.contentType = QByteArrayLiteral("text/plain");
        request.body = plainTextForm(fields);
    } else {
        request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
        request.body = urlEncodedForm(fields);
    }
    return request;
}

QByteArray noticePage(const QString &text)
{
    return "<!DOCTYPE html><meta charset=utf-8><title>" + text.toHtmlEscaped().toUtf8() + "</title>" +
           "<div style=\"margin:0 0 8px;padding:4px 8px;border:1px solid #c62828;background:#fff4f4;color:#3b0000;"
           "font:13px sans-serif\">" + text.toHtmlEscaped().toUtf8() + "</div>\n";
}

namespace {
QByteArray notice(const QString &text)
{
    return "<div style=\"margin:0 0 8px;padding:4px 8px;border:1px solid #c62828;background:#fff4f4;color:#3b0000;"
           "font:13px sans-serif\">" + text.toHtmlEscaped().toUtf8() + "</div>\n";
}
} // namespace

QByteArray refusedRequestNotice()
{
    return notice(QStringLiteral("Запрос страницы не передан сценарию: библиотека PHP не принимает запросов "
                                 "(нет расширения ExecuteRun). Сценарий выполнен как обычный запуск."));
}

QByteArray tooManyRedirectsNotice()
{
    return notice(QStringLiteral("Слишком много перенаправлений подряд (больше %1): показана последняя страница.")
                      .arg(MaxOwnRedirects));
}

bool isOutputAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String(OutputScheme) && url.host() == QLatin1String(OutputHost);
}

bool isMoveWithinPage(const QUrl &from, const QUrl &to)
{
    return to.hasFragment() && from.adjusted(QUrl::RemoveFragment) == to.adjusted(QUrl::RemoveFragment);
}

QUrl ownRedirectTarget(const QUrl &page, const QByteArray &location)
{
    const QByteArray value = location.trimmed();
    if (value.isEmpty())
        return {};
    const QUrl target = page.resolved(QUrl::fromEncoded(value));
    return target.isValid() && isOutputAddress(target) ? target : QUrl();
}

void CookieJar::keepFrom(const QByteArray &headers, const QDateTime &now)
{
    for (const QByteArray &rawLine : headers.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "set-cookie")
            continue;
        const QList<QByteArray> parts = line.mid(colon + 1).split(';');
        const QByteArray pair = parts.first().trimmed();
        const int equals = pair.indexOf('=');
        if (equals <= 0)
            continue; // a cookie without a name is not kept
        Cookie cookie;
        cookie.name = pair.left(equals).trimmed();
        cookie.value = pair.mid(equals + 1).trimmed();
        cookie.path = QByteArrayLiteral("/");
        bool hasMaxAge = false;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray part = parts[i].trimmed();
            const int at = part.indexOf('=');
            const QByteArray attribute = (at < 0 ? part : part.left(at)).trimmed().toLower();
            const QByteArray argument = at < 0 ? QByteArray() : part.mid(at + 1).trimmed();
            if (attribute == "max-age") {
                bool ok = false;
                const qint64 seconds = argument.toLongLong(&ok);
                if (ok) {
                    hasMaxAge = true;
                    cookie.expires = seconds <= 0 ? now.addSecs(-1) : now.addSecs(seconds);
                }
            } else if (attribute == "expires" && !hasMaxAge) {
                // PHP writes "Thu, 01-Jan-1970 00:00:01 GMT"; the RFC form has spaces.
                QByteArray date = argument;
                date.replace('-', ' ');
                const QDateTime when = QDateTime::fromString(QString::fromLatin1(date), Qt::RFC2822Date);
                if (when.isValid())
                    cookie.expires = when;
            } else if (attribute == "path" && argument.startsWith('/')) {
                cookie.path = argument;
            }
        }
        auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie &c) {
            return c.name == cookie.name && c.path == cookie.path;
        });
        cookie.order = same != cookies_.end() ? same->order : nextOrder_++;
        if (same != cookies_.end())
            cookies_.erase(same);
        if (!cookie.expires.isValid() || cookie.expires > now)
            cookies_.append(cookie);
    }
}

QByteArray CookieJar::cookieHeader(const QDateTime &now) const
{
    QList<Cookie> live;
    for (const Cookie &c : cookies_) {
        if (!c.expires.isValid() || c.expires > now)
            live.append(c);
    }
    std::stable_sort(live.begin(), live.end(), [](const Cookie &a, const Cookie &b) {
        return a.path.size() != b.path.size() ? a.path.size() > b.path.size() : a.order < b.order;
    });
    QByteArray header;
    for (const Cookie &c : live) {
        if (!header.isEmpty())
            header += "; ";
        header += c.name + '=' + c.value;
    }
    return header;
}

namespace {

// Takes a POST form whose action is the page's own origin before the browser sends it
// (as the browser would: after the page's own submit handlers, unless they stopped it;
// form.submit() from the page's scripts too, which fires no submit event), reads its
// fields, files included, and hands them over.
const char *const FormScript = R"JS(
(function () {
  'use strict';
  if (location.origin !== 'zelto-output://run') return;
  var channel = window.zeltoChannel || (window.zeltoChannel = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, resolve);
  }));
  function base64(buffer) {
    var bytes = new Uint8Array(buffer), parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return btoa(parts.join(''));
  }
  function attribute(submitter, name) {
    return submitter && submitter.hasAttribute(name) ? submitter.getAttribute(name) : null;
  }
  function take(form, submitter) {
    var method = (attribute(submitter, 'formmethod') || form.getAttribute('method') || 'get').toLowerCase();
    if (method !== 'post') return false;
    var action = attribute(submitter, 'formaction') !== null ? submitter.formAction : form.action;
    var target;
    try { target = new URL(action, location.href); } catch (e) { return false; }
    if (target.origin !== location.origin) return false;
    var enctype = attribute(submitter, 'formenctype') || form.enctype;
    var data = new FormData(form);
    if (submitter && submitter.name) data.append(submitter.name, submitter.value);
    var size = 0;
    data.forEach(function (value) { size += typeof value === 'string' ? value.length : value.size; });
    if (size > MAX_BYTES) {
      channel.then(function (c) { c.objects.pageRequests.refuse(size); });
      return true;
    }
    var fields = [];
    data.forEach(function (value, name) {
      if (typeof value === 'string') {
        fields.push(Promise.resolve({name: name, value: value}));
      } else {
        fields.push(value.arrayBuffer().then(function (buffer) {
          return {name: name, file: value.name, type: value.type, data: base64(buffer)};
        }));
      }
    });
    Promise.all([channel, Promise.all(fields)]).then(function (got) {
      got[0].objects.pageRequests.submit(target.href, enctype, got[1]);
    });
    return true;
  }
  window.addEventListener('submit', function (event) {
    var form = event.target;
    if (event.defaultPrevented || !(form instanceof HTMLFormElement)) return;
    if (take(form, event.submitter)) event.preventDefault();
  });
  document.addEventListener('zelto-form-submit', function (event) {
    var form = event.target;
    if (form instanceof HTMLFormElement && !take(form, null)) form.dataset.zeltoSubmit = 'browser';
  });
})();
)JS";

// In the page's own world: form.submit() fires no submit event, so it tells the
// viewer's world through an event of its own; a form that world does not take is
// submitted as the browser submits it.
const char *const SubmitScript = R"JS(
(function () {
  if (location.origin !== 'zelto-output://run') return;
  var submit = HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit = function () {
    this.dispatchEvent(new Event('zelto-form-submit', {bubbles: true}));
    if (this.dataset.zeltoSubmit === 'browser') { delete this.dataset.zeltoSubmit; submit.call(this); }
  };
})();
)JS";

QWebEngineScript makeScript(const QString &name, const char *source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(QString::fromUtf8(source));
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

FormRequests::FormRequests(QWebEnginePage *page, QObject *parent) : QObject(parent), page_(page)
{
    if (QWebChannel *channel = page->webChannel())
        channel->registerObject(QStringLiteral("pageRequests"), this);
    QWebEngineScript forms = makeScript(QStringLiteral("zelto-form-requests"), FormScript, ErrorClicks::WorldId);
    forms.setSourceCode(forms.sourceCode().replace(QLatin1String("MAX_BYTES"), QString::number(MaxFormBytes)));
    page->scripts().insert(forms);
    page->scripts().insert(makeScript(QStringLiteral("zelto-form-submit"), SubmitScript, QWebEngineScript::MainWorld));
}

void FormRequests::refuse(double size)
{
    emit formRefused(QStringLiteral("Форма не отправлена: в ней %1 МБ, а сценарию передаётся не больше %2 МБ.")
                         .arg(size / (1024 * 1024), 0, 'f', 1)
                         .arg(MaxFormBytes / (1024 * 1024)));
}

void FormRequests::submit(const QString &action, const QString &enctype, const QVariantList &fields)
{
    // What comes over the channel is checked like any input.
    const QUrl target(action);
    if (!isOutputAddress(target))
        return;
    QList<FormField> parsed;
    for (const QVariant &item : fields) {
        const QVariantMap map = item.toMap();
        FormField field;
        field.name = map.value(QStringLiteral("name")).toString();
        if (map.contains(QStringLiteral("file"))) {
            field.isFile = true;
            field.fileName = map.value(QStringLiteral("file")).toString();
            field.fileType = map.value(QStringLiteral("type")).toString().toUtf8();
            field.fileBytes = QByteArray::fromBase64(map.value(QStringLiteral("data")).toString().toLatin1());
        } else {
            field.value = map.value(QStringLiteral("value")).toString();
        }
        parsed.append(field);
    }
    PageRequest request = postRequest(target, enctype, parsed);
    request.referer = page_->url().toEncoded();
    emit formSubmitted(request);
}

} // namespace zelto
