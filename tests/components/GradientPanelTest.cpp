// The gradient panel, judged by the pixels of a grabbed panel.
#include "components/GradientPanel.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace zelto;

namespace {

QImage grab(GradientPanel &panel)
{
    return panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb rgb(ColourNumber shownColor)
{
    return colorToQColor(shownColor).rgb();
}

// All pixels of `row` from column `from` to column `to` (inclusive) have one colour.
bool rowUniform(const QImage &image, int row, int from, int to)
{
    for (int x = from; x <= to; ++x)
        if (image.pixel(x, row) != image.pixel(from, row))
            return false;
    return true;
}

bool columnUniform(const QImage &image, int column, int from, int to)
{
    for (int y = from; y <= to; ++y)
        if (image.pixel(column, y) != image.pixel(column, from))
            return false;
    return true;
}

// The smallest rectangle holding every pixel of `area` that is not `background`.
QRect inkBounds(const QImage &image, const QRect &area, QRgb background)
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
    void configure(int width, int height, ColourNumber begin, ColourNumber end,
                   GradientDirection direct = VerticalGradient)
    {
        panel.resize(width, height);
        panel.setColorBegin(begin);
        panel.setColorEnd(end);
        panel.setGradientDirection(direct);
    }
    GradientPanel panel;
};

} // namespace

TEST_F(GradPanel, ConstructionValues)
{
    EXPECT_EQ(panel.colorBegin(), clBlack);
    EXPECT_EQ(panel.colorEnd(), clWhite);
    EXPECT_EQ(panel.gradientDirection(), VerticalGradient);
    EXPECT_TRUE(panel.useGradient());
    EXPECT_EQ(panel.bevelOuter(), RaisedBevel);
    EXPECT_EQ(panel.bevelInner(), NoBevel);
    EXPECT_EQ(panel.bevelWidth(), 1);
    EXPECT_EQ(panel.borderWidth(), 0);
    EXPECT_EQ(panel.alignment(), CaptionCentred);
    EXPECT_EQ(panel.color(), clBtnFace);
    EXPECT_TRUE(panel.caption().isEmpty());
}

// The toolbar strip: 73 high, blue at the top fading to black, the raised bevel around it.
TEST_F(GradPanel, StripGradientCoversRowsOneTo71InsideTheBevel)
{
    configure(200, 73, clBlue, clBlack);
    const QImage image = grab(panel);
    const QRgb light = rgb(clBtnHighlight), dark = rgb(clBtnShadow);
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
        ASSERT_TRUE(rowUniform(image, y, 1, 198)) << "row " << y;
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
    configure(300, 40, clBlack, clWhite, HorizontalGradient);
    const QImage image = grab(panel);
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));
    int previous = -1;
    for (int x = 1; x <= 298; ++x) {
        ASSERT_TRUE(columnUniform(image, x, 1, 38)) << "column " << x;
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
        configure(120, 50, clRed, clRed, direct);
        const QImage image = grab(panel);
        const QRect interior = panel.interiorRect();
        EXPECT_EQ(interior, QRect(1, 1, 118, 48));
        EXPECT_TRUE(inkBounds(image, interior, qRgb(255, 0, 0)).isNull()) << "direction " << direct;
    }
}

// A system colour is read raw: red is its index, green and blue are 0.
TEST_F(GradPanel, SystemColourIsReadRaw)
{
    const std::pair<ColourNumber, int> cases[] = {
        {clBtnFace, 15}, {clWindowText, 8}, {clHighlight, 13}, {clScrollBar, 0}};
    for (const auto &[color, index] : cases) {
        configure(60, 30, color, color);
        EXPECT_EQ(grab(panel).pixel(10, 10), qRgb(index, 0, 0)) << "system colour " << index;
    }
}

TEST_F(GradPanel, BorderAndInnerBevelShrinkTheInterior)
{
    configure(100, 60, clWhite, clWhite);
    panel.setBorderWidth(2);
    panel.setBevelInner(LoweredBevel);
    EXPECT_EQ(panel.interiorRect(), QRect(4, 4, 92, 52));
    const QImage image = grab(panel);
    const QRgb face = rgb(clBtnFace);
    EXPECT_EQ(image.pixel(1, 30), face) << "border band";
    EXPECT_EQ(image.pixel(2, 30), face) << "border band";
    EXPECT_EQ(image.pixel(3, 30), rgb(clBtnShadow)) << "lowered inner bevel, left side";
    EXPECT_EQ(image.pixel(96, 30), rgb(clBtnHighlight)) << "lowered inner bevel, right side";
    EXPECT_TRUE(inkBounds(image, panel.interiorRect(), qRgb(255, 255, 255)).isNull());
}

