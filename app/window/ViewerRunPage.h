#pragma once
// The viewer as the page of the program's runs: what a run asks of the browser, answered
// by the viewer.

#include "app/run/RunSession.h"

namespace zelto {

class OutputViewer;

class ViewerRunPage : public RunPage {
public:
    explicit ViewerRunPage(OutputViewer *viewer) : viewer_(viewer) {}
    QUrl addressOf(const QByteArray &target) const override;
    QByteArray cookieHeaderFor(const QUrl &address) const override;
    std::shared_ptr<ResponseChannel> load(const QUrl &address) override;
    void showRunErrors(const QUrl &address, const QByteArray &errors) override;

private:
    OutputViewer *viewer_;
};

} // namespace zelto
