// The engine settings files of an installed copy and of a build folder's, read through
// the library: a copy of the engine host laid out as the install lays it out (or as a
// build folder holds it) in a scratch folder, started through ZELTOPHP_HOST.
#include <dlfcn.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string builtHost() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&ExecuteCode), &info);
  return (fs::path(info.dli_fname).parent_path() / "zeltophp-host").string();
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text of phpinfo()'s row `name`, as it shows it.
std::string phpinfoRow(const std::string& page, const std::string& name) {
  const std::string head = "<tr><td class=\"e\">" + name + " </td><td class=\"v\">";
  const size_t at = page.find(head);
  if (at == std::string::npos) return "(no row " + name + ")";
  const size_t from = at + head.size();
  return page.substr(from, page.find(" </td></tr>", from) - from);
}

// A scratch copy of the engine host at `host_folder`, run instead of the built one, with
// the user's configuration and runtime folders of its own.
class ScratchEngine : public ::testing::Test {
 protected:
  void startFrom(const fs::path& host_folder) {
    fs::create_directories(host_folder);
    fs::copy_file(builtHost(), host_folder / "zeltophp-host");
    fs::create_directories(runtime_);
    host_env_ = std::make_unique<ScopedEnv>("ZELTOPHP_HOST", (host_folder / "zeltophp-host").c_str());
  }
  void TearDown() override {
    host_env_.reset();
    restartEngine();
  }
  std::string run(const std::string& code) { return runCode(code).out; }

  TempDir dir_;
  const fs::path config_ = dir_.path() / "config";
  const fs::path runtime_ = dir_.path() / "run";
  ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.c_str()};
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.c_str()};
  ScopedEnv named_env_{"ZELTOPHP_INI", ""};
  std::unique_ptr<ScopedEnv> host_env_;
};

// Installed under a prefix of its own: <prefix>/libexec/zeltophp/ beside
// <prefix>/share/zeltophp/, so its packaged settings are <prefix>/etc/zeltophp/zeltophp.ini.
class InstalledEngine : public ScratchEngine {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_ / "share/zeltophp");
    fs::create_directories(packaged_.parent_path());
    startFrom(prefix_ / "libexec/zeltophp");
  }
  const fs::path prefix_ = dir_.path() / "prefix";
  const fs::path packaged_ = prefix_ / "etc/zeltophp/zeltophp.ini";
  const fs::path user_ = config_ / "zeltophp/zeltophp.ini";
};

const char kValues[] =
    "echo ini_get('precision'), ' ', date_default_timezone_get(), ' ', ini_get('memory_limit'), ' ',"
    " php_ini_loaded_file();";

TEST_F(InstalledEngine, ReadsThePackagedThenTheUsersThenTheNamedFileAndPhpinfoShowsEach) {
  dir_.write("prefix/etc/zeltophp/zeltophp.ini", "precision = 5\ndate.timezone = Europe/Moscow\nmemory_limit = 100M\n");
  // The first start makes the user's file with its example, which sets nothing.
  EXPECT_EQ(run(kValues), "5 Europe/Moscow 100M " + packaged_.string());
  EXPECT_EQ(contentsOf(user_), contentsOf(ZELTO_SOURCE_DIR "/engine/zeltophp-user.ini"));

  // A later file's value wins; each file read is listed by its own path.
  std::ofstream(user_) << "precision = 6\nmemory_limit = 99M\n";
  const std::string named = dir_.write("named.ini", "memory_limit = 98M\n").string();
  ScopedEnv named_env("ZELTOPHP_INI", named.c_str());
  EXPECT_EQ(run(kValues), "6 Europe/Moscow 98M " + packaged_.string());
  EXPECT_TRUE(run("echo php_ini_scanned_files();").ends_with(user_.string() + ",\n" + named + "\n"));

  const std::string page = run("phpinfo(INFO_GENERAL);");
  EXPECT_EQ(phpinfoRow(page, "Loaded Configuration File"), packaged_.string());
  const std::string additional = phpinfoRow(page, "Additional .ini files parsed");
  EXPECT_THAT(additional, HasSubstr(user_.string() + ",\n" + named));
  // The scan folders are the environment's, as the runs see it: nothing of the start-up's.
  const char* scan = getenv("PHP_INI_SCAN_DIR");
  ASSERT_NE(scan, nullptr) << "ctest names the tests' extension folder";
  EXPECT_EQ(phpinfoRow(page, "Scan this dir for additional .ini files"), scan);
  EXPECT_EQ(run("echo getenv('PHP_INI_SCAN_DIR');"), scan);
  EXPECT_THAT(additional + page, Not(HasSubstr("zelto-settings-")));
  for (const auto& entry : fs::directory_iterator(runtime_))
    EXPECT_THAT(entry.path().filename().string(), Not(StartsWith("zelto-settings-"))) << "links left behind";
}

