#include "app/run/TextCheck.h"

#include "app/run/DiagnosticMarks.h"
#include "bridge/BridgeLibrary.h"

#include <utility>

namespace zelto {

TextCheck::TextCheck(std::function<std::string()> editorText, QObject *parent, std::function<std::string()> scriptFile)
    : QObject(parent), editorText_(std::move(editorText)), scriptFile_(std::move(scriptFile))
{
    delay_.setSingleShot(true);
    delay_.setInterval(CheckDelayMs);
    connect(&delay_, &QTimer::timeout, this, &TextCheck::startCheck);
}

TextCheck::~TextCheck()
{
    for (Checking &c : checking_)
        c.thread.join();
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
    joinEnded();
    const unsigned generation = ++generation_;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::string name = scriptFile_ ? scriptFile_() : std::string();
    std::thread thread([this, generation, ended, text = editorText_(), name = std::move(name)] {
        // A check still in flight is ended by this one (and answers nothing).
        const CompileCheck check = checkCompile(text, checkedAsFile(text), name);
        if (check.checked) {
            const QList<LineMark> marks = marksOfRun(check.diagnostics);
            // Posted to this object, which waits for this thread before it goes.
            QMetaObject::invokeMethod(
                this, [this, generation, marks] { tell(generation, marks); }, Qt::QueuedConnection);
        }
        ended->store(true);
    });
    checking_.push_back({std::move(thread), std::move(ended)});
}

void TextCheck::joinEnded()
{
    for (auto it = checking_.begin(); it != checking_.end();) {
        if (!it->ended->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = checking_.erase(it);
    }
}

void TextCheck::tell(unsigned generation, const QList<LineMark> &marks)
{
    // An answer for a text typed over since is not the text's.
    if (generation == generation_)
        emit checked(marks);
}

} // namespace zelto
