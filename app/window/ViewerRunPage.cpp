#include "app/window/ViewerRunPage.h"

#include "app/viewer/OutputViewer.h"

namespace zelto {

namespace {

class ViewerPageStream : public PageStream {
public:
    explicit ViewerPageStream(std::unique_ptr<ViewerStream> stream) : stream_(std::move(stream)) {}
    void responseStarted(std::int32_t status, const std::string &headers) override
    {
        stream_->responseStarted(status, headers);
    }
    void outputArrived(const char *bytes, std::size_t length) override { stream_->outputArrived(bytes, length); }
    void finish() override { stream_->finish(); }

private:
    std::unique_ptr<ViewerStream> stream_;
};

} // namespace

QUrl ViewerRunPage::addressOf(const QByteArray &target) const
{
    return viewer_->serverAddress(target);
}

QByteArray ViewerRunPage::cookieHeaderFor(const QUrl &address) const
{
    return viewer_->cookieHeaderFor(address);
}

std::unique_ptr<PageStream> ViewerRunPage::load(const QUrl &address)
{
    return std::make_unique<ViewerPageStream>(viewer_->streamResponse(address));
}

void ViewerRunPage::showRunErrors(const QUrl &address, const QByteArray &errors)
{
    viewer_->showRunErrorsOf(address, errors);
}

} // namespace zelto
