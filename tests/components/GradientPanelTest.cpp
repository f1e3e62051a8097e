// The gradient panel, judged by the pixels of a grabbed panel.
#include "components/GradientPanel.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

QImage Grab(GradientPanel &panel)
{
    return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(ColourNumber shownColor)
{
    return ColorToQColor(shownColor).rgb();
}

// All pixels of `row` from column `from` to column `to` (inclusive) have one colour.
bool RowUniform(const QImage &image, int row, int from, int to)
{
    for (int x = from; x <= to; ++x)
        if (image.pixel(x, row) != image.pixel(from, row))
            return false;
    return true;
}

bool ColumnUniform(const QImage &image, int column, int from, int to)
{
    for (int y = from; y <= to; ++y)
        if (image.pixel(column, y) != image.pixel(column, from))
            return false;
    return true;
}

// The smallest rectangle holding every pixel of `area` that is not `background`.
QRect InkBounds(const QImage &image, const QRect &area, QRgb background)
{
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

class GradPanel : public ::testing::Test {
protected:
    void Configure(int width, int height, ColourNumber begin, ColourNumber end, GradientDirection direct = VerticalGradient)
    {
        panel.resize(width, height);
        panel.SetColorBegin(begin);
        panel.SetColorEnd(end);
        panel.SetGradDirect(direct);
    }
    GradientPanel panel;
};

} // namespace

TEST_F(GradPanel, ConstructionValues)
{
    EXPECT_EQ(panel.ColorBegin(), clBlack);
    EXPECT_EQ(panel.ColorEnd(), clWhite);
    EXPECT_EQ(panel.GradDirect(), VerticalGradient);
    EXPECT_TRUE(panel.UseGradient());
    EXPECT_EQ(panel.BevelOuter(), RaisedBevel);
    EXPECT_EQ(panel.BevelInner(), NoBevel);
    EXPECT_EQ(panel.BevelWidth(), 1);
    EXPECT_EQ(panel.BorderWidth(), 0);
    EXPECT_EQ(panel.Alignment(), CaptionCentred);
    EXPECT_EQ(panel.Color(), clBtnFace);
    EXPECT_TRUE(panel.Caption().isEmpty());
}

// The toolbar strip: 73 high, blue at the top fading to black, the raised bevel around it.
TEST_F(GradPanel, StripGradientCoversRowsOneTo71InsideTheBevel)
{
    Configure(200, 73, clBlue, clBlack);
    const QImage image = Grab(panel);
    const QRgb light = Rgb(clBtnHighlight), dark = Rgb(clBtnShadow);
    ASSERT_NE(light, dark);

    for (int x = 0; x <= 198; ++x)
        EXPECT_EQ(image.pixel(x, 0), light) << "top bevel, column " << x;
    for (int x = 0; x <= 199; ++x)
        EXPECT_EQ(image.pixel(x, 72), dark) << "bottom bevel, column " << x;
    for (int y = 0; y <= 71; ++y) {
        EXPECT_EQ(image.pixel(0, y), light) << "left bevel, row " << y;
        EXPECT_EQ(image.pixel(199, y), dark) << "right bevel, row " << y;
    }

    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255)) << "pure blue on the first interior row";
    int previousBlue = 256;
    for (int y = 1; y <= 71; ++y) {
        ASSERT_TRUE(RowUniform(image, y, 1, 198)) << "row " << y;
        const QRgb c = image.pixel(1, y);
        EXPECT_EQ(qRed(c), 0);
        EXPECT_EQ(qGreen(c), 0);
        // Linear from 255 on row 1 towards 0 at row 72, just below the interior.
        const double expected = 255.0 * (72 - y) / 71.0;
        EXPECT_NEAR(qBlue(c), expected, 1.0) << "row " << y;
        EXPECT_LE(qBlue(c), previousBlue);
        previousBlue = qBlue(c);
    }
    EXPECT_LT(qBlue(image.pixel(1, 71)), 8) << "near black on the last interior row";
    EXPECT_GT(qBlue(image.pixel(1, 71)), 0) << "the end colour lies just outside the interior";
}

