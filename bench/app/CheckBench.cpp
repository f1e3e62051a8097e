// The editor's text checked as it is typed, over the real engine: a keystroke at the end
// of a 5 MB text to its glyph painted, with the check on (the window's wiring: a check a
// while after each pause, the text taken on the window's thread, compiled on the
// check's) beside the same editor without it; and the check of that text itself, with
// the part of it on the window's thread (taking the text).
#include "app/run/TextCheck.h"
#include "bridge/BridgeLibrary.h"
#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zelto;

namespace {

using Sci = QsciScintillaBase;

// About 5 MB of code, as Run gives it to PHP, lines of every kind of token.
QByteArray bigCode()
{
    QByteArray text;
    text.reserve(5 * 1024 * 1024 + 200);
    for (int n = 0; text.size() < 5 * 1024 * 1024; ++n)
        text += "function f" + QByteArray::number(n) +
                "(array $items, float $rate = 0.2): float\r\n{\r\n"
                "    // the sum of the prices\r\n    $sum = array_sum(array_column($items, 'price')) * 1.5e2;\r\n"
                "    return $sum * (1 + $rate) . \"done\";\r\n}\r\n";
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Lets the event loop run for `ms` as a typist's pause does.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void typeAtTheEndOf5Mb(benchmark::State &state)
{
    const bool checking = state.range(0) != 0;
    loadBridgeFrom(ZELTOPHP_LIBRARY);
    if (checking && !checksCompiles()) {
        state.SkipWithError("the library has no compile check");
        return;
    }
    PhpHighlighter php;
    PhpEditor editor;
    editor.setHighlighter(&php);
    editor.resize(680, 300);
    editor.show();
    editor.setTextBytes(bigCode());
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    editor.viewport()->repaint();
    std::unique_ptr<TextCheck> check;
    int told = 0;
    if (checking) {
        // As the window wires it.
        check = std::make_unique<TextCheck>([&editor] { return editor.textString(); });
        QObject::connect(&editor, &QsciScintillaBase::SCN_MODIFIED, check.get(), [&check](int, int type) {
            if (type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE))
                check->textChanged();
        });
        QObject::connect(check.get(), &TextCheck::checked, &editor, [&](const QList<LineMark> &marks) {
            editor.setCompileMarks(marks);
            ++told;
        });
    }
    pause(500);
    std::vector<double> latencies;
    int n = 0;
    for (auto _ : state) {
        // Bursts of keys with pauses between them longer than the check's delay: keys
        // come while the text is taken and compiled.
        pause(n++ % 4 == 3 ? CheckDelayMs + 40 + (n % 7) * 30 : 90);
        QElapsedTimer timer;
        timer.start();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&editor, &key);
        editor.viewport()->repaint();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        latencies.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    pause(1500);
    state.counters["median_ms"] = median(latencies);
    state.counters["p90_ms"] = percentile(latencies, 0.9);
    state.counters["max_ms"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["checks_told"] = told;
    if (checking && told == 0)
        state.SkipWithError("no check was told");
}
BENCHMARK(typeAtTheEndOf5Mb)
    ->ArgName("checking")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(80);

// The check of the 5 MB text as the check's thread makes it (the engine's compile,
// through the library to its check host and back), and taking the text from the editor,
// the only part on the window's thread.
void checkOf5Mb(benchmark::State &state)
{
    loadBridgeFrom(ZELTOPHP_LIBRARY);
    PhpEditor editor;
    editor.setTextBytes(bigCode() + "$a = ");
    checkCompile("echo 1;", false); // the check host started
    std::vector<double> taking, checking;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const std::string text = editor.textString();
        taking.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const CompileCheck check = checkCompile(text, TextCheck::checkedAsFile(text));
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        checking.push_back(ms);
        state.SetIterationTime(ms / 1000);
        if (!check.checked || check.compiles || check.diagnostics.empty()) {
            state.SkipWithError("the text's error was not found");
            return;
        }
    }
    state.counters["check_median_ms"] = median(checking);
    state.counters["text_taken_median_ms"] = median(taking);
}
BENCHMARK(checkOf5Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
