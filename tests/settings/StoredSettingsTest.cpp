// The start-up reads and the close writes of the thirteen stored values.
#include "settings/StoredSettings.h"

#include "settings/OuterBounds.h"

#include "SettingsTestSupport.h"
#include "TestAttributes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace zelto;
using settings_test::DesignAttributes;
using settings_test::designColors;
using settings_test::ScratchFolder;

namespace {

const QRect designBounds(186, 149, 696, 480);
constexpr int designEditorHeight = 150;

// A main window as far as the settings see it: its close writes the geometry and
// refuses to close when that fails.
class MainWindow : public QWidget {
public:
    MainWindow(IniFile &settingsFile) : ini_(settingsFile) { setOuterBounds(*this, designBounds); }
    int editorHeight = designEditorHeight;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (!tryWriteCloseSettings(ini_, *this, editorHeight))
            event->ignore();
    }

private:
    IniFile &ini_;
};

class StoredSettingsTest : public ::testing::Test {
protected:
    void readStartup(MainWindow &window)
    {
        readStartupSettings(settingsFile, HighlightAttributeSet::of(attributes), window,
                            [&window](int height) { window.editorHeight = height; });
    }

    ScratchFolder folder;
    QString name = QStringLiteral("ZeltoPHP.INI");
    IniFile settingsFile{nullptr, folder.path(name)};
    DesignAttributes attributes;
    MainWindow window{settingsFile};
};

TEST_F(StoredSettingsTest, NoFileKeepsTheDesignValues)
{
    readStartup(window);
    EXPECT_EQ(attributes.colors(), designColors);
    EXPECT_EQ(outerBounds(window), designBounds);
    EXPECT_EQ(window.editorHeight, designEditorHeight);
    EXPECT_FALSE(folder.exists(name));
}

TEST_F(StoredSettingsTest, GeometryWithoutColoursKeepsTheDesignColours)
{
    folder.write(name, "[FORM]\nTop=200\nLeft=300\nHeight=400\nWidth=600\n[EDITOR]\nHeight=120\n");
    readStartup(window);
    EXPECT_EQ(attributes.colors(), designColors);
    EXPECT_EQ(outerBounds(window), QRect(300, 200, 600, 400));
    window.show();
    EXPECT_EQ(window.frameGeometry(), QRect(300, 200, 600, 400));
    EXPECT_EQ(window.editorHeight, 120);
}

TEST_F(StoredSettingsTest, EveryHeldValueIsAppliedInOrder)
{
    folder.write(name, "[ATTRIBUTES]\n"
                       "Strings=255\nSymbols=-16777211\nVariables=$FF00\nNumbers=1\n"
                       "Keywords=abc\nInvalidSymbols=3\nIdentifiers=4\nComments=0\n"
                       "[EDITOR]\nHeight=0\n"
                       "[FORM]\nWidth=500\nHeight=300\nLeft=10\nTop=20\n");
    std::vector<QString> applied;
    for (HighlightAttribute *a :
         {&attributes.comment, &attributes.identifier, &attributes.invalidSymbol, &attributes.key, &attributes.number,
          &attributes.string, &attributes.symbol, &attributes.variable})
        QObject::connect(a, &HighlightAttribute::changed, [&applied, a] { applied.push_back(a->name()); });

    readStartupSettings(settingsFile, HighlightAttributeSet::of(attributes), window, [&](int height) {
        applied.push_back("editor");
        window.editorHeight = height;
    });

    // A held value is applied as it reads: "abc" and 0 included.
    EXPECT_EQ(attributes.colors(), (std::vector<ColourNumber>{0, 4, 3, 0, 1, 255, clWindow, 0xFF00}));
    EXPECT_EQ(applied, (std::vector<QString>{"Comment", "Identifier", "InvalidSymbol", "Key", "Number", "Symbol",
                                             "Variable", "String", "editor"}));
    EXPECT_EQ(outerBounds(window), QRect(10, 20, 500, 300));
    EXPECT_EQ(window.editorHeight, 0);
}

