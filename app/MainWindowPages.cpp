// The main window's side of the viewer as the script's browser: a page's request runs
// the script that made the page again, as that request.
#include "app/MainWindow.h"

#include "app/OutputViewer.h"
#include "app/TextCommands.h"
#include "editor/PhpEditor.h"
#include <QApplication>
#include <QFile>

namespace zelto {

namespace {
struct RunCursor {
    RunCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~RunCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

bool MainWindow::followOwnRedirect()
{
    if (inPageRequest_)
        return false; // runPageRequest follows its own
    const RunResponse &response = runner.lastResponse();
    const std::vector<std::string> location = headerValues(response, "Location");
    if (response.status < 300 || response.status >= 400 || location.empty())
        return false;
    // Before the first page (the start-up run) the page's own address is the origin's.
    const QUrl page = isOutputAddress(viewer->url()) ? viewer->url() : QUrl(QStringLiteral("zelto-output://run/"));
    const QUrl target = ownRedirectTarget(page, QByteArray::fromStdString(location.back()));
    if (target.isEmpty())
        return false;
    PageRequest request;
    request.query = target.query(QUrl::FullyEncoded).toUtf8();
    request.source = pageSource_;
    runPageRequest(request);
    return true;
}

void MainWindow::runPageRequest(const PageRequest &pageRequest)
{
    inPageRequest_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{inPageRequest_};
    PageRequest request = pageRequest;
    QUrl address = viewer->url();
    for (int redirects = 0;; ++redirects) {
        RunRequest run;
        run.method = request.method.toStdString();
        run.query = request.query.toStdString();
        run.contentType = request.contentType.toStdString();
        run.body = request.body.toStdString();
        run.referer = request.referer.toStdString();
        runner.setNextRequest(run);
        pageSource_ = request.source;
        const std::string *output = nullptr; // the runner's, or a notice made before it
        std::string withNotice;
        QString scriptPath;
        {
            RunCursor wait;
            if (request.source.startsWith(QLatin1String(PageSourceFile))) {
                // The opened file, though another may have been opened since.
                scriptPath = request.source.mid(int(qstrlen(PageSourceFile)));
                runner.setFileName(QFile::encodeName(scriptPath).toStdString());
                output = &runInBackground([this]() -> const std::string & { return runner.runFile(); });
            } else {
                // The editor's current text, as Run or Run with tags takes it.
                std::string text = editor->textString();
                if (request.source == QLatin1String(PageSourceTextWithoutTags))
                    text = removePhpTags(std::move(text));
                output = &runInBackground([this, &text]() -> const std::string & { return runner.runText(text); });
            }
        }
        if (runner.lastRequestRefused())
            output = &(withNotice = refusedRequestNotice().toStdString() + *output);
        const RunResponse &response = runner.lastResponse();
        const std::vector<std::string> location = headerValues(response, "Location");
        const QUrl target = response.status >= 300 && response.status < 400 && !location.empty()
                                ? ownRedirectTarget(address, QByteArray::fromStdString(location.back()))
                                : QUrl();
        if (!target.isEmpty() && redirects < MaxOwnRedirects) {
            // As a browser follows it: 307 and 308 keep the method and the body.
            viewer->cookies().keepFrom(QByteArray::fromStdString(response.headers));
            runner.setCookieHeader(viewer->cookies().cookieHeader().toStdString());
            PageRequest next;
            if (response.status == 307 || response.status == 308) {
                next = request;
            }
            next.query = target.query(QUrl::FullyEncoded).toUtf8();
            next.source = request.source;
            next.referer = request.referer;
            request = next;
            address = target;
            continue;
        }
        if (!target.isEmpty())
            output = &(withNotice = tooManyRedirectsNotice().toStdString() + *output);
        showOutput(*output);
        markRunDiagnostics(scriptPath);
        return;
    }
}

} // namespace zelto
