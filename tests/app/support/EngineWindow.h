#pragma once
// The main window over the real engine, in a folder with the lists, shown and past its
// start-up page; and what a user does with its viewer: F9 of a text, a load of an address,
// something done in the page, the text of the page that follows.
#include "app/support/AppTestSupport.h"
#include "app/support/RealEngine.h"
#include "app/viewer/OutputViewer.h"
#include "app/window/MainWindow.h"
#include "editor/PhpEditor.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

struct EngineWindow {
    RealEngine engine;
    FolderWithLists folder;
    MessageBoxRecorder boxes;
    zelto::MainWindow form{nullptr, folder.file("ZeltoPHP.INI")};
    EngineWindow()
    {
        form.resize(800, 600);
        form.show();
        waitForLoad(form.viewer(), 30000);
    }
    zelto::OutputViewer *viewer() { return form.viewer(); }
    // F9 with this text; true once its page has loaded.
    bool run(const QByteArray &text)
    {
        form.editor()->setTextBytes(text);
        form.runButton()->click();
        return waitForLoad(form.viewer());
    }
    // Loads an address as the program does (no page asked for it); true once loaded.
    bool go(const QUrl &address)
    {
        QSignalSpy loads(form.viewer(), &QWebEngineView::loadFinished);
        form.viewer()->navigate(address);
        return waitForPage(loads);
    }
    // Does something in the page and gives the text of the page it leads to (at the same
    // address or another).
    QString after(const QString &script)
    {
        QSignalSpy loads(form.viewer(), &QWebEngineView::loadFinished);
        evaluate(form.viewer(), script);
        return waitForPage(loads) ? text() : QStringLiteral("no new page");
    }
    // Waits until `loads` has seen a load end and that page has been read whole.
    bool waitForPage(QSignalSpy &loads)
    {
        for (int i = 0; i < 400 && loads.isEmpty(); ++i)
            QTest::qWait(50);
        for (int i = 0; i < 200 && evaluate(form.viewer(), "document.readyState").toString() != "complete"; ++i)
            QTest::qWait(50);
        return !loads.isEmpty();
    }
    QString text() { return evaluate(form.viewer(), "document.body ? document.body.innerText : ''").toString(); }
    // Waits until the expression gives `want`; returns what it gave last.
    QVariant waitFor(const QString &expression, const QVariant &want)
    {
        QVariant got;
        for (int i = 0; i < 200; ++i) {
            got = evaluate(form.viewer(), expression);
            if (got == want)
                break;
            QTest::qWait(50);
        }
        return got;
    }
    // An address of the viewer's server.
    QUrl own(const QByteArray &pathAndQuery) { return form.viewer()->serverAddress(pathAndQuery); }
};
