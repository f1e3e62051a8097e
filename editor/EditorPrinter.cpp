#include "editor/EditorPrinter.h"

#include "editor/PhpHighlighter.h"
#include "editor/PhpTokenizer.h"
#include "platform/Exceptions.h"

#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include <QPainter>

namespace zelto {

using Sci = QsciScintillaBase;

EditorPrinter::EditorPrinter(QObject *parent) : QObject(parent) {}

EditorPrinter::~EditorPrinter() = default;

QPrinterInfo EditorPrinter::defaultPrinter() const
{
    return QPrinterInfo::defaultPrinter();
}

void EditorPrinter::print()
{
    const QPrinterInfo printerInfo = defaultPrinter();
    if (printerInfo.isNull())
        throw Exception("Принтер по умолчанию не задан");
    QsciPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(printerInfo.printerName());
    printOn(printer);
}

void EditorPrinter::printToPdf(const QString &path)
{
    QsciPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printOn(printer);
}

namespace {

// A hidden editor that holds the lines styled for paper: one font, the highlighter's
// bold and italic per token class. Scintilla lays out and draws the pages from it.
void preparePage(QsciScintilla &page, const QByteArray &text, const PhpHighlighter *highlighter)
{
    page.setUtf8(true);
    for (int margin = 0; margin < 5; ++margin)
        page.setMarginWidth(margin, 0);
    page.SendScintilla(Sci::SCI_SETTABWIDTH, static_cast<unsigned long>(EditorPrinter::TabWidth));
    page.SendScintilla(Sci::SCI_SETPRINTCOLOURMODE, static_cast<unsigned long>(Sci::SC_PRINT_BLACKONWHITE));

    page.SendScintilla(Sci::SCI_STYLERESETDEFAULT);
    page.SendScintilla(Sci::SCI_STYLESETFONT, static_cast<unsigned long>(Sci::STYLE_DEFAULT), "MS Sans Serif");
    page.SendScintilla(Sci::SCI_STYLESETSIZE, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                       static_cast<long>(EditorPrinter::FontPoints));
    page.SendScintilla(Sci::SCI_STYLESETFORE, static_cast<unsigned long>(Sci::STYLE_DEFAULT), QColor(Qt::black));
    page.SendScintilla(Sci::SCI_STYLESETBACK, static_cast<unsigned long>(Sci::STYLE_DEFAULT), QColor(Qt::white));
    page.SendScintilla(Sci::SCI_STYLECLEARALL);

    page.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.constData());
    if (!highlighter)
        return;
    for (int style = 0; style < PhpTokenClassCount; ++style) {
        const HighlightAttribute *attr = highlighter->attribute(static_cast<PhpTokenClass>(style));
        page.SendScintilla(Sci::SCI_STYLESETBOLD, static_cast<unsigned long>(style), static_cast<long>(attr->bold()));
        page.SendScintilla(Sci::SCI_STYLESETITALIC, static_cast<unsigned long>(style),
                           static_cast<long>(attr->italic()));
    }
    PhpLabelTable labels;
    const QByteArray styles = PhpTokenizer(labels).styleText(text);
    page.SendScintilla(Sci::SCI_STARTSTYLING, 0ul, 0x1FL);
    page.SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.constData());
}

} // namespace

void EditorPrinter::printOn(QsciPrinter &printer)
{
    printer.setCopyCount(1);
    printer.setDocName(QString());
    printer.setFullPage(false);
    printer.setPageMargins(marginsMillimetres(), QPageLayout::Millimeter);
    printer.setWrapMode(QsciScintilla::WrapWord);
    printer.setMagnification(0);

    QsciScintilla page;
    const QByteArray text = lines_.join('\n');
    preparePage(page, text, highlighter_.data());

    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception("Принтер не может начать печать");
    // An empty list leaves the one blank page the painter has begun.
    const bool printed = text.isEmpty() || printer.printRange(&page, painter) != 0;
    const bool finished = painter.end();
    if (!printed || !finished)
        throw Exception("Печать не удалась");
}

} // namespace zelto
