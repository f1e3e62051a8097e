#pragma once
// The editor's text checked by the engine as the user types: a while after the last
// change (CheckDelayMs) the text is compiled, without running a line of it, on a thread
// of its own (bridge/checkCompile), and its parse or compile error becomes marks. The
// window's thread only takes the text and shows the marks. A newer text replaces an
// older one: one waiting is dropped, the answer for one in progress is, and only the
// newest text's marks are told. The engine checks apart from its runs, so a check never
// waits behind a run, nor a run behind a check.

#include "marks/LineMark.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zelto {

// How long after the last change the text is checked.
inline constexpr int CheckDelayMs = 300;

class TextCheck : public QObject {
    Q_OBJECT
public:
    // editorText: the text to check, asked on the window's thread when the delay is over.
    explicit TextCheck(std::function<std::string()> editorText, QObject *parent = nullptr);
    // Waits for the check in progress (whose answer is then dropped).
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
    void serve();
    void tell(unsigned generation, const QList<LineMark> &marks);

    std::function<std::string()> editorText_;
    QTimer delay_;
    unsigned generation_ = 0; // the window's thread's: the newest text handed over

    std::mutex mu_;
    std::condition_variable wake_;
    std::optional<std::pair<unsigned, std::string>> waiting_; // the text to check next
    bool ending_ = false;
    std::thread worker_;
};

} // namespace zelto