TEST_F(InstalledEngine, AUsersFileAlreadyThereIsLeftAsItIs) {
  fs::create_directories(user_.parent_path());
  std::ofstream(user_) << "precision = 7\n";
  EXPECT_EQ(run(kValues), "7 UTC 128M " + user_.string()) << "with no packaged file, the user's is PHP's loaded one";
  EXPECT_EQ(contentsOf(user_), "precision = 7\n");
  // A link, even one to nothing, is the user's too.
  fs::remove(user_);
  fs::create_symlink(dir_.path() / "elsewhere.ini", user_);
  EXPECT_EQ(run(kValues), "14 UTC 128M ");
  EXPECT_TRUE(fs::is_symlink(user_));
  EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere.ini"));
}

TEST_F(InstalledEngine, ABrokenLineOfALaterFileIsShownByThatFilesPath) {
  dir_.write("prefix/etc/zeltophp/zeltophp.ini", "date.timezone = Europe/Moscow\n");
  fs::create_directories(user_.parent_path());
  std::ofstream(user_) << "memory_limit = 64M\nthis is = = broken\nmemory_limit = 32M\n";
  EXPECT_EQ(run(kValues), "PHP:  syntax error, unexpected '=' in " + user_.string() +
                              " on line 2<br />\n14 Europe/Moscow 64M " + packaged_.string());
}

TEST_F(InstalledEngine, AFileThatIsNotARegularFileIsNotReadAndTheOthersAre) {
  dir_.write("prefix/etc/zeltophp/zeltophp.ini", "date.timezone = Europe/Moscow\n");
  fs::create_directories(user_.parent_path());
  ASSERT_EQ(mkfifo(user_.c_str(), 0600), 0);
  const std::string named = dir_.write("named.ini", "memory_limit = 98M\n").string();
  ScopedEnv named_env("ZELTOPHP_INI", named.c_str());
  EXPECT_EQ(run(kValues), "<br />\n<b>Warning</b>:  PHP Startup: The settings file " + user_.string() +
                              " is a named pipe: it was not read, the defaults are used in <b>Unknown</b> on line "
                              "<b>0</b><br />\n14 Europe/Moscow 98M " +
                              packaged_.string());
}

TEST_F(InstalledEngine, AnEditOfAnyFileCountsFromTheNextRun) {
  dir_.write("prefix/etc/zeltophp/zeltophp.ini", "precision = 5\n");
  const std::string named = dir_.write("named.ini", "memory_limit = 98M\n").string();
  ScopedEnv named_env("ZELTOPHP_INI", named.c_str());
  EXPECT_EQ(run(kValues), "5 UTC 98M " + packaged_.string());
  std::ofstream(user_) << "precision = 6\n";
  EXPECT_EQ(run(kValues), "6 UTC 98M " + packaged_.string());
  dir_.write("named.ini", "memory_limit = 97M\n");
  EXPECT_EQ(run(kValues), "6 UTC 97M " + packaged_.string());
  fs::remove(packaged_);
  EXPECT_EQ(run(kValues), "6 UTC 97M " + user_.string());
}

// A build folder's copy: no lists where an install puts them.
class BuildFolderEngine : public ScratchEngine {
 protected:
  void SetUp() override { startFrom(folder_); }
  const fs::path folder_ = dir_.path() / "build/bin";
};

TEST_F(BuildFolderEngine, ReadsTheFileBesideItThenTheNamedOneAndMakesNoUsersFile) {
  dir_.write("build/bin/zeltophp.ini", "precision = 5\ndate.timezone = Europe/Moscow\n");
  const std::string named = dir_.write("named.ini", "precision = 8\n").string();
  ScopedEnv named_env("ZELTOPHP_INI", named.c_str());
  EXPECT_EQ(run(kValues), "8 Europe/Moscow 128M " + (folder_ / "zeltophp.ini").string());
  EXPECT_TRUE(run("echo php_ini_scanned_files();").ends_with(named + "\n"));
  EXPECT_FALSE(fs::exists(config_)) << "a build folder's copy keeps nothing in the user's configuration";
}

}  // namespace
}  // namespace zeltophp::test
