// The toolbar pictures and the strip's picture: every button gets a picture of its own,
// the greyed ones are grey, and the strip's picture is the one compiled into the program.
#include "app/window/ToolbarIcons.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace zelto;

namespace {

// The toolbar's picture buttons and whether each carries its own greyed picture.
struct ButtonCase {
    int number;
    bool ownDisabled;
};

// The numbers run from 1 to 17 without 13, and five entries (4, 5, 14, 16, 17) have a greyed
// picture of their own. NumbersWithoutAButtonGiveNoPicture relies on 13 and 18 being absent, so a
// new button with either number needs a change there too.
const std::vector<ButtonCase> kButtons = {
    {1, false}, {2, false},  {3, false},  {4, true},   {5, true},  {6, false},  {7, false}, {8, false},
    {9, false}, {10, false}, {11, false}, {12, false}, {14, true}, {15, false}, {16, true}, {17, true},
};

// Shown by name in test output instead of as raw bytes.
void PrintTo(const ButtonCase &button, std::ostream *out)
{
    *out << "Button" << button.number;
}

std::vector<ButtonCase> greyedButtons()
{
    std::vector<ButtonCase> greyed;
    for (const ButtonCase &button : kButtons)
        if (button.ownDisabled)
            greyed.push_back(button);
    return greyed;
}

// GoogleTest wants parameter names that are unique within a suite and made of letters, digits and
// underscores, so no number may occur twice in kButtons.
std::string caseName(const testing::TestParamInfo<ButtonCase> &info)
{
    return "Button" + std::to_string(info.param.number);
}

QImage picture(int number, QIcon::Mode mode = QIcon::Normal)
{
    // One fixed pixel format lets two pictures be compared with == and gives countAlpha a real
    // alpha channel to read.
    return toolbarIcon(number).pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts fully opaque pixels (alpha 255) or fully transparent ones (alpha 0). Pixels in between
// fall in neither count, so the two need not add up to 256.
int countAlpha(const QImage &image, bool opaque)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += opaque ? qAlpha(image.pixel(x, y)) == 255 : qAlpha(image.pixel(x, y)) == 0;
    return count;
}

class ToolbarButton : public testing::TestWithParam<ButtonCase> {};

TEST_P(ToolbarButton, HasA16By16PictureOnATransparentGround)
{
    const QIcon icon = toolbarIcon(GetParam().number);
    ASSERT_FALSE(icon.isNull());
    // The size is looked up in the icon itself, because pixmap() would also scale a larger picture
    // down to 16 by 16.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    const QImage image = picture(GetParam().number);
    ASSERT_EQ(image.size(), QSize(16, 16));
    // A picture of a dozen pixels or fewer would not show what the button does.
    EXPECT_GT(countAlpha(image, true), 12);
    EXPECT_GT(countAlpha(image, false), 0) << "the background should be transparent";
}

TEST_P(ToolbarButton, CarriesAGreyedPictureOnlyWhereItShould)
{
    const auto [number, ownDisabled] = GetParam();
    EXPECT_EQ(hasOwnDisabledPicture(number), ownDisabled);
    // Asking for the Disabled pixmap would prove nothing here: Qt derives one from the normal
    // picture when the icon has none.
    EXPECT_EQ(toolbarIcon(number).availableSizes(QIcon::Disabled).contains(QSize(16, 16)), ownDisabled);
}

class GreyedButton : public testing::TestWithParam<ButtonCase> {};

TEST_P(GreyedButton, GreyedPictureIsGreyAndNotTheNormalOne)
{
    const int number = GetParam().number;
    const QImage normal = picture(number);
    const QImage greyed = picture(number, QIcon::Disabled);
    // The loops below use fixed bounds of 16, so a wrong size has to end the test here.
    ASSERT_EQ(greyed.size(), QSize(16, 16));
    EXPECT_NE(greyed, normal);
    EXPECT_GT(countAlpha(greyed, true), 12);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb c = greyed.pixel(x, y);
            if (qAlpha(c) < 64) // nearly transparent pixels lose colour precision
                continue;
            // Only neighbouring channels are compared: (100, 103, 106) still passes, although red
            // and blue differ by 6.
            EXPECT_LE(std::abs(qRed(c) - qGreen(c)), 3) << "at " << x << "," << y;
            EXPECT_LE(std::abs(qGreen(c) - qBlue(c)), 3) << "at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllButtons, ToolbarButton, testing::ValuesIn(kButtons), caseName);
INSTANTIATE_TEST_SUITE_P(OwnDisabledLook, GreyedButton, testing::ValuesIn(greyedButtons()), caseName);

TEST(ToolbarIcons, EveryButtonsPictureDiffersFromEveryOther)
{
    // Starting j after i compares each pair once and no picture with itself: 16 buttons make 120
    // pairs.
    for (size_t i = 0; i < kButtons.size(); ++i)
        for (size_t j = i + 1; j < kButtons.size(); ++j)
            EXPECT_NE(picture(kButtons[i].number), picture(kButtons[j].number))
                << "Button" << kButtons[i].number << " and Button" << kButtons[j].number;
}

TEST(ToolbarIcons, NumbersWithoutAButtonGiveNoPicture)
{
    for (int number : {-1, 0, 13, 18, 100}) {
        EXPECT_TRUE(toolbarIcon(number).isNull()) << number;
        EXPECT_FALSE(hasOwnDisabledPicture(number)) << number;
    }
}

// Light blue: bright, with blue the strongest channel and clearly above red.
bool isLightBlue(const QColor &c)
{
    // For example (180, 210, 240) passes, while white fails because its blue does not exceed its
    // red.
    return std::min({c.red(), c.green(), c.blue()}) > 170 && c.blue() >= c.green() && c.blue() - c.red() >= 15;
}

// QRect's bottom() and right() are the last row and column inside the area, hence the <=. The area
// must lie within the image and must not be empty, or n stays 0 and the division fails.
QColor averageOf(const QImage &image, const QRect &area)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++n) {
            const QRgb c = image.pixel(x, y);
            r += qRed(c), g += qGreen(c), b += qBlue(c);
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

TEST(StripPicture, Is150By150AndLightBlueAtItsCorners)
{
    const QPixmap strip = stripPixmap();
    ASSERT_FALSE(strip.isNull());
    ASSERT_EQ(strip.size(), QSize(150, 150));
    const QImage image = strip.toImage().convertToFormat(QImage::Format_RGB32);
    for (const QRect &corner :
         {QRect(0, 0, 12, 12), QRect(138, 0, 12, 12), QRect(0, 138, 12, 12), QRect(138, 138, 12, 12)}) {
        const QColor c = averageOf(image, corner);
        EXPECT_TRUE(isLightBlue(c)) << "corner at " << corner.x() << "," << corner.y() << " is "
                                    << c.name().toStdString();
    }
}

TEST(StripPicture, ShowsSomethingOtherThanSkyInItsMiddle)
{
    // The bell fills the middle; a plain light blue square would be a lost picture.
    const QImage image = stripPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(150, 150));
    int other = 0, total = 0;
    // The middle 60 by 60 pixels make 3600, so at least 1801 must not be light blue.
    for (int y = 45; y < 105; ++y)
        for (int x = 45; x < 105; ++x, ++total)
            other += !isLightBlue(QColor(image.pixel(x, y)));
    EXPECT_GT(other, total / 2);
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin when constructed, so the variable must be set before
    // that. A value already given from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must exist before the tests run, since they create QPixmaps.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
