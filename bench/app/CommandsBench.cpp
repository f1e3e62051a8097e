// Replace all over a 5 MB text with 100 000 matches, and Number lines on 100 000 lines,
// each through the editor as the commands do it (read, transform, write back).
#include "app/editing/TextCommands.h"
#include "editor/PhpEditor.h"

#include "PlainPhp.h"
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

void replaceAllText(benchmark::State &state)
{
    const QByteArray text = fiveMegabytesWithMatches();
    for (auto _ : state)
        benchmark::DoNotOptimize(replaceAllIgnoringCase(text, "ECHO", "print"));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(replaceAllText)->Unit(benchmark::kMillisecond);

void replaceAllThroughEditor(benchmark::State &state)
{
    PhpEditor editor;
    const QByteArray text = fiveMegabytesWithMatches();
    for (auto _ : state) {
        state.PauseTiming();
        editor.setTextBytes(text);
        state.ResumeTiming();
        editor.setTextBytes(replaceAllIgnoringCase(editor.textBytes(), "ECHO", "print"));
    }
}
BENCHMARK(replaceAllThroughEditor)->Unit(benchmark::kMillisecond);

void numberLinesThroughEditor(benchmark::State &state)
{
    PhpEditor editor;
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text.append("echo $i;\r\n");
    for (auto _ : state) {
        state.PauseTiming();
        editor.setTextBytes(text);
        state.ResumeTiming();
        const int count = editor.lineCount();
        QByteArrayList lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i)
            lines.append(editor.lineBytes(i));
        editor.replaceTextAsOneStep(numberedLines(lines).join("\r\n"));
    }
}
BENCHMARK(numberLinesThroughEditor)->Unit(benchmark::kMillisecond);
// The text Run with tags hands to the engine, built from a 5 MB text in the editor.
void runWithTagsText(benchmark::State &state)
{
    PhpEditor editor;
    QByteArray text;
    while (text.size() < 5 * 1024 * 1024)
        text.append("<?php echo $value . \" some text to fill the line\"; ?>\r\n<p>between</p>\r\n");
    editor.setTextBytes(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(removePhpTags(editor.textBytes().toStdString()));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(runWithTagsText)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    bench::usePlainPhp();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