TEST_F(GradPanel, WithoutGradientItPaintsAPlainPanel)
{
    configure(300, 40, clBlue, clBlack);
    panel.setUseGradient(false);
    panel.setColor(clWhite);
    panel.setFontColor(clBlack);
    panel.setCaption("Zelto");
    panel.setAlignment(CaptionLeft);
    const QImage image = grab(panel);

    const QRect interior = panel.interiorRect();
    const QRect ink = inkBounds(image, interior, qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isNull()) << "the caption is drawn";
    EXPECT_LT(ink.left(), 10) << "placed by the alignment";
    EXPECT_LT(ink.right(), 100);
    EXPECT_EQ(image.pixel(0, 20), rgb(clBtnHighlight)) << "bevel kept";

    panel.setAlignment(CaptionRight);
    EXPECT_GT(inkBounds(grab(panel), interior, qRgb(255, 255, 255)).left(), 200);
}

// Over the gradient the plain panel's caption is covered and the caption drawn again
// at the centre of the whole control, whatever the alignment.
TEST_F(GradPanel, CaptionIsCentredOverTheGradient)
{
    const QString caption = QStringLiteral("Zelto PHP");
    panel.setCaption(caption);
    panel.setFontColor(clBlack);
    panel.setAlignment(CaptionLeft);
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
    const QRect referenceInk = inkBounds(reference, reference.rect(), qRgb(255, 255, 255));
    ASSERT_FALSE(referenceInk.isNull());

    // 587 and 589 pixels to spare: 293.5 and 294.5 both round to 294.
    const std::pair<int, int> sizes[] = {{textWidth + 587, 73}, {textWidth + 589, textHeight + 41}};
    for (const auto &[width, height] : sizes) {
        configure(width, height, clWhite, clWhite);
        const QRect ink = inkBounds(grab(panel), panel.interiorRect(), qRgb(255, 255, 255));
        EXPECT_EQ(ink.left() - referenceInk.left(), 294) << "width " << width;
        EXPECT_EQ(ink.top() - referenceInk.top(), centredStart(height, textHeight)) << "height " << height;
        EXPECT_EQ(ink.size(), referenceInk.size()) << "drawn once, on one line";
    }
}

TEST(CentredStart, RoundsExactHalvesToEven)
{
    struct Case {
        int outer, inner, start;
    };
    const Case cases[] = {
        {688, 101, 294},               // 293.5
        {689, 101, 294},               // 294
        {690, 101, 294},               // 294.5
        {691, 101, 295},               // 295
        {73, 13, 30},    {73, 16, 28}, // 28.5
        {10, 13, -2},                  // -1.5
        {10, 11, 0},                   // -0.5
        {0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(centredStart(c.outer, c.inner), c.start) << c.outer << " - " << c.inner;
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
        {"ColorBegin", [](auto &p) { p.setColorBegin(clBlack); }, [](auto &p) { p.setColorBegin(clBlue); },
         [](const auto &p) { return p.colorBegin() == clBlue; }},
        {"ColorEnd", [](auto &p) { p.setColorEnd(clWhite); }, [](auto &p) { p.setColorEnd(clRed); },
         [](const auto &p) { return p.colorEnd() == clRed; }},
        {"GradDirect", [](auto &p) { p.setGradientDirection(VerticalGradient); },
         [](auto &p) { p.setGradientDirection(HorizontalGradient); },
         [](const auto &p) { return p.gradientDirection() == HorizontalGradient; }},
        {"UseGradient", [](auto &p) { p.setUseGradient(true); }, [](auto &p) { p.setUseGradient(false); },
         [](const auto &p) { return !p.useGradient(); }},
        {"Caption", [](auto &p) { p.setCaption(""); }, [](auto &p) { p.setCaption("x"); },
         [](const auto &p) { return p.caption() == "x"; }},
        {"Alignment", [](auto &p) { p.setAlignment(CaptionCentred); }, [](auto &p) { p.setAlignment(CaptionLeft); },
         [](const auto &p) { return p.alignment() == CaptionLeft; }},
        {"Color", [](auto &p) { p.setColor(clBtnFace); }, [](auto &p) { p.setColor(clRed); },
         [](const auto &p) { return p.color() == clRed; }},
        {"BevelOuter", [](auto &p) { p.setBevelOuter(RaisedBevel); }, [](auto &p) { p.setBevelOuter(LoweredBevel); },
         [](const auto &p) { return p.bevelOuter() == LoweredBevel; }},
        {"BorderWidth", [](auto &p) { p.setBorderWidth(0); }, [](auto &p) { p.setBorderWidth(3); },
         [](const auto &p) { return p.borderWidth() == 3; }},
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
