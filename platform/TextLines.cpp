#include "platform/TextLines.h"

namespace zelto {

QByteArrayList splitTextLines(QByteArrayView text)
{
    QByteArrayList lines;
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text = text.first(zero);

    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.sliced(start, i - start).toByteArray());
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start).toByteArray());
    return lines;
}

QByteArray detectLineBreak(QByteArrayView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            return QByteArray("\n");
        if (text[i] == '\r')
            return (i + 1 < text.size() && text[i + 1] == '\n') ? QByteArray("\r\n") : QByteArray("\r");
    }
    return QByteArray("\r\n");
}

} // namespace zelto
