// The work area's column: the editor docked at the bottom with its given height, the
// viewer taking the rest, the viewer shrinking first, and no minimum from the editor.
#include "app/window/WorkAreaLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <cctype>

using namespace zelto;

namespace {

struct Column {
    QWidget area;
    QWidget *topBar = new QWidget;
    QWidget *viewer = new QWidget;
    QWidget *editorBar = new QWidget;
    QWidget *editor = new QWidget;
    WorkAreaLayout *layout = nullptr;

    Column()
    {
        topBar->setFixedHeight(3);
        editorBar->setFixedHeight(3);
        layout = new WorkAreaLayout(&area, topBar, viewer, editorBar, editor);
        layout->setContentsMargins(1, 1, 1, 1);
    }
};

struct Case {
    const char *name;
    int areaHeight, editorHeight;
    int viewerShown, editorShown;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Heights : public testing::TestWithParam<Case> {};

TEST_P(Heights, TheEditorKeepsItsHeightWhileThereIsRoomAndTheViewerShrinksFirst)
{
    const Case &c = GetParam();
    Column column;
    column.layout->setEditorHeight(c.editorHeight);
    column.area.resize(300, c.areaHeight);
    column.area.show();
    column.layout->activate();
    EXPECT_EQ(column.viewer->height(), c.viewerShown);
    EXPECT_EQ(column.editor->height(), c.editorShown);
    EXPECT_EQ(column.editor->y() + column.editor->height(), c.areaHeight - 1) << "the editor is docked at the bottom";
    EXPECT_EQ(column.layout->editorHeight(), c.editorHeight) << "the given height is kept";
    EXPECT_EQ(column.topBar->geometry(), QRect(1, 1, 298, 3));
    EXPECT_EQ(column.editor->width(), 298);
}

// The area's bars and margins take 8 pixels.
INSTANTIATE_TEST_SUITE_P(Column, Heights,
                         testing::Values(Case{"room for both", 400, 150, 242, 150},
                                         Case{"the viewer shrunk to nothing", 158, 150, 0, 150},
                                         Case{"the editor gets what is left", 100, 150, 0, 92},
                                         Case{"editor taller than the window", 480, 900, 0, 472},
                                         Case{"editor of height 0", 200, 0, 192, 0},
                                         Case{"no room at all", 8, 150, 0, 0}),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(WorkAreaLayout, TheEditorsHeightIsNoMinimumOfTheArea)
{
    Column column;
    column.layout->setEditorHeight(900);
    EXPECT_EQ(column.layout->minimumSize().height(), 8);
    EXPECT_LT(column.area.minimumSizeHint().height(), 100);
    column.area.resize(300, 200);
    column.area.show();
    column.layout->activate();
    EXPECT_EQ(column.area.height(), 200);
}

TEST(WorkAreaLayout, AChangedHeightIsLaidOutAtOnce)
{
    Column column;
    column.area.resize(300, 400);
    column.area.show();
    column.layout->setEditorHeight(100);
    EXPECT_EQ(column.editor->height(), 100);
    EXPECT_EQ(column.viewer->height(), 292);
    column.layout->setEditorHeight(-5);
    EXPECT_EQ(column.layout->editorHeight(), 0) << "a negative height is none";
    EXPECT_EQ(column.viewer->height(), 392);
}

} // namespace
