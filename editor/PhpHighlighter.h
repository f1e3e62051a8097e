#pragma once
// The highlighter `php`: splits the editor's PHP text into the nine token classes and
// shows each class with its attribute (foreground colour, bold, italic).

#include "editor/HighlightAttribute.h"
#include "editor/PhpTokenizer.h"

#include <Qsci/qscilexercustom.h>

#include <QFont>
#include <QTimer>
#include <array>

namespace zelto {

class PhpHighlighter : public QsciLexerCustom {
    Q_OBJECT
public:
    // Created with the design colours: comments clTeal (italic), identifiers clPurple,
    // invalid symbols clRed, reserved words clNavy (bold), numbers clMaroon, strings
    // clGray, symbols clWindowText, variables clFuchsia, blanks clWindowText; the page
    // is the window colour; the font is "Courier New" 13 pixels until SetBaseFont.
    explicit PhpHighlighter(QObject *parent = nullptr);
    ~PhpHighlighter() override;

    // The token attributes. Setting an attribute's Foreground recolours the editor the
    // highlighter is attached to at once (a system colour is shown as the desktop's
    // current colour for it).
    HighlightAttribute *commentAttribute() const { return attribute(PhpTokenClass::Comment); }
    HighlightAttribute *identifierAttribute() const { return attribute(PhpTokenClass::Identifier); }
    HighlightAttribute *invalidSymbolAttribute() const { return attribute(PhpTokenClass::InvalidSymbol); }
    HighlightAttribute *keyAttribute() const { return attribute(PhpTokenClass::Key); }
    HighlightAttribute *numberAttribute() const { return attribute(PhpTokenClass::Number); }
    HighlightAttribute *spaceAttribute() const { return attribute(PhpTokenClass::Space); }
    HighlightAttribute *stringAttribute() const { return attribute(PhpTokenClass::String); }
    HighlightAttribute *symbolAttribute() const { return attribute(PhpTokenClass::Symbol); }
    HighlightAttribute *variableAttribute() const { return attribute(PhpTokenClass::Variable); }

    // The attribute of a token class (the editor style with the class's number).
    HighlightAttribute *attribute(PhpTokenClass cls) const { return attributes_[static_cast<int>(cls)]; }

    // The font every class is drawn in, with the class's bold and italic added.
    void setBaseFont(const QFont &font);
    QFont baseFont() const { return baseFont_; }

    // How many bytes the highlighter has styled since it was created: what an edit
    // cost, for the benchmarks.
    qint64 styledBytes() const { return styledBytes_; }

    // QsciLexer
    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    bool defaultEolFill(int style) const override;
    void setEditor(QsciScintilla *editor) override;

    // After a load or an edit, the text not yet styled is styled in idle time, a slice
    // of this many bytes at a time, so that a later jump to the end finds it done and
    // the window is never held for long.
    static constexpr int IdleSliceBytes = 128 * 1024;
    // True while text is left for idle time to style.
    bool isStylingInIdleTime() const { return idleStyling_.isActive(); }

    // Styles whole lines from the line holding start until end is covered. Past the
    // last edit, as soon as a line starts in the state it was styled with before, the
    // rest of the text styled earlier is kept as it is.
    void styleText(int start, int end) override;

private slots:
    void onModified(int position, int modificationType, const char *text, int length, int linesAdded, int line,
                    int foldNow, int foldPrev, int token, int annotationLines);
    void onAttributeChanged();

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    void applyAttribute(int style);
    void flushStyles(int start, const QByteArray &styles, qsizetype count);
    void styleIdleSlice();

    std::array<HighlightAttribute *, PhpTokenClassCount> attributes_{};
    QFont baseFont_;
    PhpLabelTable labels_;
    PhpTokenizer tokenizer_{labels_};
    QByteArray styleBuffer_;
    // Styles and line states in [0, validEnd_) are right, except for the text edited
    // since the last styling, which ends at dirtyEnd_ (-1: no edit since).
    int validEnd_ = 0;
    int dirtyEnd_ = -1;
    qint64 styledBytes_ = 0;
    QTimer idleStyling_;
};

} // namespace zelto
