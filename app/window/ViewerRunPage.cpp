#include "app/window/ViewerRunPage.h"

#include "app/viewer/OutputViewer.h"

namespace zelto {

QUrl ViewerRunPage::addressOf(const QByteArray &target) const
{
    return viewer_->serverAddress(target);
}

QByteArray ViewerRunPage::cookieHeaderFor(const QUrl &address) const
{
    return viewer_->cookieHeaderFor(address);
}

std::shared_ptr<ResponseChannel> ViewerRunPage::load(const QUrl &address)
{
    return viewer_->streamResponse(address);
}

void ViewerRunPage::showRunErrors(const QUrl &address, const QByteArray &errors)
{
    viewer_->showRunErrorsOf(address, errors);
}

} // namespace zelto
