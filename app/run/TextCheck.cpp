#include "app/run/TextCheck.h"

#include "app/run/DiagnosticMarks.h"
#include "bridge/BridgeLibrary.h"

#include <utility>

namespace zelto {

TextCheck::TextCheck(std::function<std::string()> editorText, QObject *parent)
    : QObject(parent), editorText_(std::move(editorText))
{
    delay_.setSingleShot(true);
    delay_.setInterval(CheckDelayMs);
    connect(&delay_, &QTimer::timeout, this, &TextCheck::startCheck);
    worker_ = std::thread([this] { serve(); });
}

TextCheck::~TextCheck()
{
    {
        std::lock_guard lock(mu_);
        ending_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    worker_.join();
}

void TextCheck::textChanged()
{
    // The answer for the text before this change is no longer the text's.
    ++generation_;
    delay_.start();
}

void TextCheck::checkNow()
{
    delay_.stop();
    startCheck();
}

bool TextCheck::checkedAsFile(std::string_view text)
{
    return text.find("<?php") != std::string_view::npos;
}

void TextCheck::startCheck()
{
    if (!checksCompiles())
        return;
    std::string text = editorText_();
    {
        std::lock_guard lock(mu_);
        waiting_.emplace(++generation_, std::move(text));
    }
    wake_.notify_one();
}

void TextCheck::serve()
{
    for (;;) {
        std::pair<unsigned, std::string> next;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [this] { return ending_ || waiting_; });
            if (ending_)
                return;
            next = std::move(*waiting_);
            waiting_.reset();
        }
        const CompileCheck check = checkCompile(next.second, checkedAsFile(next.second));
        if (!check.checked)
            continue;
        const QList<LineMark> marks = marksOfRun(check.diagnostics);
        // Posted to this object: a check answered while it goes is never told.
        QMetaObject::invokeMethod(
            this, [this, generation = next.first, marks] { tell(generation, marks); }, Qt::QueuedConnection);
    }
}

void TextCheck::tell(unsigned generation, const QList<LineMark> &marks)
{
    // An answer for a text typed over since is not the text's.
    if (generation == generation_)
        emit checked(marks);
}

} // namespace zelto
