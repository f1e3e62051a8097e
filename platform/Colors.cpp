/*
 * Turns colour numbers into QColor values for display. A number whose top byte is 0xFF goes
 * through a table from system index to palette group and role and is then looked up in a palette,
 * either the application's or one the caller passes; other numbers are unpacked byte by byte. The
 * light palette and the list of named colours are built once, on first use, and handed out by
 * reference, so callers share one unchanging copy of each.
 */
#include "platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace zelto {

namespace {
// A palette colour needs both parts: the same role can differ between the active, inactive and
// disabled groups, which is how active and inactive captions are told apart.
struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Which palette entry stands for each system colour index of the window system.
bool systemRole(int index, SystemRole &out)
{
    using P = QPalette;
    // Several indexes share one entry, so the mapping can't be reversed: 2, 13, 27 and 29 all give
    // the active Highlight. An index without a case, such as 25, returns false and leaves out
    // untouched.
    switch (index) {
    case 0: out = {P::Active, P::Mid}; return true;             // scroll bar
    case 1: out = {P::Active, P::Dark}; return true;            // desktop background
    case 2: out = {P::Active, P::Highlight}; return true;       // active caption
    case 3: out = {P::Inactive, P::Mid}; return true;           // inactive caption
    case 4: out = {P::Active, P::Window}; return true;          // menu
    case 5: out = {P::Active, P::Base}; return true;            // window
    case 6: out = {P::Active, P::Shadow}; return true;          // window frame
    case 7: out = {P::Active, P::WindowText}; return true;      // menu text
    case 8: out = {P::Active, P::Text}; return true;            // window text
    case 9: out = {P::Active, P::HighlightedText}; return true; // caption text
    case 10: out = {P::Active, P::Window}; return true;         // active border
    case 11: out = {P::Inactive, P::Window}; return true;       // inactive border
    case 12: out = {P::Active, P::Dark}; return true;           // application work space
    case 13: out = {P::Active, P::Highlight}; return true;
    case 14: out = {P::Active, P::HighlightedText}; return true;
    case 15: out = {P::Active, P::Button}; return true; // button face
    case 16: out = {P::Active, P::Dark}; return true;   // button shadow
    // Grey text is the one entry taken from the Disabled group, so a palette passed in has to set
    // its Disabled text colour for this index to look grey.
    case 17: out = {P::Disabled, P::Text}; return true; // grey text
    case 18: out = {P::Active, P::ButtonText}; return true;
    case 19: out = {P::Inactive, P::WindowText}; return true; // inactive caption text
    case 20: out = {P::Active, P::Light}; return true;        // button highlight
    case 21: out = {P::Active, P::Shadow}; return true;       // 3D dark shadow
    case 22: out = {P::Active, P::Midlight}; return true;     // 3D light
    case 23: out = {P::Active, P::ToolTipText}; return true;  // info text
    case 24: out = {P::Active, P::ToolTipBase}; return true;  // info background
    case 26: out = {P::Active, P::Link}; return true;         // hot light
    case 27: out = {P::Active, P::Highlight}; return true;    // gradient active caption
    case 28: out = {P::Inactive, P::Midlight}; return true;   // gradient inactive caption
    case 29: out = {P::Active, P::Highlight}; return true;    // menu highlight
    case 30: out = {P::Active, P::Window}; return true;       // menu bar
    default: return false;
    }
}
} // namespace

