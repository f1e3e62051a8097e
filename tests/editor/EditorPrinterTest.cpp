// Printing: what lands on paper (through a PDF file), and the errors of a print that
// cannot happen.

#include "EditorTestSupport.h"
#include "PdfText.h"

#include "editor/EditorPrinter.h"
#include "editor/PhpHighlighter.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace zelto;

using namespace editortest;

namespace {

QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

class PrintTest : public ::testing::Test {
protected:
    PdfContent printed()
    {
        const QString path = dir.filePath(QStringLiteral("out.pdf"));
        print.printToPdf(path);
        return readPdf(readFile(path));
    }

    QTemporaryDir dir;
    PhpHighlighter highlighter;
    EditorPrinter print;
};

TEST_F(PrintTest, PrintsTheLinesWithTheFontStylesInBlack)
{
    // Colours chosen on screen must not reach the paper.
    highlighter.keyAttribute()->setForeground(zelto::clRed);
    highlighter.commentAttribute()->setForeground(zelto::clLime);
    print.setHighlighter(&highlighter);
    print.lines() << "// note"
                  << "echo $total + 12;"
                  << "function area() { return 'ok'; }";

    const PdfContent pdf = printed();

    EXPECT_EQ(pdf.pages, 1);
    // Blanks take room on paper but are drawn as no glyph.
    const QString all = withoutBlanks(pdf.text());
    EXPECT_EQ(all, QStringLiteral("//noteecho$total+12;functionarea(){return'ok';}"));

    const QString bold = pdf.textInFonts(QStringLiteral("Bold"));
    for (const char *word : {"echo", "function", "return"})
        EXPECT_TRUE(bold.contains(QLatin1String(word))) << word << " in bold: " << bold.toStdString();
    EXPECT_FALSE(bold.contains(QLatin1String("$total")));
    const QString italic = pdf.textInFonts(QStringLiteral("Oblique")) + pdf.textInFonts(QStringLiteral("Italic"));
    EXPECT_TRUE(italic.contains(QLatin1String("// note"))) << italic.toStdString();
    EXPECT_FALSE(italic.contains(QLatin1String("echo")));
    const QString plain = pdf.textInFontsWithout(
        {QStringLiteral("Bold"), QStringLiteral("Oblique"), QStringLiteral("Italic")});
    EXPECT_TRUE(plain.contains(QLatin1String("$total"))) << plain.toStdString();

    for (const PdfTextPiece &piece : pdf.pieces)
        EXPECT_EQ(piece.fill, QColor(Qt::black)) << piece.text.toStdString();
    for (const QColor &colour : pdf.colours)
        EXPECT_TRUE(colour == QColor(Qt::black) || colour == QColor(Qt::white)) << colour.name().toStdString();
}

TEST_F(PrintTest, LongLinesWrapInsteadOfRunningOffThePage)
{
    QByteArray line;
    for (int i = 0; i < 60; ++i)
        line += "$word" + QByteArray::number(i) + " ";
    print.lines() << line;

    const PdfContent pdf = printed();

    EXPECT_EQ(withoutBlanks(pdf.text()), withoutBlanks(QString::fromLatin1(line))) << "nothing cut off at the margin";
}

TEST_F(PrintTest, BytesThatAreNotUtf8StillPrint)
{
    print.lines() << "$a = 'x\xff\xfey';" << QByteArray("z\0w", 3);
    const PdfContent pdf = printed();
    EXPECT_TRUE(pdf.text().contains(QLatin1String("$a"))) << pdf.text().toStdString();
}

TEST_F(PrintTest, AnEmptyListPrintsOneBlankPage)
{
    const PdfContent pdf = printed();
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_TRUE(pdf.text().isEmpty());
}

TEST_F(PrintTest, APrinterThatCannotStartIsAnError)
{
    print.lines() << "echo 1;";
    EXPECT_THROW(print.printToPdf(dir.filePath(QStringLiteral("missing/folder/out.pdf"))), zelto::Exception);
}

class NoPrinterPrint : public EditorPrinter {
protected:
    QPrinterInfo defaultPrinter() const override { return QPrinterInfo(); }
};

TEST(PrintWithoutPrinter, NoDefaultPrinterIsAnError)
{
    NoPrinterPrint print;
    print.lines() << "echo 1;";
    try {
        print.print();
        FAIL() << "printing without a printer passed";
    } catch (const zelto::Exception &error) {
        EXPECT_STREQ(error.what(), "Принтер по умолчанию не задан");
    }
}

} // namespace
