// What a benchmark needs to time `php` beside the engine on the same machine, in the
// same run: a program's wall time with its output into a pipe read by `cat >/dev/null`
// (so that both sides pay the same copy out), and PHP's own development server
// (`php -S`) on a free loopback port, timed per request on a connection of its own,
// and a request of a session of many entries under it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Starts args[0] with the given standard input and output (-1: /dev/null), its standard
// error kept or sent to /dev/null; -1 when it could not be started.
inline pid_t spawnWith(std::vector<std::string> args, int in, int out, bool quietErrors = false)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&fa, out, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (quietErrors)
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return err == 0 ? pid : -1;
}

// `cat >/dev/null` reading a pipe: write the output to `in`, then finish().
class CatSink {
public:
    CatSink()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = spawnWith({"/bin/cat"}, fds[0], -1);
        close(fds[0]);
        in = fds[1];
    }
    CatSink(const CatSink &) = delete;
    CatSink &operator=(const CatSink &) = delete;
    ~CatSink() { finish(); }
    // Closes the pipe and waits for cat to have read it all.
    void finish()
    {
        if (in >= 0)
            close(in);
        in = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool good() const { return in >= 0 && pid_ > 0; }
    int in = -1;

private:
    pid_t pid_ = -1;
};

// Writes a block whole into the pipe (on_output of the engine's extension).
inline void writeToPipe(void *context, const char *bytes, std::uint64_t length)
{
    const int fd = *static_cast<int *>(context);
    while (length > 0) {
        const ssize_t n = write(fd, bytes, length);
        if (n <= 0)
            return;
        bytes += n;
        length -= static_cast<std::uint64_t>(n);
    }
}

// The wall time of `args | cat >/dev/null`, from the start to cat's end, in ms; -1
// when it could not be started.
inline double timePipedToCat(const std::vector<std::string> &args)
{
    const Clock::time_point t0 = Clock::now();
    CatSink cat;
    const pid_t pid = cat.good() ? spawnWith(args, -1, cat.in) : -1;
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    cat.finish();
    return pid > 0 ? ms(Clock::now() - t0) : -1;
}

// The median of `times` runs of `args | cat >/dev/null`, less the median of as many of
// `trivial | cat >/dev/null` taken turn about: the cost of what args does beyond a
// trivial run of the same program.
inline double pipedCostMs(const std::vector<std::string> &args, const std::vector<std::string> &trivial, int times)
{
    std::vector<double> work, base;
    for (int i = 0; i < times; ++i) {
        base.push_back(timePipedToCat(trivial));
        work.push_back(timePipedToCat(args));
    }
    return median(work) - median(base);
}

// PHP's development server over a folder, with the given -d settings; it ends with the
// object.
class PhpDevelopmentServer {
public:
    PhpDevelopmentServer(const std::string &root, const std::vector<std::string> &settings = {})
    {
        port_ = freePort();
        std::vector<std::string> args{ZELTO_PHP_PROGRAM};
        for (const std::string &s : settings) {
            args.push_back("-d");
            args.push_back(s);
        }
        args.push_back("-S");
        args.push_back("127.0.0.1:" + std::to_string(port_));
        args.push_back("-t");
        args.push_back(root);
        // Its log of each request goes to its standard error: to /dev/null with the rest.
        pid_ = spawnWith(args, -1, -1, true);
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            const int fd = connectTo(port_);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    PhpDevelopmentServer(const PhpDevelopmentServer &) = delete;
    PhpDevelopmentServer &operator=(const PhpDevelopmentServer &) = delete;
    ~PhpDevelopmentServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The port it listens on, on 127.0.0.1.
    int port() const { return port_; }

    // One GET of `target` (with extra header lines, each ending CR LF) on a connection of
    // its own, from the connect to the server's close: its wall time in ms, -1 on a
    // failure. The response's head and body go to `head` and `body`.
    double get(const std::string &target, const std::string &headers, std::string *body = nullptr,
               std::string *head = nullptr) const
    {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                                    headers + "Connection: close\r\n\r\n";
        std::string reply;
        const Clock::time_point t0 = Clock::now();
        const int fd = connectTo(port_);
        if (fd < 0)
            return -1;
        if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            close(fd);
            return -1;
        }
        char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            reply.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        const double t = ms(Clock::now() - t0);
        const std::size_t split = reply.find("\r\n\r\n");
        if (body)
            *body = split == std::string::npos ? std::string() : reply.substr(split + 4);
        if (head)
            *head = reply.substr(0, split);
        return split == std::string::npos ? -1 : t;
    }
    bool ready() const { return pid_ > 0; }

private:
    static int connectTo(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    static int freePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr *>(&at), &size) == 0;
        close(fd);
        return bound ? ntohs(at.sin_port) : 0;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

// The first cookie a response's head sets, as "name=value"; empty when none.
inline std::string cookieSet(const std::string &head)
{
    const std::size_t at = head.find("Set-Cookie: ");
    if (at == std::string::npos)
        return {};
    const std::size_t end = head.find_first_of(";\r", at);
    return head.substr(at + 12, end == std::string::npos ? std::string::npos : end - at - 12);
}

// A folder of its own for `php -S`'s scripts, removed with the object.
struct ScriptFolder {
    std::string path;
    ScriptFolder()
    {
        char name[] = "/tmp/zelto-bench-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ScriptFolder(const ScriptFolder &) = delete;
    ScriptFolder &operator=(const ScriptFolder &) = delete;
    ~ScriptFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    void write(const std::string &name, const std::string &text) const
    {
        FILE *f = fopen((path + "/" + name).c_str(), "wb");
        if (!f)
            return;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

// A session of `entries` entries ("name<i>" = "value<i>") read and written by a request
// under `php -S` (every request writes it: lazy_write off), the median of `times`
// requests after the one that made it; -1 when one failed.
inline double phpSessionRequestMs(int entries, int times)
{
    ScriptFolder folder;
    folder.write("session.php", "<?php session_start(); if (!$_SESSION) for ($i = 0; $i < " + std::to_string(entries) +
                                    "; ++$i) $_SESSION['name' . $i] = 'value' . $i; echo count($_SESSION);");
    std::filesystem::create_directory(folder.path + "/sessions");
    PhpDevelopmentServer php(folder.path, {"session.save_path=" + folder.path + "/sessions", "session.lazy_write=0"});
    std::string head, body;
    php.get("/session.php", "", &body, &head);
    const std::string cookie = "Cookie: " + cookieSet(head) + "\r\n";
    std::vector<double> t;
    for (int i = 0; i < times; ++i) {
        const double ms = php.get("/session.php", cookie, &body);
        if (ms < 0 || body != std::to_string(entries))
            return -1;
        t.push_back(ms);
    }
    return median(t);
}

} // namespace bench
