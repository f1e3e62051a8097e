#pragma once
// The editor's text checked by the engine as the user types: a while after the last
// change (CheckDelayMs) the text is compiled, without running a line of it, on a thread
// of its own (bridge/checkCompile), and its parse or compile error becomes marks. The
// window's thread only takes the text and shows the marks. A newer text replaces an
// older one in flight (the engine ends that check), and only the newest text's marks
// are told. The engine checks apart from its runs, so a check never waits behind a
// run, nor a run behind a check.

#include "marks/LineMark.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelto {

// How long after the last change the text is checked.
inline constexpr int CheckDelayMs = 300;

class TextCheck : public QObject {
    Q_OBJECT
public:
    // editorText: the text to check, asked on the window's thread when the delay is over;
    // scriptFile: the name it is compiled under, as the run of it names it (PHP's messages
    // name it; empty, or no function: "Command line code"), asked with it.
    explicit TextCheck(std::function<std::string()> editorText, QObject *parent = nullptr,
                       std::function<std::string()> scriptFile = {});
    // Waits for the checks in progress (whose answers are then dropped).
    ~TextCheck() override;

    // The text changed: it is checked CheckDelayMs after the last of such calls. Cheap:
    // once per key.
    void textChanged();
    // The text is checked now (a file loaded, a check turned on).
    void checkNow();

    // How a text is compiled, as the run the text is for compiles it: a text that holds
    // "<?php" is one for Run with tags (or a file's), read as a file is; any other as
    // code, as Run gives it to PHP.
    static bool checkedAsFile(std::string_view text);

signals:
    // The marks of the newest text checked (none when it compiles), on the window's
    // thread. Not told when the engine could not check it.
    void checked(const QList<LineMark> &marks);

private:
    void startCheck();
    void joinEnded();
    void tell(unsigned generation, const QList<LineMark> &marks);

    std::function<std::string()> editorText_;
    std::function<std::string()> scriptFile_;
    QTimer delay_;
    unsigned generation_ = 0; // the newest text's: an answer for another is not told

    // The checks under way, each on a thread of its own, so that a newer one can end
    // the one in flight; `ended` is set by the thread as it ends.
    struct Checking {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Checking> checking_;
};

} // namespace zelto
