// The toolbar pictures are drawn here pixel by pixel, in the sixteen classic colours, so
// the program ships no icon files and every picture is our own. Straight edges use exact
// pixel fills (antialiasing would only blur them at 16x16); curves (arrows, rings, the
// globe, the question mark) are antialiased, where the blur reads as smoothness.
#include "app/window/ToolbarIcons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>

#include <algorithm>
#include <initializer_list>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace; it also forces the linker to keep
// the resource object when this file comes from a static library.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace zelto {

namespace {

constexpr int kSize = 16;

// The sixteen-colour palette; no picture uses any other colour except through antialiasing.
const QColor Black(0, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);
const QColor Olive(128, 128, 0);
const QColor Navy(0, 0, 128);
const QColor Teal(0, 128, 128);
const QColor Silver(192, 192, 192);
const QColor Grey(128, 128, 128);
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Aqua(0, 255, 255);
const QColor White(255, 255, 255);

void px(QPainter &p, int x, int y, const QColor &c)
{
    p.fillRect(x, y, 1, 1, c);
}

// A filled box with a one-pixel edge: the building block of most pictures.
void box(QPainter &p, int x, int y, int w, int h, const QColor &edge, const QColor &fill)
{
    p.fillRect(x, y, w, h, edge);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

// A sheet of paper from (left, top) to (right, bottom) inclusive, its top right corner
// folded over by `fold` pixels. Done per pixel because polygon filling without
// antialiasing does not put the diagonal exactly where the edge pixels are.
void sheet(QPainter &p, int left, int top, int right, int bottom, int fold)
{
    const int foldX = right - fold;
    const int foldY = top + fold;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const bool inCorner = x > foldX && y < foldY;
            const int beyond = (x - foldX) - (y - top); // > 0: cut away, 0: the fold's crease
            if (inCorner && beyond > 0)
                continue;
            const bool edge = x == left || x == right || y == top || y == bottom || (inCorner && beyond == 0) ||
                              (x == foldX && y <= foldY) || (y == foldY && x >= foldX);
            px(p, x, y, edge ? Black : (inCorner ? Silver : White));
        }
    }
}

// Draws a picture given as rows of characters, for shapes too small to draw as lines
// (letters). Spaces and dots stay transparent.
void pattern(QPainter &p, int x, int y, std::initializer_list<const char *> rows, const QColor &ink)
{
    int row = 0;
    for (const char *line : rows) {
        for (int col = 0; line[col] != '\0'; ++col)
            if (line[col] == '#')
                px(p, x + col, y + row, ink);
        ++row;
    }
}

void blankSheet(QPainter &p)
{
    sheet(p, 3, 1, 12, 14, 3);
}

void openFolder(QPainter &p)
{
    // Back of the folder, darker so the open front reads as standing in front of it.
    p.fillRect(2, 4, 4, 1, Black); // the tab
    box(p, 1, 5, 10, 10, Black, Olive);
    // Front flap, a parallelogram leaning right, edged per row.
    for (int y = 9; y <= 14; ++y) {
        const int shift = (y - 9) / 2;
        const int xl = 4 - shift;
        const int xr = 15 - shift;
        if (y == 9 || y == 14) {
            p.fillRect(xl, y, xr - xl + 1, 1, Black);
        } else {
            px(p, xl, y, Black);
            p.fillRect(xl + 1, y, xr - xl - 1, 1, Yellow);
            px(p, xr, y, Black);
        }
    }
    // The arrow leaving the folder: up out of it, then right, its head on the right.
    for (auto [x, y] : {std::pair{8, 4}, {8, 3}, {9, 2}, {10, 2}, {11, 2}})
        px(p, x, y, Black);
    p.fillRect(12, 0, 1, 5, Black);
    p.fillRect(13, 1, 1, 3, Black);
    px(p, 14, 2, Black);
}

