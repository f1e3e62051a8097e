#include "components/GradientPanel.h"

#include <QBrush>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace zelto {

namespace {

// Compare, store, repaint: the one rule every look-changing write follows.
template <class T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// A colour channel as the rectangle gradient fill holds it: the 8-bit value c
// widened to 16 bits as c * 257 (0 -> 0x0000, 128 -> 0x8080, 255 -> 0xFFFF).
struct Channels16 {
    std::int64_t r, g, b;
};

Channels16 widen(ColourNumber color)
{
    // Raw bytes on purpose: a system colour is not resolved, its index byte is red.
    const QColor raw = rawColorToQColor(color);
    return {raw.red() * 257LL, raw.green() * 257LL, raw.blue() * 257LL};
}

// Linear interpolation from the first edge (step 0) towards the second edge, which
// lies just outside the strip (step `steps`), narrowed back to 8 bits by taking the
// high byte, as the system fill does.
QRgb interpolate(const Channels16 &from, const Channels16 &to, int step, int steps)
{
    auto channel = [&](std::int64_t a, std::int64_t b) {
        const std::int64_t value = (a * (steps - step) + b * step) / steps;
        return static_cast<int>(value >> 8);
    };
    return qRgb(channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b));
}

} // namespace

int centredStart(int outer, int inner)
{
    const int twice = outer - inner;  // the start is twice / 2
    const int floorHalf = twice >> 1; // arithmetic shift: floor, negatives included
    if ((twice & 1) == 0)
        return floorHalf;
    // An exact half: floorHalf + 0.5 goes to whichever neighbour is even.
    return (floorHalf % 2 == 0) ? floorHalf : floorHalf + 1;
}

GradientPanel::GradientPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Every pixel is painted by paintEvent, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

GradientPanel::~GradientPanel() = default;

void GradientPanel::setColorBegin(ColourNumber value)
{
    if (assign(colorBegin_, value))
        update();
}

void GradientPanel::setColorEnd(ColourNumber value)
{
    if (assign(colorEnd_, value))
        update();
}

void GradientPanel::setGradientDirection(GradientDirection value)
{
    if (assign(gradDirect_, value))
        update();
}

void GradientPanel::setUseGradient(bool value)
{
    if (assign(useGradient_, value))
        update();
}

void GradientPanel::setCaption(const QString &value)
{
    if (assign(caption_, value))
        update();
}

void GradientPanel::setAlignment(CaptionAlignment value)
{
    if (assign(alignment_, value))
        update();
}

void GradientPanel::setColor(ColourNumber value)
{
    if (assign(color_, value))
        update();
}

void GradientPanel::setFontColor(ColourNumber value)
{
    if (assign(fontColor_, value))
        update();
}

void GradientPanel::setBevelOuter(PanelBevel value)
{
    if (assign(bevelOuter_, value))
        update();
}

void GradientPanel::setBevelInner(PanelBevel value)
{
    if (assign(bevelInner_, value))
        update();
}

void GradientPanel::setBevelWidth(int value)
{
    if (assign(bevelWidth_, std::max(1, value)))
        update();
}

void GradientPanel::setBorderWidth(int value)
{
    if (assign(borderWidth_, std::max(0, value)))
        update();
}

QRect GradientPanel::interiorRect() const
{
    int inset = borderWidth_;
    if (bevelOuter_ != NoBevel)
        inset += bevelWidth_;
    if (bevelInner_ != NoBevel)
        inset += bevelWidth_;
    return rect().adjusted(inset, inset, -inset, -inset);
}

void GradientPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPlainPanel(painter);
    if (!useGradient_)
        return;
    const QRect interior = interiorRect();
    if (interior.isEmpty())
        return; // a panel too small for its bevels has no interior to fill
    paintGradient(painter, interior);
    paintCentredCaption(painter);
}

