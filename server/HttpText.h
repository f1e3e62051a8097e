#pragma once
// The bits of HTTP's text the program writes and reads on the Qt side, written once: the
// status line of a response, and the value of a header among "Name: value" lines or
// name-value pairs (the viewer, the server and its passes use them alike).

#include <QByteArray>
#include <QList>
#include <QPair>

namespace zelto {

// The reason phrase of an HTTP status code ("" for one it does not know).
QByteArray reasonPhrase(int status);

// "HTTP/1.1 <status> <reason>" CR LF.
QByteArray statusLine(int status);

// Whether `lines` ("Name: value" lines, each ending in CR LF or LF) hold a header named
// `name` (in any case); its value, without the spaces around it, into `value` (when
// given) from the first such line. A line without a colon (a status line) is no header.
bool findHeader(const QByteArray &lines, const QByteArray &name, QByteArray *value = nullptr);
// The value of the first header named `name` among `lines` (as findHeader reads them);
// empty when none.
QByteArray headerValue(const QByteArray &lines, const QByteArray &name);
// The value of the first header of that name (any case) among name-value pairs; empty
// when none.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name);

} // namespace zelto