void floppyDisk(QPainter &p)
{
    box(p, 1, 1, 14, 14, Black, Navy);
    // The cut corner that says "disk".
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    px(p, 14, 1, Black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    px(p, 13, 2, Black);
    // Metal shutter with its window.
    p.fillRect(4, 1, 8, 5, Silver);
    p.fillRect(4, 1, 8, 1, Black);
    p.fillRect(9, 2, 2, 3, Navy);
    // Paper label with writing lines.
    p.fillRect(3, 8, 10, 6, White);
    p.fillRect(4, 10, 8, 1, Silver);
    p.fillRect(4, 12, 8, 1, Silver);
}

// A camcorder: a body with a lens cone opening to the right; `reels` adds the two
// film reels on top, which only fit when the camera has the whole picture to itself.
void camera(QPainter &p, int x, int y, bool reels)
{
    if (reels) {
        for (int cx : {x + 1, x + 6}) {
            p.fillRect(cx + 1, y, 3, 1, Black);
            p.fillRect(cx, y + 1, 5, 3, Black);
            p.fillRect(cx + 1, y + 4, 3, 1, Black);
            p.fillRect(cx + 1, y + 1, 3, 3, Silver);
            px(p, cx + 2, y + 2, Black); // the hub
        }
        y += 5;
    }
    box(p, x, y, 10, 7, Black, Grey);
    p.fillRect(x + 1, y + 1, 8, 1, Silver); // light on the top edge
    px(p, x + 2, y + 2, Red);               // the recording lamp
    p.fillRect(x + 10, y + 2, 1, 3, Black);
    p.fillRect(x + 11, y + 1, 1, 5, Black);
    p.fillRect(x + 12, y, 1, 7, Black);
    p.fillRect(x + 11, y + 2, 1, 3, Teal); // glass catching the light
    p.fillRect(x + 12, y + 1, 1, 5, Teal);
}

void cameraOverEnvelope(QPainter &p)
{
    // The envelope: white body, the flap's V in black.
    box(p, 1, 7, 14, 8, Black, White);
    for (auto [x, y] : {std::pair{2, 8}, {3, 9}, {4, 9}, {5, 10}, {6, 11}, {7, 11}})
        px(p, x, y, Black), px(p, 15 - x, y, Black);
    // A small camera sitting on it: body and cone only.
    box(p, 1, 1, 8, 5, Black, Grey);
    px(p, 2, 2, Red);
    p.fillRect(9, 2, 1, 3, Black);
    p.fillRect(10, 1, 1, 5, Black);
    p.fillRect(10, 2, 1, 3, Teal);
}

void videoCamera(QPainter &p)
{
    camera(p, 1, 2, true);
}

void printer(QPainter &p)
{
    box(p, 4, 1, 8, 6, Black, White); // paper going in
    p.fillRect(5, 3, 6, 1, Silver);
    box(p, 1, 6, 14, 6, Black, Silver); // the body
    p.fillRect(2, 7, 12, 1, White);     // light on its top
    p.fillRect(3, 9, 10, 1, Black);     // the paper slot
    px(p, 12, 7, Lime);                 // power lamp
    box(p, 3, 11, 10, 4, Black, White); // the printed page coming out
    p.fillRect(4, 12, 8, 1, Grey);
}

// The curved arrow, drawn pointing left; the right-curving one is its mirror image.
void curvedArrow(QPainter &p, bool right)
{
    if (right) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shaft;
    shaft.moveTo(12.5, 14.0);
    shaft.cubicTo(13.5, 9.0, 12.5, 5.5, 7.0, 5.5);
    shaft.lineTo(5.5, 5.5);
    const QPolygonF head({QPointF(1.0, 5.5), QPointF(6.5, 0.8), QPointF(6.5, 10.2)});
    // A navy rim under the blue body keeps the arrow readable on light and dark toolbars.
    p.setPen(QPen(Navy, 4.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    p.setPen(QPen(Navy, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(Navy);
    p.drawPolygon(head);
    p.setPen(QPen(Blue, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shaft);
    p.setPen(Qt::NoPen);
    p.setBrush(Blue);
    p.drawPolygon(QPolygonF({QPointF(2.6, 5.5), QPointF(5.9, 2.6), QPointF(5.9, 8.4)}));
}

void undoArrow(QPainter &p)
{
    curvedArrow(p, false);
}
void redoArrow(QPainter &p)
{
    curvedArrow(p, true);
}

void twoSheets(QPainter &p)
{
    sheet(p, 1, 1, 9, 11, 3);
    sheet(p, 6, 4, 14, 15, 3);
}

void scissors(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Blades: each runs from one handle across the pivot to the opposite tip; a black
    // body with a silver edge reads as steel at this size.
    p.setPen(QPen(Black, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.2, 10.6), QPointF(11.2, 1.0));
    p.drawLine(QPointF(10.8, 10.6), QPointF(4.8, 1.0));
    p.setPen(QPen(Silver, 0.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(8.9, 4.9), QPointF(11.0, 1.4));
    p.drawLine(QPointF(7.1, 4.9), QPointF(5.0, 1.4));
    // Handles: two rings.
    p.setPen(QPen(Navy, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.3, 12.5), 2.3, 2.3);
    p.drawEllipse(QPointF(11.7, 12.5), 2.3, 2.3);
    // The pivot screw.
    p.setPen(Qt::NoPen);
    p.setBrush(Red);
    p.drawEllipse(QPointF(8.0, 6.3), 1.0, 1.0);
}

void clipboardWithSheet(QPainter &p)
{
    box(p, 1, 2, 11, 13, Black, Olive); // the board
    box(p, 4, 1, 5, 3, Black, Silver);  // the clip
    px(p, 6, 0, Black);
    sheet(p, 6, 5, 14, 15, 3);
}

void blackCross(QPainter &p)
{
    // Three-pixel runs on a 45-degree line give a stroke about two pixels thick.
    for (int i = 0; i < 10; ++i) {
        p.fillRect(2 + i, 3 + i, 3, 1, Black);
        p.fillRect(11 - i, 3 + i, 3, 1, Black);
    }
}

void spiralNotepad(QPainter &p)
{
    box(p, 2, 3, 12, 12, Black, White);
    p.fillRect(5, 7, 7, 1, Blue);
    p.fillRect(5, 9, 7, 1, Blue);
    p.fillRect(5, 11, 7, 1, Blue);
    p.fillRect(5, 13, 5, 1, Blue);
    p.fillRect(4, 6, 1, 8, Red); // the margin
    // The spiral: wire loops standing above the top edge, each through a punched hole.
    for (int x = 3; x <= 11; x += 3) {
        p.fillRect(x, 0, 2, 1, Black);
        p.fillRect(x, 1, 1, 4, Black);
        p.fillRect(x + 1, 1, 1, 2, Silver);
        px(p, x + 1, 4, Grey); // the hole
    }
}

void questionMark(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hook;
    hook.moveTo(4.6, 5.2);
    hook.cubicTo(4.6, 1.6, 11.4, 1.6, 11.4, 5.0);
    hook.cubicTo(11.4, 7.6, 8.0, 7.4, 8.0, 10.0);
    // Black underneath, yellow on top: yellow alone vanishes on a light toolbar.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Black, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Black);
    p.drawEllipse(QPointF(8.0, 13.5), 2.1, 2.1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Yellow, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Yellow);
    p.drawEllipse(QPointF(8.0, 13.5), 1.1, 1.1);
}

void lettersWithDoubleArrow(QPainter &p)
{
    const auto letterA = {"..#..", ".#.#.", ".#.#.", "#...#", "#####", "#...#", "#...#"};
    pattern(p, 1, 1, letterA, Black);
    pattern(p, 10, 1, letterA, Black);
    // The red double arrow underneath joins the two letters.
    p.fillRect(3, 12, 10, 1, Red);
    for (int i = 0; i < 3; ++i) {
        p.fillRect(1 + i, 12 - i, 1, 2 * i + 1, Red);
        p.fillRect(14 - i, 12 - i, 1, 2 * i + 1, Red);
    }
}

void globe(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(8.0, 8.0);
    QPainterPath ball;
    ball.addEllipse(centre, 6.8, 6.8);
    p.fillPath(ball, Blue);
    // Land, clipped to the ball so its edge stays round.
    p.save();
    p.setClipPath(ball);
    p.setPen(Qt::NoPen);
    p.setBrush(Green);
    p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(7, 2.5), QPointF(6.5, 5.5), QPointF(5, 7), QPointF(6, 9),
                             QPointF(5.5, 13), QPointF(4, 10), QPointF(1, 7)}));
    p.drawPolygon(QPolygonF({QPointF(9, 2), QPointF(14, 4), QPointF(15, 8), QPointF(12, 9), QPointF(12.5, 13),
                             QPointF(10, 14), QPointF(9.5, 10), QPointF(8.5, 7), QPointF(10, 5)}));
    p.restore();
    // A glint and the rim.
    p.setPen(QPen(Aqua, 1.0));
    p.drawArc(QRectF(3.2, 3.2, 9.6, 9.6), 100 * 16, 50 * 16);
    p.setPen(QPen(Navy, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 6.8, 6.8);
}

using Drawing = void (*)(QPainter &);

struct Button {
    int number;
    Drawing draw;
    bool ownDisabled;
};

// The toolbar's buttons, by the number in their names. 13 is not a picture button.
constexpr Button kButtons[] = {
    {1, blankSheet, false},
    {2, openFolder, false},
    {3, floppyDisk, false},
    {4, cameraOverEnvelope, true},
    {5, videoCamera, true},
    {6, printer, false},
    {7, undoArrow, false},
    {8, redoArrow, false},
    {9, twoSheets, false},
    {10, scissors, false},
    {11, clipboardWithSheet, false},
    {12, blackCross, false},
    {14, spiralNotepad, true},
    {15, questionMark, false},
    {16, lettersWithDoubleArrow, true},
    {17, globe, true},
};

const Button *findButton(int number)
{
    const auto it = std::find_if(std::begin(kButtons), std::end(kButtons),
                                 [number](const Button &b) { return b.number == number; });
    return it == std::end(kButtons) ? nullptr : it;
}

QImage draw(Drawing draw)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// The greyed look of a disabled button, made from the normal picture so the two always
// match in shape: the picture in light greys (keeping its light and dark parts apart so
// it stays recognisable) over a white copy shifted one pixel down-right, the engraved
// look of disabled buttons on a classic toolbar. Only greys, so it never looks active.
QImage greyed(const QImage &normal)
{
    const QImage source = normal.convertToFormat(QImage::Format_ARGB32);
    QImage grey(source.size(), QImage::Format_ARGB32);
    QImage shadow(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            const int alpha = qAlpha(c);
            // Luminance alone would give blue and green (the globe) nearly the same grey;
            // mixing in the strongest channel keeps such neighbours apart.
            const int value = (qGray(c) + std::max({qRed(c), qGreen(c), qBlue(c)})) / 2;
            const int level = 96 + value * 3 / 5; // 96 (black) .. 249 (white)
            grey.setPixel(x, y, qRgba(level, level, level, alpha));
            shadow.setPixel(x, y, qRgba(255, 255, 255, alpha));
        }
    }
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(1, 1, shadow);
    painter.drawImage(0, 0, grey);
    painter.end();
    return result;
}

} // namespace

QIcon toolbarIcon(int buttonNumber)
{
    const Button *button = findButton(buttonNumber);
    if (!button)
        return {};
    const QImage normal = draw(button->draw);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    if (button->ownDisabled)
        icon.addPixmap(QPixmap::fromImage(greyed(normal)), QIcon::Disabled);
    return icon;
}

bool hasOwnDisabledPicture(int buttonNumber)
{
    const Button *button = findButton(buttonNumber);
    return button && button->ownDisabled;
}

QPixmap stripPixmap()
{
    static const bool registered = (registerResources(), true);
    (void)registered;
    return QPixmap(QStringLiteral(":/resources/strip.jpg"));
}

QIcon programIcon()
{
    static const bool registered = (registerResources(), true);
    (void)registered;
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/resources/zeltophp-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace zelto
