// A page of an array's elements shown under its opened row in the debug panel, laid out
// and painted as the user sees it: 100 elements (a session's usual page) and 100,000 (an
// array opened at once).
#include "app/debug/DebugPanel.h"

#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>

using namespace zelto;
using debugger::DebugValue;

namespace {

QVector<DebugValue> elements(int count)
{
    QVector<DebugValue> page;
    page.reserve(count);
    for (int i = 0; i < count; ++i)
        page.append({QString::number(i), QStringLiteral("$big[%1]").arg(i), "int", {}, QString::number(i * 10), 0});
    return page;
}

void showPage(benchmark::State &state)
{
    const QVector<DebugValue> page = elements(static_cast<int>(state.range(0)));
    DebugPanel panel;
    panel.resize(900, 400);
    panel.show();
    auto *view = panel.findChild<QTreeView *>(QStringLiteral("Variables"));
    for (auto _ : state) {
        state.PauseTiming();
        panel.showVariables({{"$big", "$big", "array", {}, "array (...)", 100000}}, {});
        view->expand(panel.variablesModel()->index(0, 0));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        panel.showChildren("$big", 0, page, true);
        view->repaint();
    }
}
BENCHMARK(showPage)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
