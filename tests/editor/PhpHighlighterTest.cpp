// The highlighter in the editor: design colours and styles, colours set through
// Foreground, and styles that stay right while the text is edited.

#include "EditorTestSupport.h"

#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace zelto;

using namespace editortest;
using Sci = QsciScintillaBase;

namespace {

// Checks the highlighter through what the editor holds and paints: the colours and fonts of its
// styles, the pixels on screen and the style byte of each character. HighlighterTest joins one
// highlighter to one editor. The attribute tests read the styles back from Scintilla, while the
// editing tests change the text and compare its style bytes with a fresh PhpTokenizer run. The
// last tests use styledBytes and isStylingInIdleTime to measure how much is styled and when. A
// style number is the value of its PhpTokenClass, so the two are cast into each other throughout.
QColor styleForeground(const PhpEditor &editor, int style)
{
    const long bgr = editor.SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(style));
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

class HighlighterTest : public ::testing::Test {
protected:
    HighlighterTest() { editor.setHighlighter(&highlighter); }

    // The styles the editor holds equal those of styling the document afresh.
    void expectStylesOfFreshTokenizing(const char *when)
    {
        // Styling is done lazily, so the part not reached yet is finished first; otherwise it
        // would be compared while still unstyled.
        styleAll(editor);
        // A new label table keeps the fresh run independent of any labels the editor's highlighter
        // has gathered.
        zelto::PhpLabelTable labels;
        const QByteArray fresh = zelto::PhpTokenizer(labels).styleText(documentBytes(editor));
        EXPECT_EQ(letters(documentStyles(editor)), letters(fresh)) << when << "\n"
                                                                   << documentBytes(editor).toStdString();
    }

    // Declared before the editor, so it is built first and destroyed last, and the editor never
    // outlives the highlighter it was given.
    PhpHighlighter highlighter;
    PhpEditor editor;
};

struct DesignAttribute {
    const char *name;
    // A pointer to the accessor, so that one test body can fetch a different attribute for each
    // row.
    HighlightAttribute *(PhpHighlighter::*attribute)() const;
    zelto::ColourNumber foreground;
    bool bold;
    bool italic;
};

void PrintTo(const DesignAttribute &a, std::ostream *os)
{
    *os << a.name;
}

// Uses WithParamInterface because HighlighterTest already derives from Test; TestWithParam would
// bring in a second Test base.
class DesignAttributes : public HighlighterTest, public ::testing::WithParamInterface<DesignAttribute> {};

TEST_P(DesignAttributes, ShowInTheEditorStyles)
{
    const DesignAttribute &design = GetParam();
    const HighlightAttribute *attr = (highlighter.*design.attribute)();
    EXPECT_EQ(attr->foreground(), design.foreground);
    int style = 0;
    // Finds the style number by looking for the token class that returns this very attribute
    // object. Only a match ends the loop, so each accessor in the table has to belong to some
    // token class.
    while (highlighter.attribute(static_cast<zelto::PhpTokenClass>(style)) != attr)
        ++style;
    // The expected colour goes through the light palette because a number such as clWindowText
    // names a system colour and has no fixed RGB value of its own.
    EXPECT_EQ(styleForeground(editor, style), zelto::colorToQColor(design.foreground, zelto::lightDesktopPalette()));
    // QScintilla stores a Qt font weight negated, which Scintilla's bold flag misreads.
    const long weight = std::abs(editor.SendScintilla(Sci::SCI_STYLEGETWEIGHT, static_cast<unsigned long>(style)));
    EXPECT_EQ(weight >= QFont::Bold, design.bold) << weight;
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_STYLEGETITALIC, static_cast<unsigned long>(style)) != 0, design.italic);
    // Scintilla writes the name with its closing zero into this buffer, so it has to be larger
    // than any font name expected here.
    char font[64] = {};
    editor.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style), static_cast<void *>(font));
    EXPECT_STREQ(font, "Courier New");
}

