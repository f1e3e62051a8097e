#include "app/run/DiagnosticMarks.h"

#include <QMap>
#include <QTextDocument>

namespace zelto {

QString diagnosticText(const RunDiagnostic &diagnostic)
{
    return QString::fromStdString(diagnosticCaption(diagnostic.type)) + QStringLiteral(": ") +
           QString::fromUtf8(diagnostic.message.data(), static_cast<qsizetype>(diagnostic.message.size()));
}

namespace {
struct LineTexts {
    bool error = false;
    QStringList texts;
    int more = 0;
};

QString hintOf(const LineTexts &line)
{
    QString hint = line.texts.join(QLatin1Char('\n'));
    if (line.more > 0)
        hint += QStringLiteral("\n… (%1 more)").arg(line.more);
    hint.replace(QLatin1Char('*'), QChar(0x2217));
    // A hint that looks like markup would be drawn as such.
    if (Qt::mightBeRichText(hint))
        hint = Qt::convertFromPlainText(hint, Qt::WhiteSpacePre);
    return hint;
}
} // namespace

QList<LineMark> marksOfRun(const std::vector<RunDiagnostic> &diagnostics)
{
    QMap<int, LineTexts> lines;
    for (const RunDiagnostic &d : diagnostics) {
        if (!d.inScript || d.line < 1)
            continue;
        LineTexts &line = lines[d.line - 1];
        line.error = line.error || endsScript(d.type);
        const QString text = diagnosticText(d);
        if (line.texts.contains(text))
            continue;
        if (line.texts.size() < MaxTextsInMark)
            line.texts.append(text);
        else
            ++line.more;
    }
    QList<LineMark> marks;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        marks.append({it.key(), it->error ? LineMarkKind::Error : LineMarkKind::Warning, hintOf(*it)});
    return marks;
}

} // namespace zelto
