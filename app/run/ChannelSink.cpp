/*
 * Passes a run's output on to its response channel, and asks the run to stop once the channel is
 * gone.
 */
#include "app/run/ChannelSink.h"

#include "bridge/BridgeLibrary.h"

namespace zelto {

void ChannelSink::responseStarted(std::int32_t status, const std::string &headers)
{
    if (stopIfGone())
        return;
    channel_->start(status, QByteArray::fromStdString(headers));
}

void ChannelSink::outputArrived(const char *bytes, std::size_t length)
{
    if (stopIfGone())
        return;
    channel_->write(QByteArray(bytes, static_cast<qsizetype>(length)));
}

bool ChannelSink::stopIfGone()
{
    if (!channel_->isGone())
        return false;
    // Output may still arrive after the request, so the flag keeps it from being repeated.
    if (!stopAsked_) {
        stopAsked_ = true;
        stopRun();
    }
    return true;
}

} // namespace zelto
