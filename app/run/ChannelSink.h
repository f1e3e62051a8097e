#pragma once
// The one way a run's output goes back as a response: what the bridge hands over as the
// run goes (a ResponseSink, on the run's thread) written to a response of the program's
// server (a ResponseChannel), for the page of the program's own run and for a request
// the page makes alike. The channel makes the head (ResponseChannel::start: status 0 is
// 200, a head without a type an HTML page's).

#include "bridge/RunRequest.h"
#include "server/ScriptRequest.h"

#include <memory>

namespace zelto {

class ChannelSink : public ResponseSink {
public:
    explicit ChannelSink(std::shared_ptr<ResponseChannel> channel) : channel_(std::move(channel)) {}

    // The run's status and headers, then its output, written to the channel. A response
    // whose client has gone stops the run at its next output, as a web server ends a
    // script it can no longer answer: nobody waits for the rest, and the requests behind
    // it do. What it prints from then on (the stop's notice too) goes nowhere.
    void responseStarted(std::int32_t status, const std::string &headers) override;
    void outputArrived(const char *bytes, std::size_t length) override;

private:
    bool stopIfGone();

    std::shared_ptr<ResponseChannel> channel_;
    bool stopAsked_ = false;
};

} // namespace zelto
