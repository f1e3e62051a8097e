#include "PdfText.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace editortest {

namespace {

struct PdfObject {
    QByteArray dict;
    QByteArray stream;
};

QByteArray inflate(const QByteArray &data)
{
    // qUncompress wants zlib data behind a 4-byte size hint; it grows past the hint.
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size() * 8 + 1024), framed.data());
    return qUncompress(framed + data);
}

QHash<int, PdfObject> readObjects(const QByteArray &pdf)
{
    QHash<int, PdfObject> objects;
    static const QRegularExpression header(QStringLiteral("(\\d+) 0 obj\\b"));
    const QString latin = QString::fromLatin1(pdf);
    auto it = header.globalMatch(latin);
    while (it.hasNext()) {
        const auto match = it.next();
        const qsizetype start = match.capturedEnd();
        const qsizetype end = pdf.indexOf("endobj", start);
        if (end < 0)
            break;
        const QByteArray body = pdf.mid(start, end - start);
        PdfObject object;
        const qsizetype streamAt = body.indexOf("stream");
        if (streamAt < 0) {
            object.dict = body;
        } else {
            object.dict = body.left(streamAt);
            qsizetype dataStart = streamAt + 6;
            if (body.mid(dataStart, 2) == "\r\n")
                dataStart += 2;
            else if (body.mid(dataStart, 1) == "\n")
                dataStart += 1;
            qsizetype dataEnd = body.lastIndexOf("endstream");
            QByteArray data = body.mid(dataStart, dataEnd - dataStart);
            while (data.endsWith('\n') || data.endsWith('\r'))
                data.chop(1);
            object.stream = object.dict.contains("/FlateDecode") ? inflate(data) : data;
        }
        objects.insert(match.captured(1).toInt(), object);
    }
    return objects;
}

QString utf16FromHex(const QByteArray &hex)
{
    QString out;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
        out.append(QChar(static_cast<char16_t>(hex.mid(i, 4).toUInt(nullptr, 16))));
    return out;
}

QHash<uint, QString> readToUnicode(const QByteArray &cmap)
{
    QHash<uint, QString> map;
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>|\\[|\\]"));
    const QString text = QString::fromLatin1(cmap);
    qsizetype from = 0;
    while ((from = text.indexOf(QStringLiteral("beginbfrange"), from)) >= 0) {
        const qsizetype end = text.indexOf(QStringLiteral("endbfrange"), from);
        const QStringList lines = text.mid(from, end - from).split('\n');
        for (const QString &line : lines) {
            QStringList values;
            auto it = hex.globalMatch(line);
            while (it.hasNext())
                values << it.next().captured(0);
            if (values.size() < 3)
                continue;
            const uint lo = values[0].mid(1, values[0].size() - 2).toUInt(nullptr, 16);
            const uint hi = values[1].mid(1, values[1].size() - 2).toUInt(nullptr, 16);
            if (values[2] == QLatin1String("[")) {
                for (uint code = lo, k = 3; code <= hi && k < static_cast<uint>(values.size()); ++code, ++k)
                    map.insert(code, utf16FromHex(values[k].mid(1, values[k].size() - 2).toLatin1()));
            } else {
                const uint base = values[2].mid(1, values[2].size() - 2).toUInt(nullptr, 16);
                for (uint code = lo; code <= hi; ++code)
                    map.insert(code, QString(QChar(static_cast<char16_t>(base + (code - lo)))));
            }
        }
        from = end;
    }
    from = 0;
    while ((from = text.indexOf(QStringLiteral("beginbfchar"), from)) >= 0) {
        const qsizetype end = text.indexOf(QStringLiteral("endbfchar"), from);
        static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
        auto it = pair.globalMatch(text.mid(from, end - from));
        while (it.hasNext()) {
            const auto m = it.next();
            map.insert(m.captured(1).toUInt(nullptr, 16), utf16FromHex(m.captured(2).toLatin1()));
        }
        from = end;
    }
    return map;
}

struct Font {
    QString name;
    QHash<uint, QString> toUnicode;
};

// The operators of a content stream, one at a time with their operands.
class ContentScanner {
public:
    explicit ContentScanner(const QByteArray &content) : s_(content) {}

