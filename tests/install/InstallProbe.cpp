// A probe loaded into the installed program (LD_PRELOAD) by the install tests: it looks at
// the program as a user would see it and writes what it saw to the file named by
// ZELTO_PROBE_REPORT, one fact a line, then closes the main window as a user would:
//   box <text>              a message box appeared (answered with OK)
//   list <name> <count>     a reference list and its number of entries
//   status <text>           the status bar's text
//   editor <file>           the editor's text, written to <report>.editor
//   bounds <l> <t> <w> <h>  the main window's outer bounds when it was first seen
//   closed | close refused  what closing the window did
// With ZELTO_PROBE_BOUNDS="l t w h" the window is moved there before it is closed. With
// ZELTO_PROBE_RUN="echo 1;" that text, never saved, is put in the editor and run as the
// menu's Run does (F9: PHP code without its opening tag) before the window is looked at:
//   ran | no run item       what running it did
// It links only Qt and QScintilla, never the program's own code.
#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace {

QFile *report = nullptr;

void say(const QString &line)
{
    report->write(line.toUtf8() + '\n');
    report->flush();
}

QMainWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<QMainWindow *>(w);
            window && window->objectName() == QLatin1String("MainWindow"))
            return window;
    }
    return nullptr;
}

void answerBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible()) {
            say(QStringLiteral("box ") + box->text());
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }
}

void describe(QMainWindow *window)
{
    const QRect outer = window->frameGeometry();
    say(QStringLiteral("bounds %1 %2 %3 %4").arg(outer.left()).arg(outer.top()).arg(outer.width()).arg(outer.height()));
    for (QComboBox *list : window->findChildren<QComboBox *>())
        say(QStringLiteral("list %1 %2").arg(list->objectName()).arg(list->count()));
    for (QLabel *label : window->statusBar()->findChildren<QLabel *>())
        say(QStringLiteral("status ") + label->text());
    if (auto *editor = window->findChild<QsciScintilla *>(QStringLiteral("Editor"))) {
        QFile text(report->fileName() + QStringLiteral(".editor"));
        if (text.open(QIODevice::WriteOnly))
            text.write(editor->text().toUtf8());
        say(QStringLiteral("editor ") + text.fileName());
    }
}

// Returns once the run has ended: the running window's own loop runs meanwhile.
void runText(QMainWindow *window, const QString &text)
{
    auto *editor = window->findChild<QsciScintilla *>(QStringLiteral("Editor"));
    QAction *run = nullptr;
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->objectName() == QLatin1String("RunItem"))
            run = action;
    }
    if (!editor || !run) {
        say(QStringLiteral("no run item"));
        return;
    }
    editor->setText(text);
    run->trigger();
    say(QStringLiteral("ran"));
}

void closeWindow(QMainWindow *window)
{
    const QList<QByteArray> bounds = qgetenv("ZELTO_PROBE_BOUNDS").split(' ');
    if (bounds.size() == 4) {
        // The bounds are outer ones, the frame included, as the settings file keeps them.
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        window->move(bounds[0].toInt(), bounds[1].toInt());
        window->resize(bounds[2].toInt() - frame.width(), bounds[3].toInt() - frame.height());
    }
    // A refused write shows its box from inside close(); the timer answers it.
    window->close();
    if (window->isVisible()) {
        say(QStringLiteral("close refused"));
        QCoreApplication::exit(3);
    } else {
        say(QStringLiteral("closed"));
    }
}

void startProbe()
{
    const QByteArray name = qgetenv("ZELTO_PROBE_REPORT");
    if (name.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    report = new QFile(QString::fromLocal8Bit(name));
    if (!report->open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("the probe cannot write its report");
    auto *timer = new QTimer(qApp);
    timer->setInterval(50);
    // The window is looked at on the second tick after it is shown, so that a file named
    // on the command line (opened as soon as the message loop runs) is in already. Once
    // it is closing, the ticks (also those of a box's own loop) only answer boxes.
    // A text to run is run first, from outside the tick too; the ticks during the run only
    // answer boxes.
    QObject::connect(timer, &QTimer::timeout, [] {
        static int shownTicks = 0;
        static bool closing = false;
        static QString toRun = qEnvironmentVariable("ZELTO_PROBE_RUN");
        static bool running = false;
        answerBoxes();
        QMainWindow *window = mainWindow();
        if (closing || running || !window || !window->isVisible() || ++shownTicks < 2)
            return;
        if (!toRun.isEmpty()) {
            running = true;
            QTimer::singleShot(0, window, [window, text = std::exchange(toRun, QString())] {
                runText(window, text);
                running = false;
            });
            return;
        }
        closing = true;
        describe(window);
        // Closed from outside this tick: a timer does not fire again while its own
        // handler runs, and a box that closing shows must still be answered.
        QTimer::singleShot(0, window, [window] { closeWindow(window); });
    });
    timer->start();
}

// The program's own children (the engine host, the browser's processes) start without
// the probe.
__attribute__((constructor)) void keepProbeToThisProcess()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
