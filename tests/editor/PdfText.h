#pragma once
// Reads back what a PDF written by Qt shows: the text drawn in each font, the colours
// everything is filled and stroked with, the page count. Enough to check printouts;
// not a general PDF reader (uncompressed objects, hex-string text, ToUnicode maps).

#include <QByteArray>
#include <QColor>
#include <QString>
#include <vector>

namespace editortest {

struct PdfTextPiece {
    QString font; // the font's base name, "DejaVuSans-Bold"
    QString text; // what it shows, blanks as spaces
    QColor fill;  // the fill colour it is drawn with
};

struct PdfContent {
    std::vector<PdfTextPiece> pieces; // in drawing order
    std::vector<QColor> colours;      // every fill and stroke colour set
    int pages = 0;

    // All text drawn, in order.
    QString text() const;
    // The text drawn in fonts whose base name contains part ("Bold", "Oblique").
    QString textInFonts(const QString &part) const;
    // The text drawn in fonts whose name contains none of the parts.
    QString textInFontsWithout(const QStringList &parts) const;
};

PdfContent readPdf(const QByteArray &pdf);

} // namespace editortest