TEST_F(GradPanel, HorizontalBlackToWhiteIsUniformPerColumn)
{
    Configure(300, 40, clBlack, clWhite, HorizontalGradient);
    const QImage image = Grab(panel);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    int previous = -1;
    for (int x = 1; x <= 298; ++x) {
        ASSERT_TRUE(ColumnUniform(image, x, 1, 38)) << "column " << x;
        const QRgb c = image.pixel(x, 1);
        EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << "grey in column " << x;
        EXPECT_NEAR(qRed(c), 255.0 * (x - 1) / 298.0, 1.0) << "column " << x;
        EXPECT_GE(qRed(c), previous);
        previous = qRed(c);
    }
    EXPECT_GE(qRed(image.pixel(298, 1)), 250) << "near white at the right edge";
}

TEST_F(GradPanel, EqualColoursGiveAUniformInterior)
{
    for (GradientDirection direct : {VerticalGradient, HorizontalGradient}) {
        Configure(120, 50, clRed, clRed, direct);
        const QImage image = Grab(panel);
        const QRect interior = panel.InteriorRect();
        EXPECT_EQ(interior, QRect(1, 1, 118, 48));
        EXPECT_TRUE(InkBounds(image, interior, qRgb(255, 0, 0)).isNull()) << "direction " << direct;
    }
}

// A system colour is read raw: red is its index, green and blue are 0.
TEST_F(GradPanel, SystemColourIsReadRaw)
{
    const std::pair<ColourNumber, int> cases[] = {{clBtnFace, 15}, {clWindowText, 8}, {clHighlight, 13}, {clScrollBar, 0}};
    for (const auto &[color, index] : cases) {
        Configure(60, 30, color, color);
        EXPECT_EQ(Grab(panel).pixel(10, 10), qRgb(index, 0, 0)) << "system colour " << index;
    }
}

TEST_F(GradPanel, BorderAndInnerBevelShrinkTheInterior)
{
    Configure(100, 60, clWhite, clWhite);
    panel.SetBorderWidth(2);
    panel.SetBevelInner(LoweredBevel);
    EXPECT_EQ(panel.InteriorRect(), QRect(4, 4, 92, 52));
    const QImage image = Grab(panel);
    const QRgb face = Rgb(clBtnFace);
    EXPECT_EQ(image.pixel(1, 30), face) << "border band";
    EXPECT_EQ(image.pixel(2, 30), face) << "border band";
    EXPECT_EQ(image.pixel(3, 30), Rgb(clBtnShadow)) << "lowered inner bevel, left side";
    EXPECT_EQ(image.pixel(96, 30), Rgb(clBtnHighlight)) << "lowered inner bevel, right side";
    EXPECT_TRUE(InkBounds(image, panel.InteriorRect(), qRgb(255, 255, 255)).isNull());
}

TEST_F(GradPanel, WithoutGradientItPaintsAPlainPanel)
{
    Configure(300, 40, clBlue, clBlack);
    panel.SetUseGradient(false);
    panel.SetColor(clWhite);
    panel.SetFontColor(clBlack);
    panel.SetCaption("Zelto");
    panel.SetAlignment(CaptionLeft);
    const QImage image = Grab(panel);

    const QRect interior = panel.InteriorRect();
    const QRect ink = InkBounds(image, interior, qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isNull()) << "the caption is drawn";
    EXPECT_LT(ink.left(), 10) << "placed by the alignment";
    EXPECT_LT(ink.right(), 100);
    EXPECT_EQ(image.pixel(0, 20), Rgb(clBtnHighlight)) << "bevel kept";

    panel.SetAlignment(CaptionRight);
    EXPECT_GT(InkBounds(Grab(panel), interior, qRgb(255, 255, 255)).left(), 200);
}

// Over the gradient the plain panel's caption is covered and the caption drawn again
// at the centre of the whole control, whatever the alignment.
TEST_F(GradPanel, CaptionIsCentredOverTheGradient)
{
    const QString caption = QStringLiteral("Zelto PHP");
    panel.SetCaption(caption);
    panel.SetFontColor(clBlack);
    panel.SetAlignment(CaptionLeft);
    const QFontMetrics metrics(panel.font());
    const int textWidth = metrics.horizontalAdvance(caption);
    const int textHeight = metrics.height();

    // Where the ink of the caption lies relative to its drawing origin.
    QImage reference(textWidth + 40, textHeight + 20, QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        QPainter painter(&reference);
        painter.setFont(panel.font());
        painter.setPen(Qt::black);
        painter.drawText(QPoint(0, metrics.ascent()), caption);
    }
    const QRect referenceInk = InkBounds(reference, reference.rect(), qRgb(255, 255, 255));
    ASSERT_FALSE(referenceInk.isNull());

    // 587 and 589 pixels to spare: 293.5 and 294.5 both round to 294.
    const std::pair<int, int> sizes[] = {{textWidth + 587, 73}, {textWidth + 589, textHeight + 41}};
    for (const auto &[width, height] : sizes) {
        Configure(width, height, clWhite, clWhite);
        const QRect ink = InkBounds(Grab(panel), panel.InteriorRect(), qRgb(255, 255, 255));
        EXPECT_EQ(ink.left() - referenceInk.left(), 294) << "width " << width;
        EXPECT_EQ(ink.top() - referenceInk.top(), CentredStart(height, textHeight)) << "height " << height;
        EXPECT_EQ(ink.size(), referenceInk.size()) << "drawn once, on one line";
    }
}