QColor rawColorToQColor(ColourNumber color)
{
    // Red is the lowest byte, the reverse of the usual RRGGBB notation. clSkyBlue, 15780518, is
    // 0xF0CAA6 and unpacks to red 166, green 202, blue 240. The top byte is dropped.
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

QColor colorToQColor(ColourNumber color)
{
    // The application palette is read on each call and not cached, so a changed desktop palette
    // takes effect the next time a colour is resolved.
    return colorToQColor(color, QGuiApplication::palette());
}

QColor colorToQColor(ColourNumber color, const QPalette &palette)
{
    // This test has to come first: unpacked as RGB, clWindow (0xFF000005) would come out as a
    // nearly black red of 5 instead of the palette's Base colour.
    if (!isSystemColor(color))
        return rawColorToQColor(color);
    SystemRole role{};
    // Only the lowest byte is the index. clInfoBk is 0xFF000018, so the index is 24 and the result
    // is the active ToolTipBase, which is (255, 255, 225) in the light desktop palette.
    if (!systemRole(static_cast<int>(color & 0xFF), role))
        return QColor(Qt::black);
    return palette.color(role.group, role.role);
}

const QPalette &lightDesktopPalette()
{
    // The lambda runs once, when the function is first called; later calls return the same
    // finished palette.
    static const QPalette palette = [] {
        const QColor button(240, 240, 240);
        const QColor dark(160, 160, 160);
        // windowText, button, light, dark, mid, text, brightText, base, window
        QPalette p(Qt::black, button, Qt::white, dark, dark, Qt::black, Qt::white, Qt::white, button);
        // The constructor above gives all three groups the same basic colours; the roles it has no
        // argument for, and the button text, are set here. Both groups get equal values, so
        // inactive captions and selections resolve without depending on window focus.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
            p.setColor(group, QPalette::HighlightedText, Qt::white);
            p.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
            p.setColor(group, QPalette::ToolTipText, Qt::black);
            p.setColor(group, QPalette::Link, QColor(0, 102, 204));
            p.setColor(group, QPalette::Shadow, QColor(105, 105, 105));
            p.setColor(group, QPalette::Midlight, QColor(227, 227, 227));
            p.setColor(group, QPalette::ButtonText, Qt::black);
        }
        // The constructor made disabled text black like the rest; without this line clGrayText
        // would be indistinguishable from clWindowText.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(109, 109, 109));
        return p;
    }();
    return palette;
}

const std::vector<NamedColor> &namedColors()
{
    // Row order is the order callers see, so a row inserted in the middle shifts the position of
    // those after it. The identifiers are string literals, so their pointers stay valid for the
    // whole run.
    static const std::vector<NamedColor> colors = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clNavy", clNavy},
        {"clPurple", clPurple},
        {"clTeal", clTeal},
        {"clGray", clGray},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clBlue", clBlue},
        {"clFuchsia", clFuchsia},
        {"clAqua", clAqua},
        {"clWhite", clWhite},
        {"clMoneyGreen", clMoneyGreen},
        {"clSkyBlue", clSkyBlue},
        {"clCream", clCream},
        {"clMedGray", clMedGray},
        {"clActiveBorder", clActiveBorder},
        {"clActiveCaption", clActiveCaption},
        {"clAppWorkSpace", clAppWorkSpace},
        {"clBackground", clBackground},
        {"clBtnFace", clBtnFace},
        {"clBtnHighlight", clBtnHighlight},
        {"clBtnShadow", clBtnShadow},
        {"clBtnText", clBtnText},
        {"clCaptionText", clCaptionText},
        {"clGradientActiveCaption", clGradientActiveCaption},
        {"clGradientInactiveCaption", clGradientInactiveCaption},
        {"clGrayText", clGrayText},
        {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText},
        {"clHotLight", clHotLight},
        {"clInactiveBorder", clInactiveBorder},
        {"clInactiveCaption", clInactiveCaption},
        {"clInactiveCaptionText", clInactiveCaptionText},
        {"clInfoBk", clInfoBk},
        {"clInfoText", clInfoText},
        {"clMenu", clMenu},
        {"clMenuBar", clMenuBar},
        {"clMenuHighlight", clMenuHighlight},
        {"clMenuText", clMenuText},
        {"clScrollBar", clScrollBar},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
        {"clWindow", clWindow},
        {"clWindowFrame", clWindowFrame},
        {"clWindowText", clWindowText},
    };
    return colors;
}

} // namespace zelto