    bool next(QByteArray &op, QList<QByteArray> &operands)
    {
        operands.clear();
        while (true) {
            skipBlanks();
            if (i_ >= s_.size())
                return false;
            const char c = s_[i_];
            if (c == '<') {
                const qsizetype end = s_.indexOf('>', i_);
                operands << s_.mid(i_, end - i_ + 1);
                i_ = end + 1;
            } else if (c == '[') {
                const qsizetype end = s_.indexOf(']', i_);
                operands << s_.mid(i_, end - i_ + 1);
                i_ = end + 1;
            } else if (c == '(') {
                const qsizetype end = s_.indexOf(')', i_);
                operands << s_.mid(i_, end - i_ + 1);
                i_ = end + 1;
            } else if (c == '/' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
                const qsizetype start = i_++;
                while (i_ < s_.size() && !isBlank(s_[i_]) && s_[i_] != '/' && s_[i_] != '[' && s_[i_] != '<')
                    ++i_;
                operands << s_.mid(start, i_ - start);
            } else {
                const qsizetype start = i_;
                while (i_ < s_.size() && !isBlank(s_[i_]) && s_[i_] != '/' && s_[i_] != '[' && s_[i_] != '<' &&
                       s_[i_] != '(')
                    ++i_;
                op = s_.mid(start, i_ - start);
                if (op.isEmpty())
                    ++i_;
                return true;
            }
        }
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void skipBlanks()
    {
        while (i_ < s_.size() && isBlank(s_[i_]))
            ++i_;
    }
    const QByteArray &s_;
    qsizetype i_ = 0;
};

QColor colourOf(const QList<QByteArray> &operands)
{
    if (operands.size() == 1) {
        const double g = operands[0].toDouble();
        return QColor::fromRgbF(g, g, g);
    }
    if (operands.size() >= 3) {
        const auto n = operands.size();
        return QColor::fromRgbF(operands[n - 3].toDouble(), operands[n - 2].toDouble(), operands[n - 1].toDouble());
    }
    return QColor();
}

} // namespace

PdfContent readPdf(const QByteArray &pdf)
{
    PdfContent content;
    const QHash<int, PdfObject> objects = readObjects(pdf);

    QHash<int, Font> fontsByObject;
    static const QRegularExpression baseFont(QStringLiteral("/BaseFont\\s*/([^\\s/>]+)"));
    static const QRegularExpression toUnicode(QStringLiteral("/ToUnicode\\s+(\\d+)\\s+0\\s+R"));
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QString dict = QString::fromLatin1(it->dict);
        if (dict.contains(QLatin1String("/Type /Page")) && !dict.contains(QLatin1String("/Type /Pages")))
            ++content.pages;
        if (!dict.contains(QLatin1String("/Subtype /Type0")))
            continue;
        Font font;
        font.name = baseFont.match(dict).captured(1);
        const auto cmap = toUnicode.match(dict);
        if (cmap.hasMatch())
            font.toUnicode = readToUnicode(objects.value(cmap.captured(1).toInt()).stream);
        fontsByObject.insert(it.key(), font);
    }

    QHash<QByteArray, Font> fontsByResource;
    static const QRegularExpression resource(QStringLiteral("/(F\\d+)\\s+(\\d+)\\s+0\\s+R"));
    for (const PdfObject &object : objects) {
        auto it = resource.globalMatch(QString::fromLatin1(object.dict));
        while (it.hasNext()) {
            const auto m = it.next();
            if (fontsByObject.contains(m.captured(2).toInt()))
                fontsByResource.insert(m.captured(1).toLatin1(), fontsByObject.value(m.captured(2).toInt()));
        }
    }

    for (const PdfObject &object : objects) {
        if (object.stream.isEmpty() || !object.stream.contains(" Tf"))
            continue;
        ContentScanner scanner(object.stream);
        QByteArray op;
        QList<QByteArray> operands;
        Font font;
        QColor fill(Qt::black);
        while (scanner.next(op, operands)) {
            if (op == "Tf" && operands.size() >= 2) {
                font = fontsByResource.value(operands[0].mid(1));
            } else if (op == "scn" || op == "sc" || op == "rg" || op == "g") {
                fill = colourOf(operands);
                content.colours.push_back(fill);
            } else if (op == "SCN" || op == "SC" || op == "RG" || op == "G") {
                content.colours.push_back(colourOf(operands));
            } else if (op == "Tj" || op == "TJ") {
                QString text;
                static const QRegularExpression hexString(QStringLiteral("<([0-9A-Fa-f]*)>"));
                for (const QByteArray &operand : operands) {
                    auto it = hexString.globalMatch(QString::fromLatin1(operand));
                    while (it.hasNext()) {
                        const QString hex = it.next().captured(1);
                        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
                            text += font.toUnicode.value(hex.mid(i, 4).toUInt(nullptr, 16), QStringLiteral("?"));
                    }
                }
                // Subset fonts may name the blank glyph after the tab.
                text.replace(QChar('\t'), QChar(' '));
                if (!content.pieces.empty() && content.pieces.back().font == font.name &&
                    content.pieces.back().fill == fill)
                    content.pieces.back().text += text;
                else
                    content.pieces.push_back({font.name, text, fill});
            }
        }
    }
    return content;
}

QString PdfContent::text() const
{
    QString text;
    for (const auto &piece : pieces)
        text += piece.text;
    return text;
}

QString PdfContent::textInFonts(const QString &part) const
{
    QString text;
    for (const auto &piece : pieces) {
        if (piece.font.contains(part))
            text += piece.text + QLatin1Char(' ');
    }
    return text;
}

QString PdfContent::textInFontsWithout(const QStringList &parts) const
{
    QString text;
    for (const auto &piece : pieces) {
        bool excluded = false;
        for (const QString &part : parts)
            excluded = excluded || piece.font.contains(part);
        if (!excluded)
            text += piece.text + QLatin1Char(' ');
    }
    return text;
}

} // namespace editortest
