// Load and highlight a 5 MB PHP file (target: at most 300 ms until every byte is
// styled), type one character in the middle of it (target: only the changed line
// and what its state carries is styled again), and Ctrl+End after an edit at the top
// (target: at most 40 ms once the idle time after the load has passed; beside it the
// same with no idle time, which is what every jump cost before idle styling); the paused
// line of a debug run jumping through the file.

#include "editor/PhpEditor.h"
#include "editor/PhpHighlighter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

using namespace zelto;

using Sci = QsciScintillaBase;

namespace {

constexpr qsizetype FileSize = 5 * 1024 * 1024;
constexpr double LoadLimitMs = 300.0;

// A PHP script of about 5 MB with every token class, comments over several lines,
// heredocs and inline HTML.
QByteArray bigScript()
{
    const QByteArray block = "<?php\n"
                             "/**\n"
                             " * Totals of an order, with taxes.\n"
                             " */\n"
                             "function orderTotal(array $items, float $rate = 0.2): float\n"
                             "{\n"
                             "    $sum = 0;\n"
                             "    foreach ($items as $key => $item) {\n"
                             "        // price times quantity\n"
                             "        $sum += $item['price'] * $item[\"qty\"] + 0x1F - 1_000 / 3.5e2;\n"
                             "    }\n"
                             "    $note = <<<TEXT\n"
                             "        Order of {$sum} with rate $rate\n"
                             "        TEXT;\n"
                             "    # old style comment\n"
                             "    return $sum * (1 + $rate);\n"
                             "}\n"
                             "?>\n"
                             "<p>Inline <b>HTML</b> between the scripts</p>\n"
                             "<?php\n"
                             "class Cart extends Base implements Countable { public readonly int $n; }\n"
                             "echo `ls`, 'single \\' quoted', \"double \\\" quoted\";\n";
    QByteArray text;
    text.reserve(FileSize + block.size());
    while (text.size() < FileSize)
        text += block;
    return text;
}

class Fixture {
public:
    Fixture()
    {
        path_ = dir_.filePath(QStringLiteral("big.php"));
        QFile file(path_);
        file.open(QIODevice::WriteOnly);
        file.write(bigScript());
        file.close();
        editor_.setHighlighter(&php_);
    }
    const QString &path() const { return path_; }
    PhpEditor &editor() { return editor_; }
    PhpHighlighter &php() { return php_; }

    // Styles whatever is not styled yet, as painting all of the text would.
    void styleRest()
    {
        editor_.SendScintilla(Sci::SCI_COLOURISE,
                              static_cast<unsigned long>(editor_.SendScintilla(Sci::SCI_GETENDSTYLED)), -1L);
    }
    bool fullyStyled() const
    {
        return editor_.SendScintilla(Sci::SCI_GETENDSTYLED) == editor_.SendScintilla(Sci::SCI_GETLENGTH);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    PhpHighlighter php_;
    PhpEditor editor_;
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void loadAndHighlight5Mb(benchmark::State &state)
{
    Fixture &f = fixture();
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.editor().loadFromFile(f.path());
        f.styleRest();
        const double ms = timer.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, ms);
        state.SetIterationTime(ms / 1000.0);
        if (!f.fullyStyled()) {
            state.SkipWithError("the text is not styled to its end");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.editor().SendScintilla(Sci::SCI_GETLENGTH));
    state.counters["worst_ms"] = worstMs;
    state.counters["limit_ms"] = LoadLimitMs;
    if (worstMs > LoadLimitMs)
        state.SkipWithError("loading and highlighting took longer than 300 ms");
}
BENCHMARK(loadAndHighlight5Mb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void typeInTheMiddle(benchmark::State &state)
{
    Fixture &f = fixture();
    PhpEditor &editor = f.editor();
    editor.loadFromFile(f.path());
    f.styleRest();
    const unsigned long middleLine = static_cast<unsigned long>(editor.SendScintilla(Sci::SCI_GETLINECOUNT) / 2);
    // Inside the string of the line with the prices: a character that changes one token.
    long line = static_cast<long>(middleLine);
    while (!editor.lineBytes(line).contains("$item['price']"))
        ++line;
    const long position = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) + 20;
    editor.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position));
    const long lineBytes = editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1)) -
                           editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));

    const qint64 before = f.php().styledBytes();
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&editor, &key);
        f.styleRest();
    }
    const double perKeystroke = double(f.php().styledBytes() - before) / double(state.iterations());
    state.counters["styled_bytes_per_keystroke"] = perKeystroke;
    state.counters["line_bytes"] = double(lineBytes);
    if (!f.fullyStyled())
        state.SkipWithError("the text is not styled to its end");
    // The line grows by one byte a keystroke; its neighbour is the most a keystroke
    // inside a string may add.
    else if (perKeystroke > 2.0 * double(lineBytes + state.iterations()))
        state.SkipWithError("a keystroke restyled more than its line");
}
BENCHMARK(typeInTheMiddle)->Unit(benchmark::kMicrosecond)->Iterations(200);

