/*
 * Keeps what a run would have sent to a browser, so that a test can read it afterwards. Loading an
 * address adds a record and returns a stream that writes status, headers, body and end into that
 * same record. List and stream share ownership, so a record outlives its stream, and a stream may
 * still write after the list is cleared.
 */
#pragma once
// A page for a run without a browser: it records each load and what its stream was given.

#include "app/run/RunSession.h"

#include <memory>
#include <string>
#include <vector>

// What one page load was given.
struct LoadedPage {
    QUrl address;
    // Stays -1 until a response starts.
    int status = -1;
    std::string headers;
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
    std::unique_ptr<zelto::PageStream> load(const QUrl &address) override
    {
        pages.push_back(std::make_shared<LoadedPage>());
        pages.back()->address = address;
        return std::make_unique<Stream>(pages.back());
    }
    void showRunErrors(const QUrl &address, const QByteArray &errors) override
    {
        // Errors are matched by address alone, so repeated loads of one address all receive them.
        for (const auto &page : pages) {
            if (page->address == address)
                page->errors = errors;
        }
    }

    QByteArray cookie;
    std::vector<std::shared_ptr<LoadedPage>> pages;

private:
    class Stream : public zelto::PageStream {
    public:
        explicit Stream(std::shared_ptr<LoadedPage> page) : page_(std::move(page)) {}
        void responseStarted(std::int32_t status, const std::string &headers) override
        {
            page_->status = status;
            page_->headers = headers;
        }
        void outputArrived(const char *bytes, std::size_t length) override { page_->body.append(bytes, length); }
        void finish() override { page_->finished = true; }

    private:
        std::shared_ptr<LoadedPage> page_;
    };
};