// Only the key row is bold and only the comment row is italic, so a flag applied to the wrong
// style shows up in another row.
INSTANTIATE_TEST_SUITE_P(
    Design, DesignAttributes,
    ::testing::Values(DesignAttribute{"comment", &PhpHighlighter::commentAttribute, zelto::clTeal, false, true},
                      DesignAttribute{"identifier", &PhpHighlighter::identifierAttribute, zelto::clPurple, false,
                                      false},
                      DesignAttribute{"invalid", &PhpHighlighter::invalidSymbolAttribute, zelto::clRed, false, false},
                      DesignAttribute{"key", &PhpHighlighter::keyAttribute, zelto::clNavy, true, false},
                      DesignAttribute{"number", &PhpHighlighter::numberAttribute, zelto::clMaroon, false, false},
                      DesignAttribute{"string", &PhpHighlighter::stringAttribute, zelto::clGray, false, false},
                      DesignAttribute{"symbol", &PhpHighlighter::symbolAttribute, zelto::clWindowText, false, false},
                      DesignAttribute{"variable", &PhpHighlighter::variableAttribute, zelto::clFuchsia, false, false}));

TEST_F(HighlighterTest, ForegroundSetLaterShowsInTheStyles)
{
    // The highlighter is already attached here, so each change has to reach the editor's styles
    // without another setHighlighter call.
    highlighter.numberAttribute()->setForeground(zelto::clLime);
    highlighter.stringAttribute()->setForeground(zelto::rgbColour(1, 2, 3));
    highlighter.commentAttribute()->setForeground(zelto::clHighlight);

    EXPECT_EQ(styleForeground(editor, static_cast<int>(zelto::PhpTokenClass::Number)), QColor(0, 255, 0));
    EXPECT_EQ(styleForeground(editor, static_cast<int>(zelto::PhpTokenClass::String)), QColor(1, 2, 3));
    // A system colour is that of the light window the editor keeps, not the desktop's.
    EXPECT_EQ(styleForeground(editor, static_cast<int>(zelto::PhpTokenClass::Comment)),
              zelto::lightDesktopPalette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(highlighter.commentAttribute()->foreground(), zelto::clHighlight) << "the number is kept raw";
}

TEST_F(HighlighterTest, ForegroundRepaintsTheText)
{
    editor.resize(300, 80);
    // The whole text is one comment, so its glyphs are painted in a single style and no other
    // class can add teal pixels.
    editor.setTextBytes("// remark remark remark");
    // Counts exact matches in the painted viewport. Smoothed glyph edges have mixed colours and
    // are not counted, so the checks ask only for more than none.
    auto countPixels = [&](const QColor &colour) {
        const QImage image = editor.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == colour;
        return count;
    };
    EXPECT_GT(countPixels(QColor(0x00, 0x80, 0x80)), 0) << "comments start teal";
    highlighter.commentAttribute()->setForeground(zelto::clRed);
    EXPECT_GT(countPixels(QColor(0xFF, 0, 0)), 0);
    // No teal may be left, which shows that text already painted was drawn again and not just that
    // the style changed.
    EXPECT_EQ(countPixels(QColor(0x00, 0x80, 0x80)), 0);
}

// The contrast ratio of two colours as the accessibility guidelines define it: from 1
// (the same) to 21 (black on white); 4.5 is enough for text, 3 for large text.
double contrastRatio(const QColor &a, const QColor &b)
{
    // Each channel is turned from its stored value into linear light before weighting. The three
    // weights add up to 1, so white has luminance 1 and black 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter, and the
    // added 0.05 keeps the divisor above zero. Black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor styleBackground(const PhpEditor &editor, int style)
{
    // Scintilla packs a colour with red in the lowest byte, the reverse of the usual RRGGBB:
    // 0x030201 is red 1, green 2, blue 3.
    const long bgr = editor.SendScintilla(Sci::SCI_STYLEGETBACK, static_cast<unsigned long>(style));
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A dark desktop: light text on a near-black window, as dark themes set it.
QPalette darkDesktopPalette()
{
    const QColor window(30, 30, 30);
    const QColor text(230, 230, 230);
    // The arguments run window text, button, light, dark, mid, text, bright text, base, window, so
    // the near-black colour becomes both the base that text is drawn on and the window.
    QPalette dark(text, QColor(50, 50, 50), QColor(70, 70, 70), QColor(15, 15, 15), QColor(40, 40, 40), text, Qt::white,
                  window, window);
    // The constructor takes no selection colours, so they are set separately.
    dark.setColor(QPalette::Highlight, QColor(60, 90, 150));
    dark.setColor(QPalette::HighlightedText, text);
    return dark;
}

TEST(EditorOnADarkDesktop, KeepsTheLightBackgroundItsColoursAreChosenFor)
{
    // The palette belongs to the whole application, so it is kept and put back at the end;
    // otherwise later tests would run on the dark desktop.
    const QPalette before = QGuiApplication::palette();
    QApplication::setPalette(darkDesktopPalette());
    {
        // The inner block destroys the editor and highlighter before the old palette returns, so
        // they live entirely under the dark one.
        PhpHighlighter highlighter;
        PhpEditor editor;
        editor.setHighlighter(&highlighter);
        // A system colour chosen in the colours dialog follows the editor's window too.
        highlighter.symbolAttribute()->setForeground(zelto::clWindowText);
        const QColor paper = styleBackground(editor, QsciScintillaBase::STYLE_DEFAULT);
        EXPECT_GT(paper.lightnessF(), 0.9) << paper.name().toStdString();
        struct Case {
            zelto::PhpTokenClass cls;
            double atLeast;
        };
        // Keywords and numbers, the classes that faded most, read as body text; the
        // lighter design colours (fuchsia, gray, red) as at least large text.
        const Case cases[] = {
            {zelto::PhpTokenClass::Key, 7},           {zelto::PhpTokenClass::Number, 7},
            {zelto::PhpTokenClass::Symbol, 7},        {zelto::PhpTokenClass::Space, 7},
            {zelto::PhpTokenClass::Comment, 4.5},     {zelto::PhpTokenClass::Identifier, 4.5},
            {zelto::PhpTokenClass::String, 3},        {zelto::PhpTokenClass::Variable, 3},
            {zelto::PhpTokenClass::InvalidSymbol, 3},
        };
        for (const Case &c : cases) {
            const int style = static_cast<int>(c.cls);
            // Each class is measured against its own style's background, not the default one. The
            // limits leave little room: fuchsia, full red and blue, has luminance 0.2848, so on
            // pure white it reaches 1.05 / 0.3348, about 3.1, against a limit of 3.
            const double ratio = contrastRatio(styleForeground(editor, style), styleBackground(editor, style));
            EXPECT_GE(ratio, c.atLeast) << "style " << style << ": " << ratio;
        }
        // The margins and the selection stay readable on that window as well.
        const QColor margin = styleBackground(editor, QsciScintillaBase::STYLE_LINENUMBER);
        EXPECT_GE(contrastRatio(styleForeground(editor, QsciScintillaBase::STYLE_LINENUMBER), margin), 7);
        EXPECT_GT(margin.lightnessF(), 0.8) << margin.name().toStdString();
        const long caret = editor.SendScintilla(Sci::SCI_GETCARETFORE);
        EXPECT_GE(contrastRatio(QColor(caret & 0xFF, (caret >> 8) & 0xFF, (caret >> 16) & 0xFF), paper), 7);

        // Without a highlighter the plain text is dark on the same light window.
        editor.setHighlighter(nullptr);
        EXPECT_GE(contrastRatio(styleForeground(editor, QsciScintillaBase::STYLE_DEFAULT),
                                styleBackground(editor, QsciScintillaBase::STYLE_DEFAULT)),
                  7);
    }
    QApplication::setPalette(before);
}

// Each apply makes one change to the text, so that a single undoStep and redoStep in the test take
// it back and bring it in again.
struct Edit {
    const char *name;
    std::function<void(PhpEditor &)> apply;
};

void PrintTo(const Edit &edit, std::ostream *os)
{
    *os << edit.name;
}

// Gives the byte position of the first occurrence. A missing text throws, because -1 cast to the
// unsigned position Scintilla takes would become a huge number.
int positionOf(const PhpEditor &editor, const char *text)
{
    const int at = static_cast<int>(documentBytes(editor).indexOf(text));
    if (at < 0)
        throw std::invalid_argument(std::string("not in the document: ") + text);
    return at;
}

// The offset counts from the start of the anchor. In EditedDocument "two" starts at byte 32, so
// offset 2 inserts at 34, between "tw" and "o".
void insertAt(PhpEditor &editor, const char *anchor, int offset, const char *text)
{
    editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(positionOf(editor, anchor) + offset), text);
}

// Removes the first occurrence only. "EOT;\n" finds the heredoc's end and not its opening, which
// has no semicolon.
void deleteText(PhpEditor &editor, const char *text)
{
    editor.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(positionOf(editor, text)),
                         static_cast<long>(std::strlen(text)));
}

class EditedText : public HighlighterTest, public ::testing::WithParamInterface<Edit> {};

// Holds the constructs whose state runs over line ends: a comment of four lines, a heredoc with a
// variable in it, and HTML between two stretches of code. An edit in one line can therefore change
// the styles of many later ones.
const char *const EditedDocument = "$a = 1; // one\n"
                                   "/* comment opens\n"
                                   "two\n"
                                   "three\n"
                                   "closes */ $b = 'four';\n"
                                   "$c = <<<EOT\n"
                                   "five $x\n"
                                   "EOT;\n"
                                   "echo \"six\"; ?>\n"
                                   "<p>html</p>\n"
                                   "<?php $d = 0x1F;\n";

TEST_P(EditedText, KeepsTheStylesOfAFreshStyling)
{
    editor.setTextBytes(EditedDocument);
    // Also finishes the styling before the edit. On an unstyled document everything would be
    // styled anew anyway, and a mistake in restyling after a change could not show.
    expectStylesOfFreshTokenizing("before the edit");
    GetParam().apply(editor);
    expectStylesOfFreshTokenizing("after the edit");
    // Undo and redo change the text without going through the edit helpers, so the styles are
    // checked again after each.
    editor.undoStep();
    expectStylesOfFreshTokenizing("after undoing it");
    editor.redoStep();
    expectStylesOfFreshTokenizing("after redoing it");
}

// Some edits change the state handed to later lines, such as an unclosed quote or a renamed label.
// Others mainly shift lines, like the break inside the comment, and typing a character there
// alters one line only.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditedText,
    ::testing::Values(
        Edit{"closing the comment in the middle", [](PhpEditor &e) { insertAt(e, "two", 2, "*/"); }},
        Edit{"breaking a line in the middle of the comment", [](PhpEditor &e) { insertAt(e, "three", 2, "\n"); }},
        Edit{"a break and a closing that ends the new line", [](PhpEditor &e) { insertAt(e, "three", 0, "*/\n"); }},
        Edit{"deleting the comment's opening", [](PhpEditor &e) { deleteText(e, "/*"); }},
        Edit{"deleting the comment's closing", [](PhpEditor &e) { deleteText(e, "*/"); }},
        Edit{"deleting the lines inside the comment", [](PhpEditor &e) { deleteText(e, "two\nthree\n"); }},
        Edit{"opening a comment on the first line", [](PhpEditor &e) { insertAt(e, "1;", 0, "/*"); }},
        Edit{"an unclosed quote", [](PhpEditor &e) { insertAt(e, "$b", 0, "'"); }},
        Edit{"renaming the heredoc label", [](PhpEditor &e) { insertAt(e, "<<<EOT", 6, "X"); }},
        Edit{"deleting the heredoc's end", [](PhpEditor &e) { deleteText(e, "EOT;\n"); }},
        Edit{"deleting the closing tag", [](PhpEditor &e) { deleteText(e, "?>"); }},
        Edit{"pasting several lines", [](PhpEditor &e) { insertAt(e, "five", 0, "a /* b\nc\n*/ d 'e\nf' "); }},
        Edit{"typing a character", [](PhpEditor &e) {
                 // Puts the caret before "three" and adds text there, as typing does, while the
                 // other edits insert at a position without using the caret.
                 e.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(e, "three")));
                 e.SendScintilla(Sci::SCI_ADDTEXT, 1ul, "x");
             }}));

