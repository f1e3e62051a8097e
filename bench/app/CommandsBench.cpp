// Replace all over a 5 MB text with 100 000 matches, and Number lines on 100 000 lines,
// each through the editor as the commands do it (read, transform, write back).
#include "app/TextCommands.h"
#include "editor/PhpEditor.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zelto;

namespace {
QByteArray fiveMegabytesWithMatches()
{
    // 100 000 lines of 52 bytes, each holding one "Echo".
    QByteArray line = "    Echo $value . \" some text to fill the line\";";
    line.append(QByteArray(50 - line.size(), ' ')).append("\r\n");
    QByteArray text;
    text.reserve(line.size() * 100000);
    for (int i = 0; i < 100000; ++i)
        text.append(line);
    return text;
}

void ReplaceAllText(benchmark::State &state)
{
    const QByteArray text = fiveMegabytesWithMatches();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceAllIgnoringCase(text, "ECHO", "print"));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(ReplaceAllText)->Unit(benchmark::kMillisecond);

void ReplaceAllThroughEditor(benchmark::State &state)
{
    PhpEditor editor;
    const QByteArray text = fiveMegabytesWithMatches();
    for (auto _ : state) {
        state.PauseTiming();
        editor.setTextBytes(text);
        state.ResumeTiming();
        editor.setTextBytes(ReplaceAllIgnoringCase(editor.textBytes(), "ECHO", "print"));
    }
}
BENCHMARK(ReplaceAllThroughEditor)->Unit(benchmark::kMillisecond);

void NumberLinesThroughEditor(benchmark::State &state)
{
    PhpEditor editor;
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text.append("echo $i;\r\n");
    for (auto _ : state) {
        state.PauseTiming();
        editor.setTextBytes(text);
        state.ResumeTiming();
        const int count = editor.LineCount();
        QByteArrayList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i)
            lines.append(editor.lineBytes(i));
        editor.ReplaceTextAsOneStep(numberedLines(lines).join("\r\n"));
    }
}
BENCHMARK(NumberLinesThroughEditor)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
