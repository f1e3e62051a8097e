// A run that answers a web request (the extension's request, version 3): what PHP sees of the method,
// query, body, cookies and headers, PHP's own parsers and limits, sessions
// kept in the library's private folder, uploads removed after the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "RunPhases.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

using ::testing::HasSubstr;

struct Web {
  std::string method, query, content_type, body, cookie, referer;
};

RunResult runAs(const Web& web, const std::string& code, const char* vars = "") {
  ZeltoRunRequest r{};
  r.method = web.method.c_str();
  r.query = web.query.c_str();
  r.content_type = web.content_type.c_str();
  r.body = web.body.data();
  r.body_length = web.body.size();
  r.cookie = web.cookie.c_str();
  r.referer = web.referer.c_str();
  RegisterVariables(vars);
  return runCodeAnswering(code, r);
}

std::string multipart(const std::string& boundary, const std::string& file_bytes) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nОтчёт\r\n--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"big.bin\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         file_bytes + "\r\n--" + boundary + "--\r\n";
}

TEST(EngineRequest, WhatTheScriptSeesOfEachRequest) {
  const std::string mb(1024 * 1024, 'z');
  const struct {
    const char* what;
    Web web;
    const char* vars;
    std::string code;
    std::string want;
  } cases[] = {
      {"GET form",
       {"GET", "name=Ann&age=7"},
       "",
       "echo $_SERVER['REQUEST_METHOD'], ' ', $_GET['name'], $_GET['age'];",
       "GET Ann7"},
      {"POST form, Cyrillic value",
       {"POST", "", "application/x-www-form-urlencoded", "name=%D0%98%D0%B2%D0%B0%D0%BD&x=1+2", "",
        "http://127.0.0.1:8000/index.php"},
       "",
       "echo $_POST['name'], '|', $_POST['x'], '|', $_REQUEST['name'], '|', $_SERVER['CONTENT_TYPE'], '|',"
       " $_SERVER['CONTENT_LENGTH'], '|', file_get_contents('php://input'), '|', $_SERVER['HTTP_REFERER'];",
       "Иван|1 "
       "2|Иван|application/x-www-form-urlencoded|35|name=%D0%98%D0%B2%D0%B0%D0%BD&x=1+2|http://127.0.0.1:8000/"
       "index.php"},
      {"multipart form with a 1 MB file",
       {"POST", "", "multipart/form-data; boundary=XyZ", multipart("XyZ", mb)},
       "",
       "$f = $_FILES['doc']; echo $_POST['title'], ' ', $f['name'], ' ', $f['size'], ' ', $f['error'], ' ',"
       " is_uploaded_file($f['tmp_name']) ? 'uploaded' : 'not', ' ', md5_file($f['tmp_name']) === md5(str_repeat('z', "
       "1048576)) ? 'same' : 'differs';",
       "Отчёт big.bin 1048576 0 uploaded same"},
      {"redirect target ?done=1", {"GET", "done=1"}, "", "echo isset($_GET['done']) ? 'done' : 'not';", "done"},
      {"a query name overrides a carried variable",
       {"GET", "a=from+query"},
       "a=carried&b=kept",
       "echo $_GET['a'], ',', $_GET['b'], ',', $_SERVER['QUERY_STRING'];",
       "from query,kept,a=carried&b=kept&a=from+query"},
      {"PHP's own query parsing",
       {"GET", "list[]=1&list[]=2&a.b=3"},
       "",
       "echo count($_GET['list']), $_GET['a_b'];",
       "23"},
      {"cookies",
       {"GET", "", "", "", "k=v%20w; other=2"},
       "",
       "echo $_COOKIE['k'], '|', $_COOKIE['other'], '|', $_SERVER['HTTP_COOKIE'];",
       "v w|2|k=v%20w; other=2"},
      {"a plain run", {}, "", "echo $_SERVER['REQUEST_METHOD'], count($_POST), count($_COOKIE);", "GET00"},
  };
  for (const auto& c : cases) {
    RunResult r = runAs(c.web, c.code, c.vars);
    EXPECT_EQ(r.out, c.want) << c.what;
    EXPECT_EQ(r.status, 200) << c.what;
  }
}

