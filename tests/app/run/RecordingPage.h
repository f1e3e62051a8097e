#pragma once
// A page for a run without a browser: it records each load and the response written to it.

#include "app/run/RunSession.h"

#include <memory>
#include <string>
#include <vector>

// What one page load was given.
struct LoadedPage {
    QUrl address;
    int status = -1;
    std::string headers; // after the server's own, as the response's head has them
    std::string body;
    bool finished = false;
    QByteArray errors;
};

class RecordingPage : public zelto::RunPage {
public:
    QUrl addressOf(const QByteArray &target) const override
    {
        return QUrl(QStringLiteral("http://127.0.0.1:1") + QString::fromLatin1(target));
    }
    QByteArray cookieHeaderFor(const QUrl &) const override { return cookie; }
    std::shared_ptr<zelto::ResponseChannel> load(const QUrl &address) override
    {
        pages.push_back(std::make_shared<LoadedPage>());
        const std::shared_ptr<LoadedPage> page = pages.back();
        page->address = address;
        // Written at once, on the writer's thread; the first bytes are the head.
        return std::make_shared<zelto::ResponseChannel>(
            [](const std::function<void()> &work) {
                work();
                return true;
            },
            [page](const QByteArray &bytes) {
                if (page->status >= 0) {
                    page->body.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                    return;
                }
                // "HTTP/1.1 200 OK" CR LF, the headers, an empty line.
                page->status = bytes.mid(9, 3).toInt();
                const qsizetype lineEnd = bytes.indexOf("\r\n");
                page->headers = bytes.mid(lineEnd + 2, bytes.size() - lineEnd - 4).toStdString();
            },
            [page] { page->finished = true; }, false);
    }
    void showRunErrors(const QUrl &address, const QByteArray &errors) override
    {
        for (const auto &page : pages) {
            if (page->address == address)
                page->errors = errors;
        }
    }

    QByteArray cookie;
    std::vector<std::shared_ptr<LoadedPage>> pages;
};
