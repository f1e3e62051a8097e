// What the editor offers as PHP is typed, timed: the engine asked for its names, the
// list of every name shown on Ctrl+Space, a large text read for its own names.
#include "app/assist/EditorAssist.h"
#include "app/assist/EngineNamesSource.h"
#include "editor/PhpEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace zelto;

namespace {

bool askEngine(EngineNamesSource &source)
{
    QSignalSpy changed(&source, &EngineNamesSource::namesChanged);
    source.refreshIfStale();
    return QTest::qWaitFor([&] { return !changed.isEmpty(); }, 30000);
}

QByteArray largeText(int bytes)
{
    QByteArray text = "<?php\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "function helper_" + QByteArray::number(i) + "(int $a, string $b = 'x'): string { $v" +
                QByteArray::number(i % 50) + " = $a . $b; return strtoupper($v" + QByteArray::number(i % 50) + "); }\n";
    return text;
}

// An editor shown with a text of `bytes` ending in "echo ", assisted with the engine's
// names (ready: they came).
struct AssistedEditor {
    explicit AssistedEditor(int bytes)
    {
        ready = askEngine(source);
        editor.resize(800, 600);
        editor.show();
        editor.setTextBytes(largeText(bytes) + "echo ");
        QApplication::processEvents();
    }
    EngineNamesSource source{QStringLiteral(ENGINE_RUNNER), QStringLiteral(ENGINE_HOST)};
    PhpEditor editor;
    EditorAssist assist{editor, source};
    bool ready = false;
};

void BM_EngineNamesAsked(benchmark::State &state)
{
    for (auto _ : state) {
        EngineNamesSource source(QStringLiteral(ENGINE_RUNNER), QStringLiteral(ENGINE_HOST));
        if (!askEngine(source)) {
            state.SkipWithError("the engine gave no names");
            return;
        }
        state.counters["functions"] = static_cast<double>(source.names()->functions().size());
        state.counters["classes"] = static_cast<double>(source.names()->classes().size());
        state.counters["constants"] = static_cast<double>(source.names()->constants().size());
    }
}
BENCHMARK(BM_EngineNamesAsked)->Unit(benchmark::kMillisecond)->Iterations(5);

// Ctrl+Space with nothing typed: every loaded extension's names, and the text's own, in
// the list, painted.
void BM_CompletionListOnCtrlSpace(benchmark::State &state)
{
    AssistedEditor assisted(static_cast<int>(state.range(0)));
    if (!assisted.ready) {
        state.SkipWithError("the engine gave no names");
        return;
    }
    PhpEditor &editor = assisted.editor;
    editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    for (auto _ : state) {
        editor.closeHints();
        QApplication::processEvents();
        QElapsedTimer shown;
        shown.start();
        QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(shown.nsecsElapsed()) / 1e9);
        if (!editor.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE)) {
            state.SkipWithError("no list was shown");
            return;
        }
    }
}
BENCHMARK(BM_CompletionListOnCtrlSpace)->Arg(10'000)->Arg(500'000)->UseManualTime()->Unit(benchmark::kMillisecond);

// A letter of a name typed at the end of a 5 MB text, the list open: the key handled and
// the list following it.
void BM_LetterTypedWithTheListOpen(benchmark::State &state)
{
    AssistedEditor assisted(5 << 20);
    if (!assisted.ready) {
        state.SkipWithError("the engine gave no names");
        return;
    }
    PhpEditor &editor = assisted.editor;
    for (auto _ : state) {
        state.PauseTiming();
        editor.closeHints();
        editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClicks(&editor, QStringLiteral("arr"));
        QApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(&editor, Qt::Key_A);
        QApplication::processEvents();
        state.PauseTiming();
        if (!editor.SendScintilla(QsciScintillaBase::SCI_AUTOCACTIVE)) {
            state.SkipWithError("no list was open");
            return;
        }
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&editor, Qt::Key_Backspace);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LetterTypedWithTheListOpen)->Unit(benchmark::kMillisecond);

// A 5 MB text read for its names (on a worker thread while the user types).
void BM_TextNamesOfALargeText(benchmark::State &state)
{
    const QByteArray text = largeText(5 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextNames::of(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_TextNamesOfALargeText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