TEST(EngineRequest, ARequestOfAnOlderCallerIsAPlainRun) {
  // A caller of version 2 knows the struct up to `out`: what lies after it is not read.
  Web web{"POST", "q=1", "application/x-www-form-urlencoded", "a=1"};
  RunResult r = runAs(web, "echo $_SERVER['REQUEST_METHOD'], count($_POST), isset($_GET['q']) ? 'q' : '-';");
  EXPECT_EQ(r.out, "POST1q");
  struct Older {
    uint32_t size;
    int32_t kind;
    const char* text;
    OutputCharProc out;
  };
  ZeltoRunRequest request{};
  request.method = "POST";
  request.query = "q=1";
  std::string out;
  static std::string* sink;
  sink = &out;
  request.size = sizeof(Older);
  request.kind = ZELTOPHP_RUN_CODE;
  request.text = "echo $_SERVER['REQUEST_METHOD'], isset($_GET['q']) ? 'q' : '-';";
  request.out = [](int32_t ch) { sink->push_back(static_cast<char>(ch)); };
  ZeltoRunResult result{};
  result.size = sizeof result;
  EXPECT_EQ(ExecuteRun(&request, &result), 0);
  EXPECT_EQ(out, "GET-");
}

TEST(EngineRequest, ABodyOverPostMaxSizeGivesPhpsWarningAndAnEmptyPost) {
  // post_max_size is 8M unless set: a 9 MB body is refused as a server refuses it.
  const std::string body = "a=" + std::string(9 * 1024 * 1024, 'x');
  RunResult r = runAs({"POST", "", "application/x-www-form-urlencoded", body},
                      "echo 'count=', count($_POST), ' input=', strlen(file_get_contents('php://input'));");
  EXPECT_THAT(r.out, HasSubstr("POST Content-Length of 9437186 bytes exceeds the limit of 8388608 bytes"));
  // php://input still reads the body, as with `php -S`.
  EXPECT_THAT(r.out, HasSubstr("count=0 input=9437186"));
  EXPECT_EQ(r.status, 200);
}

// How often `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(EngineRequest, AWarningOfTheRequestStartUpIsPhpsOnlyOneAndSessionsStayInThePrivateFolder) {
  // The folder of this program's sessions, from a run PHP's start-up says nothing in.
  const std::string folder = runAs({"POST", "", "", "a=1"}, "echo session_save_path();").out;
  ASSERT_NE(folder.find("/zeltophp-"), std::string::npos) << folder;
  std::string many;
  for (int i = 0; i < 1001; ++i) many += (i ? "&v" : "v") + std::to_string(i) + "=1";
  const struct {
    const char* what;
    Web web;
    std::string warning;
  } cases[] = {
      {"a body over post_max_size",
       {"POST", "", "application/x-www-form-urlencoded", "a=" + std::string(9 * 1024 * 1024, 'x')},
       "POST Content-Length of 9437186 bytes exceeds the limit of 8388608 bytes"},
      {"more input variables than max_input_vars",
       {"POST", "", "application/x-www-form-urlencoded", many},
       "Input variables exceeded 1000"},
  };
  // As under `php -S`: the start-up's warning and nothing else (a session cannot be
  // started after it, the headers being sent, but its settings are the run's).
  const std::string code = "echo '|', session_save_path(), '|', ini_get('session.save_path');";
  for (const auto& c : cases) {
    RunResult r = runAs(c.web, code);
    EXPECT_THAT(r.out, HasSubstr(c.warning)) << c.what;
    EXPECT_EQ(occurrences(r.out, "<b>Warning</b>"), 1u) << c.what << ": " << r.out.substr(0, 2000);
    EXPECT_THAT(r.out, ::testing::EndsWith("|" + folder + "|" + folder)) << c.what;
  }
  // The run after them is as before.
  EXPECT_EQ(runAs({"POST", "", "", "a=1"}, "echo session_save_path();").out, folder);
  EXPECT_EQ(runAs({}, "echo session_save_path();").out, folder);
}

