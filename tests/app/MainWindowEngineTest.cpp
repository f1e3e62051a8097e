// The main window over the real PHP engine: the start-up run shows the engine's page and
// its variables travel into the next run.
#include "app/AppTestSupport.h"
#include "app/OutputViewer.h"
#include "app/MainWindow.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace zelto;

namespace {
struct RealEngine {
    RealEngine() { LoadBridgeFrom(ZELTOPHP_LIBRARY); }
    ~RealEngine() { UnloadBridge(); }
};
} // namespace

TEST(WithEngine, StartupRunShowsTheEnginePageAndCarriesItsVariables)
{
    RealEngine engine;
    ASSERT_TRUE(IsBridgeLoaded());
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));

    ASSERT_TRUE(waitForLoad(form.viewer, 30000));
    const QString page = evaluate(form.viewer, "document.body.textContent").toString();
    EXPECT_TRUE(page.startsWith("bye bye")) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("PHP Version 8.2")) << "phpinfo() as an HTML page";

    ASSERT_EQ(form.runner.Variables().Count(), 2);
    EXPECT_EQ(form.runner.Variables().VariableAt(0).Name, "test1");
    EXPECT_EQ(form.runner.Variables().VariableAt(0).Value, "bye bye");
    EXPECT_EQ(form.runner.Variables().VariableAt(1).Name, "mor");
    EXPECT_EQ(form.runner.Variables().VariableAt(1).Value, "12");

    form.editor->setTextBytes("echo $_GET[\"mor\"] + 1, ' ', $_GET['test1'];");
    form.toolButtons[4]->click();
    EXPECT_EQ(form.runner.LastOutput(), "13 bye bye");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}
