#pragma once
// The print component `printer`: prints a list of lines with the highlighter's
// font styles in black on a white page, long lines wrapped, no line numbers, no header
// or footer, on the system's default printer without a dialog.

#include <QByteArrayList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QPrinterInfo>
#include <QString>

class QPrinter;
class QsciPrinter;
namespace zelto {

class PhpHighlighter;

class EditorPrinter : public QObject {
    Q_OBJECT
public:
    explicit EditorPrinter(QObject *parent = nullptr);
    ~EditorPrinter() override;

    // The lines to print, each without its break (bytes as in the editor).
    QByteArrayList &lines() { return lines_; }

    // Whose font styles (bold, italic) the token classes are printed with; the
    // component does not own it. nullptr prints plain text.
    void setHighlighter(PhpHighlighter *highlighter) { highlighter_ = highlighter; }
    PhpHighlighter *highlighter() const { return highlighter_; }

    // Prints the lines once on the default printer, no dialog; an empty list prints
    // one blank page. Throws Exception when there is no default printer, when
    // the printer cannot start the job or when the job fails.
    void print();

    // For tests: prints as Print does, into a PDF file at path.
    void printToPdf(const QString &path);

    // The design settings: "MS Sans Serif" 8 points, tab width 8, margins in
    // millimetres left 25, top 25, right 15, bottom 25.
    static constexpr double FontPoints = 8.0;
    static constexpr int TabWidth = 8;
    static QMarginsF marginsMillimetres() { return QMarginsF(25, 25, 15, 25); }

protected:
    // The printer Print uses; a null one means none is set up.
    virtual QPrinterInfo defaultPrinter() const;

private:
    void printOn(QsciPrinter &printer);

    QByteArrayList lines_;
    QPointer<PhpHighlighter> highlighter_;
};

} // namespace zelto