TEST(EngineRequest, ASessionCountsOverRunsInAPrivateFolder) {
  const std::string code =
      "session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; echo $_SESSION['n'], '|', session_save_path();";
  // The first run sets the cookie; a browser sends it back with the next.
  RunResult first = runAs({}, code);
  ASSERT_THAT(first.out, ::testing::StartsWith("1|"));
  const std::string folder = first.out.substr(2);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(folder, "/var/lib/php/sessions");
  const std::string headers = first.headers;
  size_t at = headers.find("Set-Cookie: PHPSESSID=");
  ASSERT_NE(at, std::string::npos) << headers;
  std::string id = headers.substr(at + 22, headers.find(';', at) - at - 22);
  EXPECT_EQ(runAs({"GET", "", "", "", "PHPSESSID=" + id}, code).out, "2|" + folder);
  EXPECT_EQ(runAs({"GET", "", "", "", "PHPSESSID=" + id}, code).out, "3|" + folder);
}

TEST(EngineRequest, UploadedFilesAreGoneAfterTheRun) {
  RunResult r = runAs({"POST", "", "multipart/form-data; boundary=B", multipart("B", "content")},
                      "echo dirname($_FILES['doc']['tmp_name']);");
  ASSERT_FALSE(r.out.empty());
  EXPECT_FALSE(std::filesystem::exists(r.out)) << r.out;
}

}  // namespace
}  // namespace zeltophp::test