TEST_F(HighlighterTest, TypingRestylesOnlyTheChangedLineUnlessItsStateCarries)
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "$a" + QByteArray::number(i) + " = 'x'; // note\n";
    editor.setTextBytes(text);
    // All lines have to be styled before counting starts, or the first measurement would include
    // the styling of the load.
    styleAll(editor);
    const int middle = positionOf(editor, "$a1000 ");
    const int lineLength = static_cast<int>(text.indexOf('\n') + 1);

    qint64 before = highlighter.styledBytes();
    editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(middle + 2), "b");
    styleAll(editor);
    // The first line has 19 bytes, so the limit is 40. The edited line has four digits and the
    // added b, 23 bytes in all, so it fits once but restyling a second line as well would exceed
    // the limit.
    EXPECT_LE(highlighter.styledBytes() - before, 2 * lineLength + 2) << "a character in one line";

    before = highlighter.styledBytes();
    editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(middle), "/*");
    styleAll(editor);
    EXPECT_GE(highlighter.styledBytes() - before, text.size() / 2 - 2 * lineLength)
        << "an open comment runs to the end";
    expectStylesOfFreshTokenizing("after opening a comment");
}

// Processes events until the highlighter has nothing left to style in idle time.
bool idleUntilStyled(const PhpHighlighter &highlighter, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    // The time limit turns styling that never ends into a false result instead of a hanging test.
    while (highlighter.isStylingInIdleTime() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asks the highlighter again rather than the timer, so styling that finished in the very last
    // turn still counts as done.
    return !highlighter.isStylingInIdleTime();
}

TEST_F(HighlighterTest, WhatIsNotOnScreenIsStyledInIdleTimeInSlices)
{
    QByteArray text;
    for (int i = 0; i < 40000; ++i) // 1.2 MB
        text += "$a" + QByteArray::number(i) + " = \"x\"; # n\n";
    // Only a few of the 40000 lines fit, so nearly all of the text is off screen and left to idle
    // time.
    editor.resize(400, 200);
    editor.show();
    editor.setTextBytes(text);
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    EXPECT_LT(editor.SendScintilla(Sci::SCI_GETENDSTYLED), length) << "the load itself styles nothing ahead";
    EXPECT_TRUE(highlighter.isStylingInIdleTime());

    // One turn of the event loop styles one slice, never the whole text at once.
    const qint64 before = highlighter.styledBytes();
    // A single call, so the count below covers one turn and not the whole run that idleUntilStyled
    // makes.
    QCoreApplication::processEvents();
    EXPECT_LT(highlighter.styledBytes() - before, length / 2);

    ASSERT_TRUE(idleUntilStyled(highlighter));
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETENDSTYLED), length);
    expectStylesOfFreshTokenizing("after the idle styling of a load");

    // An edit at the top that changes nothing after its line: the jump to the end
    // styles that line only.
    editor.SendScintilla(Sci::SCI_INSERTTEXT, 1ul, "b");
    // Read after the insertion, so the difference covers what the jump, the repaint and styleAll
    // cause together.
    const qint64 beforeJump = highlighter.styledBytes();
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    // Paints at once instead of waiting for the event loop, which makes the editor ask for the
    // styles of the lines at the end.
    editor.viewport()->repaint();
    styleAll(editor);
    // The edited first line has 16 bytes, so the limit of 1000 leaves ample room for it while
    // still ruling out a new run over the text.
    EXPECT_LT(highlighter.styledBytes() - beforeJump, 1000) << "the rest was styled before";

    // An edit that changes every line after it: restyled to the end in idle time.
    editor.SendScintilla(Sci::SCI_INSERTTEXT, 0ul, "<?php /* ");
    ASSERT_TRUE(idleUntilStyled(highlighter));
    // The length is asked for again because the insertions have made the text longer than the
    // value read after loading.
    EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETENDSTYLED), editor.SendScintilla(Sci::SCI_GETLENGTH));
    expectStylesOfFreshTokenizing("after opening a comment at the top");
}

} // namespace