// Processes events until the highlighter has styled everything in idle time; returns
// the milliseconds that took.
double idleUntilStyled(Fixture &f)
{
    QElapsedTimer timer;
    timer.start();
    while (f.php().isStylingInIdleTime() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return timer.nsecsElapsed() / 1e6;
}

// Loads the file, gives the idle time after it or not, types a character at the top
// and presses Ctrl+End; the time is the key press and the paint of the end.
void ctrlEndAfterAnEditAtTheTop(benchmark::State &state, bool idleTime)
{
    Fixture &f = fixture();
    PhpEditor &editor = f.editor();
    editor.resize(680, 150);
    editor.show();
    double idleMs = 0;
    double styledBytes = 0;
    for (auto _ : state) {
        editor.loadFromFile(f.path());
        editor.viewport()->repaint();
        if (idleTime)
            idleMs += idleUntilStyled(f);
        editor.SendScintilla(Sci::SCI_GOTOPOS, 40ul);
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&editor, &typed);
        editor.viewport()->repaint();

        const qint64 styledBefore = f.php().styledBytes();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&editor, &end);
        editor.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        styledBytes += f.php().styledBytes() - styledBefore;
        if (editor.SendScintilla(Sci::SCI_GETCURRENTPOS) != editor.SendScintilla(Sci::SCI_GETLENGTH)) {
            state.SkipWithError("Ctrl+End did not reach the end");
            return;
        }
    }
    state.counters["styled_bytes"] = styledBytes / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["idle_styling_ms"] = idleMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    editor.hide();
}
void ctrlEndAfterAnEditAtTheTopWithoutIdleTime(benchmark::State &state)
{
    ctrlEndAfterAnEditAtTheTop(state, false);
}
void ctrlEndAfterAnEditAtTheTopAfterIdleTime(benchmark::State &state)
{
    ctrlEndAfterAnEditAtTheTop(state, true);
}
BENCHMARK(ctrlEndAfterAnEditAtTheTopWithoutIdleTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ctrlEndAfterAnEditAtTheTopAfterIdleTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A debug run's pause moving from near the top of the 5 MB file to near its end and
// back, with breakpoints set: the paused line highlighted, scrolled to and painted (a
// step's part in the editor; the step's goal is 30 ms in all).
void pausedLineJumpsThroughTheFile(benchmark::State &state)
{
    Fixture &f = fixture();
    PhpEditor &editor = f.editor();
    editor.resize(680, 150);
    editor.show();
    editor.loadFromFile(f.path());
    idleUntilStyled(f);
    const int lines = editor.lineCount();
    QVector<LineBreakpoint> breakpoints;
    for (int line = 10; line < lines; line += lines / 50)
        breakpoints.append({line, QString()});
    editor.setBreakpoints(breakpoints);
    int step = 0;
    for (auto _ : state) {
        const int line = (step++ % 2) ? 20 : lines - 20;
        QElapsedTimer timer;
        timer.start();
        editor.showPausedLine(line);
        editor.viewport()->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (editor.pausedLine() != line) {
            state.SkipWithError("the paused line was not shown");
            return;
        }
    }
    editor.clearPausedLine();
    editor.clearBreakpoints();
    editor.hide();
}
BENCHMARK(pausedLineJumpsThroughTheFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
