#pragma once
// The DBGp protocol as this client speaks it: the commands it sends (one text line each,
// ended by a zero byte) and what the engine's debugger sends back (a decimal length, a
// zero byte, an XML document, a zero byte), read with QXmlStreamReader. Plain values: no
// socket here.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace debugger {

// One command: "name -i id -x value ... [-- base64(data)]" and its zero byte. Values
// holding a space, a quote or a backslash are quoted as DBGp reads them; data (a
// condition, an expression) goes base64-encoded after "--".
struct DbgpCommand {
    QString name;
    int transactionId = 0;
    QList<QPair<char, QString>> arguments; // option letter and value, in order
    QByteArray data;                       // sent after "--" when not empty

    QByteArray encoded() const;
};

// Splits what the socket brings into the engine's messages. Bytes may come in pieces of
// any size; a message is given once it is whole.
class DbgpFrameReader {
public:
    // The most a message of the engine's debugger may hold: a page of children of long
    // strings stays well below it.
    static constexpr qsizetype DefaultMaxMessageBytes = 256 * 1024 * 1024;
    // A length has at most this many digits: a longer run of bytes without its zero is
    // no frame.
    static constexpr qsizetype MaxLengthDigits = 20;

    explicit DbgpFrameReader(qsizetype maxMessageBytes = DefaultMaxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

    void append(const QByteArray &bytes);
    // The next whole message's XML; nothing while none is whole. A frame whose length
    // is not a decimal number, or is larger than maxMessageBytes(), makes failed() true
    // and gives nothing from then on.
    std::optional<QByteArray> next();
    bool failed() const { return failed_; }
    qsizetype maxMessageBytes() const { return maxMessageBytes_; }
    // The most bytes a frame of one message may take: its length, the XML and their
    // zeros.
    qsizetype maxFrameBytes() const { return MaxLengthDigits + 1 + maxMessageBytes_ + 1; }
    // What was appended and not yet given as a message (nothing once failed).
    QByteArray unread() const { return failed_ ? QByteArray() : buffer_.mid(offset_); }

private:
    qsizetype maxMessageBytes_;
    QByteArray buffer_;
    qsizetype offset_ = 0;
    bool failed_ = false;
};

// A variable, an element or a property as the debugger describes it (<property>).
struct DbgpProperty {
    QString name;       // as the debugger names it: "$a", "0", "key", "prop"
    QString fullName;   // the expression that reaches it: "$a[\"key\"]->prop"
    QString type;       // "int", "float", "bool", "string", "null", "array", "object", ...
    QString className;  // of an object
    QByteArray value;   // decoded (base64 undone)
    qint64 size = -1;   // a string's length in bytes, -1 when not given
    int childCount = 0; // numchildren
    int page = 0;       // the page of children below
    int pageSize = 0;   // children per page
    QVector<DbgpProperty> children;
};

// One frame of <stack>.
struct DbgpStackEntry {
    int level = 0;
    QString where; // "{main}", "f", "C->m"
    QString fileUri;
    int line = 0;
};

// A breakpoint as the debugger describes it (<breakpoint>, in breakpoint_list and
// breakpoint_get replies and in the notification breakpoint_resolved).
struct DbgpBreakpoint {
    QString id;
    QString type;    // "line", "conditional", ...
    QString fileUri; // as the debugger names the file
    int line = 0;    // where it is: once resolved, the line the engine stops at
    bool resolved = false;
    QString state;    // "enabled", "disabled"
    int hitCount = 0; // how often it was hit so far
    QString hitCondition;
    int hitValue = 0;
};

// What one message says. Kind tells which fields mean something.
struct DbgpMessage {
    enum class Kind { Init, Response, Stream, Notify, Unknown };
    Kind kind = Kind::Unknown;

    // init
    QString ideKey;
    QString fileUri; // also a break's place (<xdebug:message filename>)
    QString appId;
    QString engineVersion;

    // response
    QString command;
    int transactionId = -1;
    QString status; // "starting", "break", "running", "stopping", "stopped"
    QString reason;
    int errorCode = 0; // 0: no <error>
    QString errorMessage;
    QString breakpointId;
    bool success = false; // feature_set, breakpoint_remove
    // breakpoint_set: resolved="resolved" (the engine knows the line it stops at; the
    // notification breakpoint_resolved says which) or "unresolved" (its file is not yet
    // compiled); empty when the engine resolves none.
    QString resolved;
    int line = 0; // a break's line
    // An exception break (<xdebug:message exception>): the class, or "Fatal error" for
    // an uncaught one; breakText is its message (PHP's whole text for an uncaught one).
    QString exceptionName;
    QString breakText;
    QVector<DbgpStackEntry> stack;
    QVector<QPair<int, QString>> contexts; // context_names: id, name
    QVector<DbgpProperty> properties;      // context_get, property_get, eval

    // stream, notify
    QString streamType; // "stdout", "stderr"
    QByteArray streamData;
    QString notifyName;
    QString errorType; // notify "error": PHP's kind of error ("Fatal error", "Warning"), its text in breakText
    QVector<DbgpBreakpoint> breakpoints; // breakpoint_list, breakpoint_get, breakpoint_resolved

    bool isError() const { return errorCode != 0; }
};

// Reads one message's XML. A document that is not well-formed XML gives Kind::Unknown
// with errorMessage saying why.
DbgpMessage parseDbgpMessage(const QByteArray &xml);

} // namespace debugger
