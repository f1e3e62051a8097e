#include "server/ScriptRequest.h"

#include <utility>

namespace zelto {

ResponseChannel::ResponseChannel(Post post, std::function<void(const QByteArray &)> send, std::function<void()> close,
                                 bool withoutBody)
    : post_(std::move(post)), send_(std::move(send)), close_(std::move(close)), withoutBody_(withoutBody)
{
}

ResponseChannel::~ResponseChannel()
{
    finish();
}

void ResponseChannel::start(int status, const QByteArray &scriptHeaders)
{
    std::lock_guard lock(mutex_);
    if (started_ || finished_)
        return;
    started_ = true;
    QByteArray headers = scriptHeaders;
    if (status <= 0) {
        status = 200;
        headers = QByteArrayLiteral("Content-Type: text/html; charset=UTF-8\r\n");
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n" + serverHeaders_ +
                      headers + "\r\n";
    auto send = send_;
    post_([send, head] { send(head); });
}

void ResponseChannel::write(const QByteArray &bytes)
{
    if (!isStarted())
        start(0, QByteArray());
    std::lock_guard lock(mutex_);
    if (finished_ || withoutBody_ || bytes.isEmpty())
        return;
    auto send = send_;
    post_([send, bytes] { send(bytes); });
}

void ResponseChannel::finish()
{
    if (!isStarted())
        start(0, QByteArray());
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    finished_ = true;
    auto close = close_;
    post_([close] { close(); });
}

bool ResponseChannel::isStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "";
    }
}

QByteArray ScriptRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray ScriptRequest::headersText() const
{
    QByteArray text;
    for (const auto &h : headers)
        text += h.first + ": " + h.second + "\r\n";
    return text;
}

} // namespace zelto
