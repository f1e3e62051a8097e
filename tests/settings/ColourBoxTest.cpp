// The colour box: its 50 entries, raw selection, swatches of system colours.
#include "settings/ColourBox.h"

#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace zelto;

namespace {

QColor swatchCentre(const ColourBox &box, int index)
{
    const QImage image = box.itemIcon(index).pixmap(box.iconSize()).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

int indexOf(const ColourBox &box, const char *identifier)
{
    return box.findText(QString::fromLatin1(identifier));
}

TEST(ColorBox, ListsTheNamedColoursInOrderWithNothingElse)
{
    ColourBox box;
    const auto &named = namedColors();
    ASSERT_EQ(box.count(), static_cast<int>(named.size()));
    for (int i = 0; i < box.count(); ++i) {
        EXPECT_EQ(box.colourNameAt(i), QString::fromLatin1(named[i].identifier));
        EXPECT_EQ(box.colourAt(i), named[i].value) << named[i].identifier;
    }
    EXPECT_EQ(box.colourNameAt(0), "clBlack");
    EXPECT_EQ(box.colourNameAt(49), "clWindowText");
    EXPECT_FALSE(box.isEditable());
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST(ColorBox, SelectsByTheRawNumber)
{
    ColourBox box;
    box.setSelectedColour(clWindowText);
    EXPECT_EQ(box.currentText(), "clWindowText");
    EXPECT_EQ(box.selectedColour(), clWindowText);
    box.setSelectedColour(clBlack); // not the system colour, though it may look the same
    EXPECT_EQ(box.currentText(), "clBlack");
    box.setSelectedColour(rgbColour(1, 2, 3));
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.currentText(), "");
}

TEST(ColorBox, SwatchesShowTheColours)
{
    ColourBox box;
    EXPECT_EQ(swatchCentre(box, indexOf(box, "clRed")), QColor(255, 0, 0));
    EXPECT_EQ(swatchCentre(box, indexOf(box, "clSkyBlue")), rawColorToQColor(clSkyBlue));
    EXPECT_EQ(swatchCentre(box, indexOf(box, "clWindowText")), colorToQColor(clWindowText));
}

TEST(ColorBox, SystemSwatchesFollowTheDesktopColours)
{
    ColourBox box; // hidden, as the dialog's boxes are between showings
    const QPalette before = QApplication::palette();
    QPalette changed = before;
    changed.setColor(QPalette::Active, QPalette::Text, QColor(10, 200, 30));
    QApplication::setPalette(changed);
    QApplication::processEvents();
    const QColor after = swatchCentre(box, indexOf(box, "clWindowText"));
    QApplication::setPalette(before);
    QApplication::processEvents(); // the change reaches widgets through the event loop

    EXPECT_EQ(after, QColor(10, 200, 30));
    EXPECT_EQ(swatchCentre(box, indexOf(box, "clWindowText")), colorToQColor(clWindowText));
}

} // namespace