namespace zeltophp::test {
namespace {

std::string runner() { return (std::filesystem::path(PROGRAMS_DIR) / "zeltophp-run").string(); }

// The first line of a file.
std::string firstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// zeltophp-run writes the blocks the library hands it to its standard output as they
// are: zero bytes and bytes above 0x7f kept, an output of many blocks whole and in
// order, the script's exit status its own.
TEST(EngineRequest, TheToolWritesTheOutputByteForByte) {
  TempDir base;
  const std::string out = (base.path() / "out").string();
  const std::string command = runner() +
                              " -r 'echo \"a\\0b\\xff\"; for ($i = 0; $i < 3000; $i++) echo str_pad($i, 1000, \".\");"
                              " exit(3);' > " +
                              out;
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(out, std::ios::binary);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected("a\0b\xff", 4);
  for (int i = 0; i < 3000; i++) {
    std::string piece = std::to_string(i);
    expected += piece + std::string(1000 - piece.size(), '.');
  }
  ASSERT_EQ(printed.size(), expected.size());
  EXPECT_TRUE(printed == expected);
}

// With ZELTOPHP_PHASES_FD the library writes, after each run, the time of each
// boundary the run passed: the spare's (host and child) before the run's, the
// run's from the library's entry through the child and back, none left out.
TEST(EngineRequest, ARunsBoundariesAreWrittenInTheOrderItPassedThem) {
  using wire::Phase;
  TempDir base;
  const std::string phases = (base.path() / "phases").string();
  const std::string command = "ZELTOPHP_PHASES_FD=9 " + runner() + " -r 'echo 1;' >/dev/null 9>" + phases;
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(phases, std::ios::binary);
  const std::string record((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wire::RunPhases got;
  ASSERT_EQ(record.size(), sizeof got.ns) << "one record, of one run";
  std::memcpy(got.ns.data(), record.data(), sizeof got.ns);
  // The host's first spares are forked before its first wait: HostWoke may be 0.
  const Phase spare[] = {Phase::ForkCalled, Phase::ChildStarted, Phase::ChildRequestStarted, Phase::ChildWaiting,
                         Phase::ChildTookRun};
  // The library's own boundaries, and the run's way through the child. The library may
  // stamp RunSent after the child has already taken the run (it was preempted after its
  // write), so the two chains meet only where one waits for the other.
  const Phase library[] = {Phase::LibraryEntered, Phase::RequestEncoded,     Phase::SpareTaken,
                           Phase::RunSent,        Phase::LibraryHeardResult, Phase::LibraryReturning};
  const Phase run[] = {Phase::SpareTaken, Phase::ChildTookRun,    Phase::RequestDecoded, Phase::ScriptStarting,
                       Phase::ScriptDone, Phase::RequestShutDown, Phase::ResultReady,    Phase::LibraryHeardResult};
  for (const auto& order : {std::vector<Phase>(std::begin(spare), std::end(spare)),
                            std::vector<Phase>(std::begin(library), std::end(library)),
                            std::vector<Phase>(std::begin(run), std::end(run))}) {
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_GT(got.at(order[i]), 0) << "boundary " << static_cast<int>(order[i]) << " not passed";
      if (i > 0) {
        EXPECT_LE(got.at(order[i - 1]), got.at(order[i])) << "boundary " << static_cast<int>(order[i]);
      }
    }
  }
}

TEST(EngineRequest, ThePrivateFolderGoesWithTheProgramAndSoDoThoseWhoseLockIsFree) {
  TempDir base;
  // A folder is another program's while that program holds its lock, whatever its
  // name says: here one whose process is gone but still locked (a copy in another
  // PID namespace), and one named after a live process (this one) with no lock.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const auto locked = base.path() / ("zeltophp-" + std::to_string(gone) + "-abcdef");
  const auto unlocked = base.path() / ("zeltophp-" + std::to_string(getpid()) + "-ghijkl");
  const auto other = base.path() / "zeltophp-notes";
  for (const auto& folder : {locked, unlocked, other}) std::filesystem::create_directories(folder / "sessions");
  int lock = open(locked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  const std::string out = (base.path() / "out").string();
  const std::string command = "env -u XDG_RUNTIME_DIR TMPDIR=" + base.path().string() + " " + runner() +
                              " -r 'session_start(); echo session_save_path();' > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string folder = firstLine(out);
  EXPECT_EQ(folder.rfind((base.path() / "zeltophp-").string(), 0), 0u) << folder;
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the program's own folder outlived it";
  EXPECT_TRUE(std::filesystem::exists(locked / "sessions"));
  EXPECT_FALSE(std::filesystem::exists(unlocked));
  EXPECT_TRUE(std::filesystem::exists(other));
  close(lock);
  // Its holder gone, the next program takes the lock and the folder goes.
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(locked));
}

TEST(EngineRequest, CopiesInSeparatePidNamespacesKeepTheirFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "a PID namespace of its own needs root (as CI runs)";
  TempDir base;
  const auto ready = base.path() / "ready";
  const auto go = base.path() / "go";
  const std::string env = "env -u XDG_RUNTIME_DIR TMPDIR=" + base.path().string() + " ";
  // The first copy, a process number the second's namespace may not have (others
  // used up before it), keeps a session, and waits until the second has run.
  const auto first_script = base.write("first.php",
                                       "<?php session_start(); $_SESSION['n'] = 42; $id = session_id();"
                                       " session_write_close(); file_put_contents('" +
                                           ready.string() +
                                           "', session_save_path());"
                                           " for ($i = 0; $i < 300 && !file_exists('" +
                                           go.string() +
                                           "'); $i++) usleep(20000);"
                                           " clearstatcache(); session_id($id); session_start();"
                                           " echo is_dir(session_save_path()) ? 'kept' : 'gone', ' ',"
                                           " $_SESSION['n'] ?? 'lost';");
  const std::string first_out = (base.path() / "first").string();
  const std::string first = "unshare --pid --fork sh -c 'for i in $(seq 40); do /bin/true; done; " + env + runner() +
                            " " + first_script.string() + "; true' > " + first_out + " 2>&1 &";
  ASSERT_EQ(std::system(first.c_str()), 0);
  for (int i = 0; i < 500 && firstLine(ready).empty(); ++i) usleep(20000);
  const std::string first_folder = firstLine(ready);
  ASSERT_FALSE(first_folder.empty()) << firstLine(first_out);
  const std::string second_out = (base.path() / "second").string();
  const std::string second = "unshare --pid --fork " + env + runner() +
                             " -r 'session_start(); echo session_save_path(), \" \", getmypid();' > " + second_out;
  ASSERT_EQ(std::system(second.c_str()), 0);
  const std::string second_folder = firstLine(second_out);
  EXPECT_EQ(second_folder.rfind((base.path() / "zeltophp-").string(), 0), 0u) << second_folder;
  EXPECT_NE(second_folder.substr(0, first_folder.size()), first_folder);
  EXPECT_TRUE(std::filesystem::is_directory(first_folder)) << "the second copy removed the first's folder";
  std::ofstream(go) << "go";
  for (int i = 0; i < 500 && firstLine(first_out).empty(); ++i) usleep(20000);
  EXPECT_EQ(firstLine(first_out), "kept 42");
}

}  // namespace
}  // namespace zeltophp::test
