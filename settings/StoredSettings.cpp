#include "settings/StoredSettings.h"

#include "platform/Application.h"
#include "settings/OuterBounds.h"

#include <QWidget>

const char *const AttributesSection = "ATTRIBUTES";

namespace {
const QString formSection = QStringLiteral("FORM");
const QString editorSection = QStringLiteral("EDITOR");
} // namespace

const std::array<TStoredColor, 8> &StoredColors()
{
    using A = THighlightAttributes;
    static const std::array<TStoredColor, 8> colors = {{
        {"Comments", &A::Comment},
        {"Identifiers", &A::Identifier},
        {"InvalidSymbols", &A::InvalidSymbol},
        {"Keywords", &A::Key},
        {"Numbers", &A::Number},
        {"Symbols", &A::Symbol},
        {"Variables", &A::Variable},
        {"Strings", &A::String},
    }};
    return colors;
}

namespace {

// Hands the stored value to apply; a key the file lacks keeps the design value instead
// of turning into 0 (which would give a first start an invisible window and black text).
template <class Apply>
void readInto(const TOrlixIniFile &ini, const QString &section, const QString &key, Apply &&apply)
{
    if (ini.ValueExists(section, key))
        apply(ini.ReadInt(section, key));
}

void readColors(const TOrlixIniFile &ini, const THighlightAttributes &attributes)
{
    const QString section = QString::fromLatin1(AttributesSection);
    for (const TStoredColor &color : StoredColors()) {
        TSynHighlighterAttributes *attribute = attributes.*color.attribute;
        readInto(ini, section, QString::fromLatin1(color.key), [attribute](int value) {
            if (attribute)
                attribute->SetForeground(value);
        });
    }
}

// Each of the four values moves or sizes the window as soon as it is read.
void readBounds(const TOrlixIniFile &ini, QWidget &window)
{
    using Set = void (*)(QRect &, int);
    static const std::pair<const char *, Set> edges[] = {
        {"Top", [](QRect &r, int v) { r.moveTop(v); }},
        {"Left", [](QRect &r, int v) { r.moveLeft(v); }},
        {"Height", [](QRect &r, int v) { r.setHeight(v); }},
        {"Width", [](QRect &r, int v) { r.setWidth(v); }},
    };
    for (const auto &[key, set] : edges) {
        readInto(ini, formSection, QString::fromLatin1(key), [&window, set = set](int value) {
            QRect outer = zelto::OuterBounds(window);
            set(outer, value);
            zelto::SetOuterBounds(window, outer);
        });
    }
}

} // namespace

void ReadStartupSettings(const TOrlixIniFile &ini, const THighlightAttributes &attributes, QWidget &mainWindow,
                         const std::function<void(int)> &setEditorHeight)
{
    readColors(ini, attributes);
    readBounds(ini, mainWindow);
    readInto(ini, editorSection, QStringLiteral("Height"), [&setEditorHeight](int value) {
        if (setEditorHeight)
            setEditorHeight(value);
    });
}

void WriteCloseSettings(TOrlixIniFile &ini, const QWidget &mainWindow, int editorHeight)
{
    const QRect outer = zelto::OuterBounds(mainWindow);
    ini.WriteInt(formSection, QStringLiteral("Top"), outer.top());
    ini.WriteInt(formSection, QStringLiteral("Left"), outer.left());
    ini.WriteInt(formSection, QStringLiteral("Height"), outer.height());
    ini.WriteInt(formSection, QStringLiteral("Width"), outer.width());
    ini.WriteInt(editorSection, QStringLiteral("Height"), editorHeight);
}

bool TryWriteCloseSettings(TOrlixIniFile &ini, const QWidget &mainWindow, int editorHeight)
{
    bool written = false;
    zelto::Guarded([&] {
        WriteCloseSettings(ini, mainWindow, editorHeight);
        written = true;
    });
    return written;
}

void WriteColorSettings(TOrlixIniFile &ini, const THighlightAttributes &attributes)
{
    const QString section = QString::fromLatin1(AttributesSection);
    for (const TStoredColor &color : StoredColors()) {
        const TSynHighlighterAttributes *attribute = attributes.*color.attribute;
        if (attribute)
            ini.WriteInt(section, QString::fromLatin1(color.key), attribute->Foreground());
    }
}