void GradientPanel::paintPlainPanel(QPainter &painter) const
{
    QRect r = rect();
    paintBevel(painter, r, bevelOuter_);
    const QColor face = colorToQColor(color_);
    for (int i = 0; i < borderWidth_ && !r.isEmpty(); ++i) {
        painter.fillRect(r, face);
        r.adjust(1, 1, -1, -1);
    }
    paintBevel(painter, r, bevelInner_);
    if (r.isEmpty())
        return;
    painter.fillRect(r, face);

    if (caption_.isEmpty())
        return;
    // One line of the font's height, centred vertically inside the bevels (integer
    // halving as the plain panel does), placed horizontally by Alignment.
    const int textHeight = painter.fontMetrics().height();
    const int top = (r.top() + (r.bottom() + 1) - textHeight) / 2;
    const QRect textRect(r.left(), top, r.width(), textHeight);
    int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs;
    switch (alignment_) {
    case CaptionLeft: flags |= Qt::AlignLeft; break;
    case CaptionRight: flags |= Qt::AlignRight; break;
    case CaptionCentred: flags |= Qt::AlignHCenter; break;
    }
    painter.setPen(colorToQColor(fontColor_));
    painter.drawText(textRect, flags, caption_);
}

// A 3D frame `bevelWidth_` pixels wide, drawn ring by ring from the outside in; `rect`
// shrinks to what lies inside it. The top row (less its last pixel) and the left column
// (less its last pixel) take the light colour, the right column and the bottom row the
// dark one, so the two far corners are dark, as the class library's frames are.
void GradientPanel::paintBevel(QPainter &painter, QRect &rect, PanelBevel bevel) const
{
    if (bevel == NoBevel)
        return;
    QColor light = colorToQColor(clBtnHighlight);
    QColor dark = colorToQColor(clBtnShadow);
    if (bevel == LoweredBevel)
        std::swap(light, dark);
    if (bevel == SpaceBevel)
        light = dark = colorToQColor(color_);
    for (int i = 0; i < bevelWidth_ && !rect.isEmpty(); ++i) {
        const int w = rect.width(), h = rect.height();
        painter.fillRect(QRect(rect.left(), rect.top(), w - 1, 1), light);
        painter.fillRect(QRect(rect.left(), rect.top(), 1, h - 1), light);
        painter.fillRect(QRect(rect.right(), rect.top(), 1, h), dark);
        painter.fillRect(QRect(rect.left(), rect.bottom(), w, 1), dark);
        rect.adjust(1, 1, -1, -1);
    }
}

// Qt has no rectangle gradient fill with the system's exact arithmetic, so the one
// row (or column) of colours is computed here and laid over the interior as a tiled
// brush: one fill for the whole interior, every row (or column) one colour.
void GradientPanel::paintGradient(QPainter &painter, const QRect &interior) const
{
    const bool vertical = gradDirect_ == VerticalGradient;
    const int steps = vertical ? interior.height() : interior.width();
    QImage strip(vertical ? 1 : steps, vertical ? steps : 1, QImage::Format_RGB32);
    const Channels16 from = widen(colorBegin_);
    const Channels16 to = widen(colorEnd_);
    auto *pixels = reinterpret_cast<QRgb *>(strip.bits());
    for (int i = 0; i < steps; ++i)
        pixels[i] = interpolate(from, to, i, steps);

    painter.save();
    painter.setBrushOrigin(interior.topLeft());
    painter.fillRect(interior, QBrush(strip));
    painter.restore();
}

// Over the gradient the caption is centred on the whole control, not on the
// interior, and ignores Alignment; it is drawn without a background.
void GradientPanel::paintCentredCaption(QPainter &painter) const
{
    if (caption_.isEmpty())
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int x = centredStart(width(), metrics.horizontalAdvance(caption_));
    const int y = centredStart(height(), metrics.height());
    painter.setPen(colorToQColor(fontColor_));
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.drawText(QPoint(x, y + metrics.ascent()), caption_);
}

} // namespace zelto