TEST_F(StoredSettingsTest, SomeBoundsHeldOthersKeepTheirDesignValues)
{
    folder.write(name, "[FORM]\nLeft=5\nWidth=300\n");
    readStartup(window);
    EXPECT_EQ(outerBounds(window), QRect(5, designBounds.top(), 300, designBounds.height()));
    EXPECT_EQ(window.editorHeight, designEditorHeight);
}

TEST_F(StoredSettingsTest, CloseWritesTheGeometryInOrder)
{
    window.show();
    setOuterBounds(window, QRect(40, 30, 620, 410));
    window.editorHeight = 99;
    ASSERT_TRUE(window.close());
    EXPECT_EQ(folder.read(name), "[FORM]\nTop=30\nLeft=40\nHeight=410\nWidth=620\n[EDITOR]\nHeight=99\n");

    DesignAttributes otherAttributes;
    MainWindow next(settingsFile);
    readStartupSettings(settingsFile, HighlightAttributeSet::of(otherAttributes), next,
                        [&next](int height) { next.editorHeight = height; });
    EXPECT_EQ(outerBounds(next), QRect(40, 30, 620, 410));
    EXPECT_EQ(next.editorHeight, 99);
}

TEST_F(StoredSettingsTest, CloseKeepsColoursAndOtherLines)
{
    folder.write(name, "[ATTRIBUTES]\nComments=255\n; mine\n[FORM]\nTop=1\n");
    window.show();
    ASSERT_TRUE(window.close());
    EXPECT_EQ(folder.read(name), "[ATTRIBUTES]\nComments=255\n; mine\n[FORM]\nTop=149\nLeft=186\nHeight=480\n"
                                 "Width=696\n[EDITOR]\nHeight=150\n");
}

TEST_F(StoredSettingsTest, RefusedCloseKeepsTheWindowOpenAndNamesTheFile)
{
    IniFile refused(nullptr, folder.unwritableIniPath());
    MainWindow stuck(refused);
    stuck.show();
    settings_test::MessageBoxCatcher boxes;
    EXPECT_FALSE(stuck.close());
    EXPECT_TRUE(stuck.isVisible());
    EXPECT_EQ(boxes.texts(), QStringList{"Unable to write to " + refused.fileName() + "."});

    EXPECT_FALSE(stuck.close()); // each further close tries again
    EXPECT_EQ(boxes.texts().size(), 2);
}

TEST_F(StoredSettingsTest, ReadingLeavesTheFileAsItWas)
{
    const QByteArray before = "[FORM]\r\nTop=1\r\nLeft=2\r\n[EDITOR]\r\nHeight=3\r\n[ATTRIBUTES]\r\nComments=$FF";
    folder.write(name, before);
    readStartup(window);
    window.show();
    window.hide(); // ended without the close: nothing is written
    EXPECT_EQ(folder.read(name), before);
}

TEST_F(StoredSettingsTest, CopyClosedLastLeavesItsGeometry)
{
    folder.write(name, "[FORM]\nTop=1\nLeft=2\nHeight=300\nWidth=400\n[EDITOR]\nHeight=50\n");
    DesignAttributes secondAttributes;
    IniFile secondIni(nullptr, folder.path(name));
    MainWindow first(settingsFile), second(secondIni);
    readStartup(first);
    readStartupSettings(secondIni, HighlightAttributeSet::of(secondAttributes), second,
                        [&second](int h) { second.editorHeight = h; });
    first.show();
    second.show();

    setOuterBounds(second, QRect(500, 400, 320, 240));
    second.editorHeight = 70;
    setOuterBounds(first, QRect(10, 20, 330, 250));
    ASSERT_TRUE(first.close());
    ASSERT_TRUE(second.close());

    EXPECT_EQ(settingsFile.readInt("FORM", "Top"), 400);
    EXPECT_EQ(settingsFile.readInt("FORM", "Left"), 500);
    EXPECT_EQ(settingsFile.readInt("FORM", "Height"), 240);
    EXPECT_EQ(settingsFile.readInt("FORM", "Width"), 320);
    EXPECT_EQ(settingsFile.readInt("EDITOR", "Height"), 70);
}

// Bounds a settings file may hold (a script can write it) that do not fit the desktop:
// each start brings them to the nearest bounds that fit, and the window shown fits.
struct BoundsCase {
    const char *what;
    QByteArray file;
    // The outer bounds and editor height expected, from the available desktop.
    std::function<QRect(const QRect &desktop)> bounds;
    std::function<int(const QRect &bounds)> editorHeight;
};

