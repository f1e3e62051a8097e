// The requests of the engine's own runs over real HTTP: a process of the engine host that
// tells the server its connection first, or whose descriptors show it holds it, is let in
// without a viewer's pass; any other process of the machine, telling or not, still gets
// 403.
#include "server/RunConnections.h"
#include "server/PageServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelto;

namespace {

// How a client process asks the server.
struct Asker {
    const char *what;
    const char *processName; // the name the asking process (or its parent) goes by
    bool underIt;            // asked by a child of that process, not by itself
    bool tells;              // tells the server its connection before its request
};

// What a client needs, made before it is forked: after fork() only system calls.
struct ClientPlan {
    sockaddr_in site{};
    sockaddr_un teller{};
    socklen_t tellerLength = 0;
    QByteArray request;
};

ClientPlan planFor(const PageServer &server)
{
    ClientPlan plan;
    plan.site.sin_family = AF_INET;
    plan.site.sin_port = htons(server.port());
    plan.site.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray site = server.siteForRuns();
    const QByteArray name = site.mid(site.indexOf(' ') + 1);
    plan.teller.sun_family = AF_UNIX;
    memcpy(plan.teller.sun_path + 1, name.constData(), static_cast<std::size_t>(name.size()));
    plan.tellerLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    plan.request = "GET /style.css HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n\r\n";
    return plan;
}

// Asks the site as `plan` says, writing the status line's first 12 bytes to `report`.
void ask(const ClientPlan &plan, bool tells, int report)
{
    char status[12] = {};
    const int tcp = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(tcp, reinterpret_cast<const sockaddr *>(&plan.site), sizeof plan.site) == 0) {
        if (tells) {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            getsockname(tcp, reinterpret_cast<sockaddr *>(&local), &length);
            const unsigned short port = ntohs(local.sin_port);
            const unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8),
                                            static_cast<unsigned char>(port & 0xFF)};
            const int teller = socket(AF_UNIX, SOCK_STREAM, 0);
            char answer = 0;
            if (connect(teller, reinterpret_cast<const sockaddr *>(&plan.teller), plan.tellerLength) == 0 &&
                send(teller, bytes, 2, MSG_NOSIGNAL) == 2)
                recv(teller, &answer, 1, 0);
            close(teller);
        }
        send(tcp, plan.request.constData(), static_cast<std::size_t>(plan.request.size()), MSG_NOSIGNAL);
        std::size_t got = 0;
        while (got < sizeof status) {
            const ssize_t n = recv(tcp, status + got, sizeof status - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
    }
    close(tcp);
    if (write(report, status, sizeof status) < 0)
        _exit(1);
}

// The status line's start the asking process got ("HTTP/1.1 200"); empty when none came.
QByteArray askFromAnotherProcess(const ClientPlan &plan, const Asker &asker)
{
    int report[2];
    if (pipe(report) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        prctl(PR_SET_NAME, asker.processName);
        if (!asker.underIt) {
            ask(plan, asker.tells, report[1]);
            _exit(0);
        }
        const pid_t under = fork();
        if (under == 0) {
            prctl(PR_SET_NAME, "run-of-it");
            ask(plan, asker.tells, report[1]);
            _exit(0);
        }
        int status = 0;
        waitpid(under, &status, 0);
        _exit(0);
    }
    close(report[1]);
    QByteArray status(12, '\0');
    pollfd ready{report[0], POLLIN, 0};
    if (pid < 0 || poll(&ready, 1, 30000) != 1 || read(report[0], status.data(), 12) != 12)
        status.clear();
    close(report[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return status;
}

class RunConnectionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(server_.isListening());
        ASSERT_FALSE(server_.siteForRuns().isEmpty());
        QFile style(QDir(root_.path()).filePath(QStringLiteral("style.css")));
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
        style.write("body { color: red; }\n");
        style.close();
        server_.setSite(Site{root_.path(), "/name.php"});
    }

    QTemporaryDir root_;
    PageServer server_;
};

TEST_F(RunConnectionsTest, LetsInTheEngineHostsProcessesAndNoOther)
{
    const ClientPlan plan = planFor(server_);
    // A process of the engine that does not tell is found by its descriptors (these
    // processes, unlike the engine's run children, are dumpable: a program a run starts).
    const Asker askers[] = {
        {"the host's process itself", RunConnections::EngineHostName, false, true},
        {"a process the host's process started", RunConnections::EngineHostName, true, true},
        {"the host's process, not telling", RunConnections::EngineHostName, false, false},
        {"a process the host's process started, not telling", RunConnections::EngineHostName, true, false},
        {"a child of the program by another name", "stranger", false, true},
        {"a process under a child by another name", "stranger", true, true},
        {"a child of the program by another name, not telling", "stranger", false, false},
    };
    for (const Asker &asker : askers) {
        SCOPED_TRACE(asker.what);
        const bool ours = QByteArray(asker.processName) == RunConnections::EngineHostName;
        EXPECT_EQ(askFromAnotherProcess(plan, asker), ours ? "HTTP/1.1 200" : "HTTP/1.1 403");
    }
}

TEST_F(RunConnectionsTest, RefusesTheProgramItselfTellingItsConnection)
{
    const ClientPlan plan = planFor(server_);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The program's own process is not one of its engine's.
    ask(plan, true, report[1]);
    char status[12];
    ASSERT_EQ(read(report[0], status, sizeof status), 12);
    EXPECT_EQ(QByteArray(status, 12), "HTTP/1.1 403");
    close(report[0]);
    close(report[1]);
    EXPECT_FALSE(RunConnections::isEngineProcess(getpid(), RunConnections::EngineHostName));
    EXPECT_FALSE(RunConnections::isEngineProcess(1, RunConnections::EngineHostName));
    EXPECT_FALSE(RunConnections::isEngineProcess(-1, RunConnections::EngineHostName));
}

} // namespace
