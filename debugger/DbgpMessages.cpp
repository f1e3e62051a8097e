/*
 * Turns commands into the bytes sent to the debugger engine, and the engine's byte stream back
 * into filled-in message values. Incoming bytes go through DbgpFrameReader::append, next hands out
 * one XML document at a time, and parseDbgpMessage reads such a document by its root element. The
 * helpers share one QXmlStreamReader passed by reference, so each must leave it at the end tag of
 * the element it was given. Errors inside a document surface through that reader and are checked
 * once, after the root branch has run.
 */
#include "debugger/DbgpMessages.h"

#include <QXmlStreamReader>

namespace debugger {

namespace {

// DBGp reads a value in double quotes with backslash escapes when it holds a space or a
// quote; any other value goes as it is.
QByteArray quotedArgument(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    // An empty value goes into quotes too, as "", so that its option is still followed by
    // something. A lone backslash also forces quoting, because the loop below is what doubles it.
    if (!bytes.isEmpty() && !bytes.contains(' ') && !bytes.contains('"') && !bytes.contains('\\') &&
        !bytes.contains('\t'))
        return bytes;
    QByteArray out = "\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The engine's debugger declares its documents ISO-8859-1 and writes names and file
// names as the script's own bytes, UTF-8 for PHP sources: the reader's Latin-1 characters
// are those bytes.
QString scriptText(QStringView text)
{
    // For example, "é" is the bytes C3 A9; the reader yields the two characters U+00C3 and U+00A9,
    // toLatin1 restores the two bytes and fromUtf8 joins them into one character again.
    return QString::fromUtf8(text.toString().toLatin1());
}

int intAttribute(const QXmlStreamAttributes &attributes, QLatin1String name, int otherwise = 0)
{
    // A missing attribute is an empty view, for which toInt fails just as for text that is no
    // number, so both give the fallback.
    bool ok = false;
    const int value = attributes.value(name).toInt(&ok);
    return ok ? value : otherwise;
}

QByteArray decodedText(const QString &text, QStringView encoding)
{
    // Without base64 the text is already the script's bytes, one per character. The result stays a
    // byte array because a value need not be valid UTF-8.
    if (encoding == u"base64")
        return QByteArray::fromBase64(text.trimmed().toLatin1());
    return text.toLatin1();
}

// A property's attributes, without its value and children.
DbgpProperty propertyHead(const QXmlStreamAttributes &a)
{
    DbgpProperty property;
    property.name = scriptText(a.value(QLatin1String("name")));
    property.fullName = scriptText(a.value(QLatin1String("fullname")));
    property.type = a.value(QLatin1String("type")).toString();
    property.className = scriptText(a.value(QLatin1String("classname")));
    // Stored as the engine gives it and not compared with the number of children actually read
    // below.
    property.childCount = intAttribute(a, QLatin1String("numchildren"));
    property.page = intAttribute(a, QLatin1String("page"));
    property.pageSize = intAttribute(a, QLatin1String("pagesize"));
    // -1 keeps "no size given" apart from 0, the size of an empty string.
    property.size = a.hasAttribute(QLatin1String("size")) ? a.value(QLatin1String("size")).toLongLong() : -1;
    return property;
}

// <property> at the reader, up to and with its end tag. Nested properties are read with a
// stack of their own, not by recursion: a document nested without end cannot exhaust the
// program's stack.
DbgpProperty readProperty(QXmlStreamReader &xml)
{
    struct Open {
        DbgpProperty property;
        QString text;
        QString encoding;
    };
    // The last entry is the innermost property not yet ended. Text and child elements belong to
    // it, and it moves into its parent's children at its end tag, which keeps document order.
    QVector<Open> open;
    const auto begin = [&] {
        open.append({propertyHead(xml.attributes()), {}, xml.attributes().value(QLatin1String("encoding")).toString()});
    };
    // The caller has already read the outermost start tag, so it is pushed before the loop; its
    // end tag empties the stack and ends the read.
    begin();
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Other elements are read whole below: an end is a property's.
            Open done = open.takeLast();
            // In the extended form the value element has filled this already, and the loose text
            // between the elements must not replace it.
            if (done.property.value.isEmpty())
                done.property.value = decodedText(done.text, done.encoding);
            if (open.isEmpty())
                return done.property;
            open.last().property.children.append(std::move(done.property));
        } else if (token == QXmlStreamReader::Characters) {
            // The text may arrive in several tokens, so it is collected here and decoded only at
            // the end tag; base64 pieces decoded one by one could be split in the middle of a
            // group.
            open.last().text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            const QStringView element = xml.name();
            if (element == u"property") {
                begin();
                continue;
            }
            // The extended form: name, fullname, classname and value as elements.
            const QString childEncoding = xml.attributes().value(QLatin1String("encoding")).toString();
            // The comparisons and the encoding are taken before readElementText, which moves the
            // reader on and with it what name() and attributes() refer to.
            const bool isName = element == u"name", isFullName = element == u"fullname";
            const bool isClass = element == u"classname", isValue = element == u"value";
            const QString content = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            DbgpProperty &property = open.last().property;
            const QString decoded = QString::fromUtf8(decodedText(content, childEncoding));
            if (isName)
                property.name = decoded;
            else if (isFullName)
                property.fullName = decoded;
            else if (isClass)
                property.className = decoded;
            else if (isValue)
                property.value = decodedText(content, childEncoding);
        }
    }
    // A document cut short: the reader says so, and nothing of it is taken.
    return open.isEmpty() ? DbgpProperty() : open.first().property;
}

DbgpBreakpoint breakpointOf(const QXmlStreamAttributes &a)
{
    DbgpBreakpoint b;
    b.id = a.value(QLatin1String("id")).toString();
    b.type = a.value(QLatin1String("type")).toString();
    b.fileUri = scriptText(a.value(QLatin1String("filename")));
    b.line = intAttribute(a, QLatin1String("lineno"));
    // A missing attribute counts as not resolved, like any other text.
    b.resolved = a.value(QLatin1String("resolved")) == u"resolved";
    b.state = a.value(QLatin1String("state")).toString();
    b.hitCount = intAttribute(a, QLatin1String("hit_count"));
    b.hitCondition = a.value(QLatin1String("hit_condition")).toString();
    b.hitValue = intAttribute(a, QLatin1String("hit_value"));
    return b;
}

void readResponseBody(QXmlStreamReader &xml, DbgpMessage &message)
{
    // Each branch has to consume its element up to the end tag. Otherwise the next
    // readNextStartElement would step into its children, or meet its end tag and finish the loop
    // early.
    while (xml.readNextStartElement()) {
        const QStringView element = xml.name();
        const QXmlStreamAttributes a = xml.attributes();
        // name() is the local name without the prefix, so xdebug:message matches here. The message
        // inside an error element is read by the inner loop and does not reach this branch.
        if (element == u"message") {
            // <xdebug:message filename lineno>: where a run or step stopped; at an
            // exception, which one and its message as the element's text.
            message.fileUri = scriptText(a.value(QLatin1String("filename")));
            message.line = intAttribute(a, QLatin1String("lineno"));
            message.exceptionName = scriptText(a.value(QLatin1String("exception")));
            message.errorType = a.value(QLatin1String("type")).toString();
            message.breakText = scriptText(xml.readElementText());
        } else if (element == u"error") {
            // An error element without a readable code gives -1, so that isError() still holds; 0
            // would mean no error.
            message.errorCode = intAttribute(a, QLatin1String("code"), -1);
            while (xml.readNextStartElement()) {
                if (xml.name() == u"message")
                    message.errorMessage = xml.readElementText();
                else
                    xml.skipCurrentElement();
            }
        } else if (element == u"stack") {
            // One stack element is one frame, so the vector keeps the frames in the order they
            // were sent.
            message.stack.append({intAttribute(a, QLatin1String("level")), scriptText(a.value(QLatin1String("where"))),
                                  scriptText(a.value(QLatin1String("filename"))),
                                  intAttribute(a, QLatin1String("lineno"))});
            xml.skipCurrentElement();
        } else if (element == u"context") {
            message.contexts.append({intAttribute(a, QLatin1String("id")), a.value(QLatin1String("name")).toString()});
            xml.skipCurrentElement();
        } else if (element == u"property") {
            message.properties.append(readProperty(xml));
        } else if (element == u"breakpoint") {
            message.breakpoints.append(breakpointOf(a));
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
}

} // namespace

QByteArray DbgpCommand::encoded() const
{
    // For example, name "eval" with id 7 and data "$a" gives "eval -i 7 -- JGE=" and the zero
    // byte.
    QByteArray line = name.toLatin1() + " -i " + QByteArray::number(transactionId);
    for (const auto &[option, value] : arguments)
        line += QByteArray(" -") + option + ' ' + quotedArgument(value);
    if (!data.isEmpty())
        line += " -- " + data.toBase64();
    // Appended as a char: the string literal "\0" would count as empty and add nothing.
    line += '\0';
    return line;
}

void DbgpFrameReader::append(const QByteArray &bytes)
{
    // After a failure the frame borders are lost, so further bytes are dropped instead of piling
    // up.
    if (failed_)
        return;
    // What was read already goes before the buffer grows again.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        // Waiting until at least half is read means no more bytes are moved than are dropped: with
        // 100 bytes held and 60 read, 40 move; with 40 read, nothing moves yet.
        buffer_.remove(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

// One append may bring several messages, so the caller repeats this until it gives nothing. That
// result means either "not whole yet" or a failure, which failed() tells apart.
std::optional<QByteArray> DbgpFrameReader::next()
{
    if (failed_)
        return std::nullopt;
    const qsizetype lengthEnd = buffer_.indexOf('\0', offset_);
    if (lengthEnd < 0) {
        // A length is a few digits: a long run of bytes without its zero is no frame.
        if (buffer_.size() - offset_ > MaxLengthDigits)
            failed_ = true;
        return std::nullopt;
    }
    bool ok = false;
    const QByteArray digits = buffer_.mid(offset_, lengthEnd - offset_);
    const qlonglong length = digits.toLongLong(&ok);
    // toLongLong accepts a leading plus or space, hence the separate checks; no digits at all or a
    // number too large leaves ok false. The limit is tested before length is used in the sums
    // below.
    if (!ok || length < 0 || length > maxMessageBytes_ || digits.startsWith('+') || digits.startsWith(' ')) {
        failed_ = true;
        return std::nullopt;
    }
    const qsizetype start = lengthEnd + 1;
    // The extra byte is the closing zero. offset_ is not moved, so the next call reads the same
    // length again once more bytes are there.
    if (buffer_.size() - start < length + 1)
        return std::nullopt;
    // Anything but a zero here means the length did not match the document, and there is no mark
    // from which to find the next frame.
    if (buffer_.at(start + static_cast<qsizetype>(length)) != '\0') {
        failed_ = true;
        return std::nullopt;
    }
    QByteArray xml = buffer_.mid(start, static_cast<qsizetype>(length));
    // For "4", zero, "<a/>", zero: lengthEnd is 1, start is 2, the closing zero is at 6 and
    // offset_ becomes 7, the start of the next length.
    offset_ = start + static_cast<qsizetype>(length) + 1;
    return xml;
}

DbgpMessage parseDbgpMessage(const QByteArray &xml)
{
    DbgpMessage message;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement()) {
        message.errorMessage = reader.hasError() ? reader.errorString() : QStringLiteral("an empty message");
        return message;
    }
    const QStringView root = reader.name();
    const QXmlStreamAttributes a = reader.attributes();
    if (root == u"init") {
        message.kind = DbgpMessage::Kind::Init;
        message.ideKey = a.value(QLatin1String("idekey")).toString();
        message.fileUri = scriptText(a.value(QLatin1String("fileuri")));
        message.appId = a.value(QLatin1String("appid")).toString();
        while (reader.readNextStartElement()) {
            if (reader.name() == u"engine")
                message.engineVersion = reader.attributes().value(QLatin1String("version")).toString();
            reader.skipCurrentElement();
        }
    } else if (root == u"response") {
        message.kind = DbgpMessage::Kind::Response;
        message.command = a.value(QLatin1String("command")).toString();
        // -1 for a reply without an id, which keeps it apart from one to a command numbered 0.
        message.transactionId = intAttribute(a, QLatin1String("transaction_id"), -1);
        message.status = a.value(QLatin1String("status")).toString();
        message.reason = a.value(QLatin1String("reason")).toString();
        message.breakpointId = a.value(QLatin1String("id")).toString();
        message.success = a.value(QLatin1String("success")) == u"1";
        message.resolved = a.value(QLatin1String("resolved")).toString();
        readResponseBody(reader, message);
    } else if (root == u"stream") {
        message.kind = DbgpMessage::Kind::Stream;
        message.streamType = a.value(QLatin1String("type")).toString();
        const QString encoding = a.value(QLatin1String("encoding")).toString();
        // Output stays bytes and is not turned into text here, so a character split between two
        // stream messages is not damaged.
        message.streamData = decodedText(reader.readElementText(), encoding);
    } else if (root == u"notify") {
        message.kind = DbgpMessage::Kind::Notify;
        message.notifyName = a.value(QLatin1String("name")).toString();
        readResponseBody(reader, message);
    } else {
        // An unknown root leaves the kind Unknown with no error text, but it is still read to its
        // end so that malformed XML in it is noticed below.
        reader.skipCurrentElement();
    }
    if (reader.hasError()) {
        // Half a message is no message: nothing of it is acted on.
        const QString why = reader.errorString();
        // The branches fill the message while they read, so an error found late would otherwise
        // leave a kind and some fields set.
        message = DbgpMessage();
        message.errorMessage = why;
    }
    return message;
}

} // namespace debugger
