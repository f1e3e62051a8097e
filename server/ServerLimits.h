#pragma once
// What the page server takes of a connection before it knows who is asking: any program
// of any user on the machine can reach the loopback port, so nothing it sends is kept or
// read past these until its request has shown the server's key.

#include <QtGlobal>
#include <chrono>

namespace zelto {

struct ServerLimits {
    // The most bytes of request line and headers read; a longer header block is refused
    // (431) and its connection closed.
    qsizetype headerBytes = 64 * 1024;
    // How long a connection may take to send its whole header block before it is closed.
    std::chrono::milliseconds headerTimeout{10000};
    // How many connections may be open at once without a complete header block the key
    // admitted; a new one beyond that closes the oldest of them. Connections already
    // admitted (the viewer's requests being answered) do not count and are never closed
    // for it. Well under the usual 1024 descriptors, which the browser shares.
    int pendingConnections = 512;
};

} // namespace zelto
