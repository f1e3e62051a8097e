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
    RealEngine() { loadBridgeFrom(ZELTOPHP_LIBRARY); }
    ~RealEngine() { unloadBridge(); }
};
} // namespace

TEST(WithEngine, StartupRunShowsTheEnginePageAndCarriesItsVariables)
{
    RealEngine engine;
    ASSERT_TRUE(isBridgeLoaded());
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    MainWindow form(nullptr, folder.file("ZeltoPHP.INI"));

    ASSERT_TRUE(waitForLoad(form.viewer, 30000));
    const QString page = evaluate(form.viewer, "document.body.textContent").toString();
    EXPECT_TRUE(page.startsWith("bye bye")) << page.left(200).toStdString();
    EXPECT_TRUE(page.contains("PHP Version 8.2")) << "phpinfo() as an HTML page";

    ASSERT_EQ(form.runner.variables().count(), 2);
    EXPECT_EQ(form.runner.variables().variableAt(0).name, "test1");
    EXPECT_EQ(form.runner.variables().variableAt(0).value, "bye bye");
    EXPECT_EQ(form.runner.variables().variableAt(1).name, "mor");
    EXPECT_EQ(form.runner.variables().variableAt(1).value, "12");

    form.editor->setTextBytes("echo $_GET[\"mor\"] + 1, ' ', $_GET['test1'];");
    form.toolButtons[4]->click();
    EXPECT_EQ(form.runner.lastOutput(), "13 bye bye");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
}