TEST(CentredStart, RoundsExactHalvesToEven)
{
    struct Case {
        int outer, inner, start;
    };
    const Case cases[] = {
        {688, 101, 294}, // 293.5
        {689, 101, 294}, // 294
        {690, 101, 294}, // 294.5
        {691, 101, 295}, // 295
        {73, 13, 30},
        {73, 16, 28},    // 28.5
        {10, 13, -2},    // -1.5
        {10, 11, 0},     // -0.5
        {0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CentredStart(c.outer, c.inner), c.start) << c.outer << " - " << c.inner;
}

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

struct PropertyCase {
    const char *name;
    std::function<void(GradientPanel &)> writeCurrent; // the value it already has
    std::function<void(GradientPanel &)> writeOther;
    std::function<bool(const GradientPanel &)> holdsOther;
};
} // namespace

// Writing the current value leaves the panel alone; another value is stored and repaints.
TEST(GradPanelWrites, RepaintOnlyOnChange)
{
    const PropertyCase cases[] = {
        {"ColorBegin", [](auto &p) { p.SetColorBegin(clBlack); }, [](auto &p) { p.SetColorBegin(clBlue); },
         [](const auto &p) { return p.ColorBegin() == clBlue; }},
        {"ColorEnd", [](auto &p) { p.SetColorEnd(clWhite); }, [](auto &p) { p.SetColorEnd(clRed); },
         [](const auto &p) { return p.ColorEnd() == clRed; }},
        {"GradDirect", [](auto &p) { p.SetGradDirect(VerticalGradient); }, [](auto &p) { p.SetGradDirect(HorizontalGradient); },
         [](const auto &p) { return p.GradDirect() == HorizontalGradient; }},
        {"UseGradient", [](auto &p) { p.SetUseGradient(true); }, [](auto &p) { p.SetUseGradient(false); },
         [](const auto &p) { return !p.UseGradient(); }},
        {"Caption", [](auto &p) { p.SetCaption(""); }, [](auto &p) { p.SetCaption("x"); },
         [](const auto &p) { return p.Caption() == "x"; }},
        {"Alignment", [](auto &p) { p.SetAlignment(CaptionCentred); }, [](auto &p) { p.SetAlignment(CaptionLeft); },
         [](const auto &p) { return p.Alignment() == CaptionLeft; }},
        {"Color", [](auto &p) { p.SetColor(clBtnFace); }, [](auto &p) { p.SetColor(clRed); },
         [](const auto &p) { return p.Color() == clRed; }},
        {"BevelOuter", [](auto &p) { p.SetBevelOuter(RaisedBevel); }, [](auto &p) { p.SetBevelOuter(LoweredBevel); },
         [](const auto &p) { return p.BevelOuter() == LoweredBevel; }},
        {"BorderWidth", [](auto &p) { p.SetBorderWidth(0); }, [](auto &p) { p.SetBorderWidth(3); },
         [](const auto &p) { return p.BorderWidth() == 3; }},
    };
    for (const PropertyCase &c : cases) {
        SCOPED_TRACE(c.name);
        GradientPanel panel;
        panel.resize(100, 40);
        PaintCounter counter;
        panel.installEventFilter(&counter);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        ASSERT_TRUE(QTest::qWaitFor([&] { return counter.count > 0; }));
        QTest::qWait(20);

        counter.count = 0;
        c.writeCurrent(panel);
        QTest::qWait(50);
        EXPECT_EQ(counter.count, 0) << "writing the current value repainted";

        c.writeOther(panel);
        EXPECT_TRUE(c.holdsOther(panel));
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.count > 0; })) << "a new value did not repaint";
    }
}