class StoredBoundsTest : public StoredSettingsTest, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(StoredBoundsTest, TheWindowFitsTheDesktop)
{
    const BoundsCase &c = GetParam();
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    ASSERT_GT(desktop.width(), designBounds.width());
    folder.write(name, c.file);
    readStartup(window);
    const QRect expected = c.bounds(desktop);
    EXPECT_EQ(outerBounds(window), expected) << c.what;
    EXPECT_EQ(window.editorHeight, c.editorHeight(expected)) << c.what;
    window.show();
    const QRect shown = window.frameGeometry();
    EXPECT_LE(shown.width(), desktop.width()) << c.what;
    EXPECT_LE(shown.height(), desktop.height()) << c.what;
    EXPECT_TRUE(shown.intersects(desktop)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    OutOfBounds, StoredBoundsTest,
    testing::Values(
        BoundsCase{"a width of 2^24", "[FORM]\nWidth=16777216\n",
                   [](const QRect &d) { return QRect(d.left(), designBounds.top(), d.width(), designBounds.height()); },
                   [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"the largest width and height", "[FORM]\nWidth=2147483647\nHeight=2147483647\n",
                   [](const QRect &d) { return d; }, [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"30000 by 30000 at the origin", "[FORM]\nTop=0\nLeft=0\nWidth=30000\nHeight=30000\n",
                   [](const QRect &d) { return QRect(QPoint(0, 0), d.size()); },
                   [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"negative sizes", "[FORM]\nTop=10\nLeft=20\nWidth=-300\nHeight=-1\n",
                   [](const QRect &) { return QRect(20, 10, 0, 0); }, [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"far right and below every screen", "[FORM]\nTop=5000\nLeft=9000\nWidth=400\nHeight=300\n",
                   [](const QRect &d) { return QRect(d.right() + 1 - 400, d.bottom() + 1 - 300, 400, 300); },
                   [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"far left and above every screen", "[FORM]\nTop=-2147483647\nLeft=-40000\nWidth=400\nHeight=300\n",
                   [](const QRect &d) { return QRect(d.left(), d.top(), 400, 300); },
                   [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"partly on a screen stays where it is", "[FORM]\nTop=-250\nLeft=-350\nWidth=400\nHeight=300\n",
                   [](const QRect &) { return QRect(-350, -250, 400, 300); },
                   [](const QRect &) { return designEditorHeight; }},
        BoundsCase{"an editor taller than the window", "[FORM]\nHeight=300\n[EDITOR]\nHeight=100000\n",
                   [](const QRect &) { return QRect(designBounds.topLeft(), QSize(designBounds.width(), 300)); },
                   [](const QRect &b) { return b.height(); }},
        BoundsCase{"a negative editor height", "[EDITOR]\nHeight=-5\n", [](const QRect &) { return designBounds; },
                   [](const QRect &) { return 0; }}),
    [](const testing::TestParamInfo<BoundsCase> &info) { return std::to_string(info.index); });

// Settings files that are no file to read: the start finishes with the design values.
TEST_F(StoredSettingsTest, AStartWithASettingsFileThatIsNoFileKeepsTheDesignValues)
{
    const auto expectDesign = [this](const char *what) {
        DesignAttributes fresh;
        MainWindow next(settingsFile);
        readStartupSettings(settingsFile, HighlightAttributeSet::of(fresh), next,
                            [&next](int height) { next.editorHeight = height; });
        EXPECT_EQ(fresh.colors(), designColors) << what;
        EXPECT_EQ(outerBounds(next), designBounds) << what;
        EXPECT_EQ(next.editorHeight, designEditorHeight) << what;
    };
    const QByteArray path = folder.path(name).toUtf8();
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    expectDesign("FIFO");
    ASSERT_EQ(::unlink(path.constData()), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder.path(name)));
    expectDesign("link to /dev/zero");
    ASSERT_EQ(::unlink(path.constData()), 0);
    folder.write(name, "[FORM]\nWidth=300\n" + QByteArray(20 << 20, ' '));
    expectDesign("20 MiB");
}

} // namespace
