// The runs of the editor's text on the real engine with an IDE the engine settings
// name (Xdebug in debug mode, started with every request, as the README's lines set
// it): the start-up run opens no session with it, a run of the text (F9) does.
#include "RecordingPage.h"
#include "app/run/RunSession.h"
#include "app/support/RealEngine.h"
#include "app/support/WorkingFolder.h"
#include "bridge/BridgeLibrary.h"
#include "server/PageServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace zelto;

// An IDE listening on loopback: it counts the sessions Xdebug opens and lets each run
// go on at once (it reads the init and detaches).
class CountingIde {
public:
    CountingIde()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&at), len) == 0 && listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &len) == 0)
            port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingIde()
    {
        done_ = true;
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    int sessions() const { return sessions_; }

private:
    void serve()
    {
        while (!done_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1)
                continue;
            const int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0)
                continue;
            ++sessions_;
            // The init (its length, a zero byte, the XML, a zero byte), then the word
            // that lets the script go; Xdebug closes the connection.
            std::string got;
            char chunk[4096];
            for (pollfd c{conn, POLLIN, 0}; std::count(got.begin(), got.end(), '\0') < 2 && poll(&c, 1, 20000) == 1;) {
                const ssize_t n = recv(conn, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<std::size_t>(n));
            }
            const char detach[] = "detach -i 1";
            send(conn, detach, sizeof detach, MSG_NOSIGNAL); // with its ending zero byte
            for (pollfd c{conn, POLLIN, 0}; poll(&c, 1, 20000) == 1 && recv(conn, chunk, sizeof chunk, 0) > 0;) {
            }
            close(conn);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> sessions_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class StartUpRunEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loadRealEngineWithoutExtensions(); }

    void SetUp() override
    {
        ASSERT_TRUE(isBridgeLoaded());
        ASSERT_GT(ide.port(), 0);
        // The engine settings file of the README's lines; a new host reads it at the next run.
        const QString ini = settings.filePath(QStringLiteral("zeltophp.ini"));
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("zend_extension = xdebug.so\nxdebug.mode = debug,develop\nxdebug.start_with_request = yes\n"
                   "xdebug.client_host = 127.0.0.1\nxdebug.client_port = " +
                   QByteArray::number(ide.port()) + "\n");
        file.close();
        qputenv("ZELTOPHP_INI", ini.toLocal8Bit());
    }
    void TearDown() override { qunsetenv("ZELTOPHP_INI"); }

    CountingIde ide;
    QTemporaryDir settings;
    WorkingFolder working;
    QWidget over;
    PageServer server;
    RecordingPage page;
    RunSession run{&over, server, page,
                   [] { return std::string("echo extension_loaded('xdebug') ? 'with' : 'without';"); }};
};

TEST_F(StartUpRunEngineTest, TheStartUpRunOpensNoSessionAndARunOfTheTextDoes)
{
    run.runAtStartUp();
    ASSERT_EQ(page.pages.size(), 1u);
    EXPECT_EQ(page.pages.back()->body, "with") << "the settings file loads Xdebug";
    EXPECT_EQ(ide.sessions(), 0) << "the start-up run connected to the IDE";

    run.runEditorText(RunSession::PageMaker::Text);
    ASSERT_EQ(page.pages.size(), 2u);
    EXPECT_EQ(page.pages.back()->body, "with");
    EXPECT_EQ(ide.sessions(), 1);
}

} // namespace
