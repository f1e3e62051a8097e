#include "settings/StoredSettings.h"

#include "platform/Application.h"
#include "settings/DesktopFit.h"
#include "settings/OuterBounds.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace zelto {

const char *const AttributesSection = "ATTRIBUTES";

namespace {
const QString formSection = QStringLiteral("FORM");
const QString editorSection = QStringLiteral("EDITOR");
} // namespace

const std::array<StoredColour, 8> &storedColors()
{
    using A = HighlightAttributeSet;
    static const std::array<StoredColour, 8> colors = {{
        {"Comments", &A::comment},
        {"Identifiers", &A::identifier},
        {"InvalidSymbols", &A::invalidSymbol},
        {"Keywords", &A::key},
        {"Numbers", &A::number},
        {"Symbols", &A::symbol},
        {"Variables", &A::variable},
        {"Strings", &A::string},
    }};
    return colors;
}

namespace {

// Hands the stored value to apply; a key the file lacks keeps the design value instead
// of turning into 0 (which would give a first start an invisible window and black text).
template <class Apply>
void readInto(const IniFile &settingsFile, const QString &section, const QString &key, Apply &&apply)
{
    if (settingsFile.valueExists(section, key))
        apply(settingsFile.readInt(section, key));
}

void readColors(const IniFile &settingsFile, const HighlightAttributeSet &attributes)
{
    const QString section = QString::fromLatin1(AttributesSection);
    for (const StoredColour &color : storedColors()) {
        HighlightAttribute *attribute = attributes.*color.attribute;
        readInto(settingsFile, section, QString::fromLatin1(color.key), [attribute](int value) {
            if (attribute)
                attribute->setForeground(value);
        });
    }
}

// Each of the four values moves or sizes the window as soon as it is read, a size
// brought within the desktop first. Once all are read, a window that lies on no screen,
// or was larger than the desktop, is moved onto the nearest one. The file may hold anything (a script can write it):
// a window of 30000 x 30000 pixels alone takes gigabytes.
void readBounds(const IniFile &settingsFile, QWidget &window)
{
    using Set = void (*)(QRect &, int);
    static const std::pair<const char *, Set> edges[] = {
        {"Top", [](QRect &r, int v) { r.moveTop(v); }},
        {"Left", [](QRect &r, int v) { r.moveLeft(v); }},
        {"Height", [](QRect &r, int v) { r.setHeight(v); }},
        {"Width", [](QRect &r, int v) { r.setWidth(v); }},
    };
    bool held = false, tooLarge = false;
    for (const auto &[key, set] : edges) {
        readInto(settingsFile, formSection, QString::fromLatin1(key),
                 [&window, &held, &tooLarge, set = set](int value) {
                     held = true;
                     QRect outer = outerBounds(window);
                     // Far past any desktop, yet far from where QRect's sums of edges overflow.
                     set(outer, std::clamp(value, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
                     const QRect sized = sizedToDesktop(outer);
                     tooLarge = tooLarge || sized.size() != outer.size();
                     setOuterBounds(window, sized);
                 });
    }
    const QRect outer = outerBounds(window);
    // A window cut down to the desktop's size is moved wholly onto a screen too.
    const QRect placed = placedOnDesktop(outer, tooLarge);
    if (held && placed != outer)
        setOuterBounds(window, placed);
}

} // namespace

void readStartupSettings(const IniFile &settingsFile, const HighlightAttributeSet &attributes, QWidget &mainWindow,
                         const std::function<void(int)> &setEditorHeight)
{
    readColors(settingsFile, attributes);
    readBounds(settingsFile, mainWindow);
    // The editor can be no taller than the window that holds it, beside the least
    // height the rest of the window needs: a taller one would make the window grow
    // past the bounds just fitted to the desktop.
    const int windowHeight = outerBounds(mainWindow).height();
    readInto(settingsFile, editorSection, QStringLiteral("Height"), [&](int value) {
        if (!setEditorHeight)
            return;
        // A window not shown yet keeps the least sizes its layouts and their items
        // gave when last asked: they are made to forget them after each change, so
        // that the measure and the window's size at its show are those of the height
        // applied.
        const auto apply = [&](int height) {
            setEditorHeight(height);
            for (QWidget *widget : mainWindow.findChildren<QWidget *>())
                widget->updateGeometry();
            for (QLayout *layout : mainWindow.findChildren<QLayout *>())
                layout->invalidate();
        };
        // Before any window was shown, the window manager's frame is not known yet
        // (the client area then has all of the outer height): room is kept for it.
        constexpr int unknownFrameRoom = 64;
        const int frameRoom = mainWindow.geometry().height() < windowHeight ? 0 : unknownFrameRoom;
        const int height = std::clamp(value, 0, std::max(0, windowHeight));
        apply(height);
        const int excess = mainWindow.minimumSizeHint().height() - (mainWindow.geometry().height() - frameRoom);
        if (excess > 0 && height > 0)
            apply(std::max(0, height - excess));
    });
}

void writeCloseSettings(IniFile &settingsFile, const QWidget &mainWindow, int editorHeight)
{
    const QRect outer = outerBounds(mainWindow);
    settingsFile.writeInt(formSection, QStringLiteral("Top"), outer.top());
    settingsFile.writeInt(formSection, QStringLiteral("Left"), outer.left());
    settingsFile.writeInt(formSection, QStringLiteral("Height"), outer.height());
    settingsFile.writeInt(formSection, QStringLiteral("Width"), outer.width());
    settingsFile.writeInt(editorSection, QStringLiteral("Height"), editorHeight);
}

bool tryWriteCloseSettings(IniFile &settingsFile, const QWidget &mainWindow, int editorHeight)
{
    bool written = false;
    guarded([&] {
        writeCloseSettings(settingsFile, mainWindow, editorHeight);
        written = true;
    });
    return written;
}

void writeColorSettings(IniFile &settingsFile, const HighlightAttributeSet &attributes)
{
    const QString section = QString::fromLatin1(AttributesSection);
    for (const StoredColour &color : storedColors()) {
        const HighlightAttribute *attribute = attributes.*color.attribute;
        if (attribute)
            settingsFile.writeInt(section, QString::fromLatin1(color.key), attribute->foreground());
    }
}

} // namespace zelto
