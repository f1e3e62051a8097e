#pragma once
// Colour numbers: 32-bit values, red in the lowest byte, then green, then blue
// (red + 256*green + 65536*blue). A system colour is 0xFF000000 plus the window
// system's colour index and reads as a negative number (clWindowText is -16777208).
// Colour numbers are stored and compared raw; only display resolves them.

#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <vector>

namespace zelto {

using ColourNumber = std::int32_t;

constexpr ColourNumber systemColor(int index)
{
    return static_cast<ColourNumber>(0xFF000000u | static_cast<std::uint32_t>(index));
}
constexpr ColourNumber rgbColour(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

constexpr ColourNumber clBlack = 0x000000;
constexpr ColourNumber clMaroon = 0x000080;
constexpr ColourNumber clGreen = 0x008000;
constexpr ColourNumber clOlive = 0x008080;
constexpr ColourNumber clNavy = 0x800000;
constexpr ColourNumber clPurple = 0x800080;
constexpr ColourNumber clTeal = 0x808000;
constexpr ColourNumber clGray = 0x808080;
constexpr ColourNumber clSilver = 0xC0C0C0;
constexpr ColourNumber clRed = 0x0000FF;
constexpr ColourNumber clLime = 0x00FF00;
constexpr ColourNumber clYellow = 0x00FFFF;
constexpr ColourNumber clBlue = 0xFF0000;
constexpr ColourNumber clFuchsia = 0xFF00FF;
constexpr ColourNumber clAqua = 0xFFFF00;
constexpr ColourNumber clWhite = 0xFFFFFF;
constexpr ColourNumber clMoneyGreen = 12639424;
constexpr ColourNumber clSkyBlue = 15780518;
constexpr ColourNumber clCream = 15793151;
constexpr ColourNumber clMedGray = 10789024;

constexpr ColourNumber clScrollBar = systemColor(0);
constexpr ColourNumber clBackground = systemColor(1);
constexpr ColourNumber clActiveCaption = systemColor(2);
constexpr ColourNumber clInactiveCaption = systemColor(3);
constexpr ColourNumber clMenu = systemColor(4);
constexpr ColourNumber clWindow = systemColor(5);
constexpr ColourNumber clWindowFrame = systemColor(6);
constexpr ColourNumber clMenuText = systemColor(7);
constexpr ColourNumber clWindowText = systemColor(8);
constexpr ColourNumber clCaptionText = systemColor(9);
constexpr ColourNumber clActiveBorder = systemColor(10);
constexpr ColourNumber clInactiveBorder = systemColor(11);
constexpr ColourNumber clAppWorkSpace = systemColor(12);
constexpr ColourNumber clHighlight = systemColor(13);
constexpr ColourNumber clHighlightText = systemColor(14);
constexpr ColourNumber clBtnFace = systemColor(15);
constexpr ColourNumber clBtnShadow = systemColor(16);
constexpr ColourNumber clGrayText = systemColor(17);
constexpr ColourNumber clBtnText = systemColor(18);
constexpr ColourNumber clInactiveCaptionText = systemColor(19);
constexpr ColourNumber clBtnHighlight = systemColor(20);
constexpr ColourNumber cl3DDkShadow = systemColor(21);
constexpr ColourNumber cl3DLight = systemColor(22);
constexpr ColourNumber clInfoText = systemColor(23);
constexpr ColourNumber clInfoBk = systemColor(24);
constexpr ColourNumber clHotLight = systemColor(26);
constexpr ColourNumber clGradientActiveCaption = systemColor(27);
constexpr ColourNumber clGradientInactiveCaption = systemColor(28);
constexpr ColourNumber clMenuHighlight = systemColor(29);
constexpr ColourNumber clMenuBar = systemColor(30);

// True for 0xFF000000 + index.
constexpr bool isSystemColor(ColourNumber color)
{
    return (static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u;
}

// The colour as it is shown now: an RGB colour as itself, a system colour as the
// desktop's current colour for it (the application palette), an unknown system index
// as black.
QColor colorToQColor(ColourNumber color);

// The same, a system colour resolved against palette instead of the application's.
QColor colorToQColor(ColourNumber color, const QPalette &palette);

// The light desktop the highlight colours are chosen for: black text on a white window,
// light grey buttons, dark blue selection with white text. The editor resolves system
// colours against it whatever the desktop's palette is, so that its colours stay
// readable on a dark desktop.
const QPalette &lightDesktopPalette();

// The colour number's red, green and blue bytes read raw, without resolving a system
// colour (a system colour gives red = its index, green = blue = 0).
QColor rawColorToQColor(ColourNumber color);

struct NamedColor {
    const char *identifier; // "clBlack"
    ColourNumber value;
};

// The 50 named colours the colour boxes offer, in their order: 16 standard,
// 4 extended, 30 system colours.
const std::vector<NamedColor> &namedColors();

} // namespace zelto
