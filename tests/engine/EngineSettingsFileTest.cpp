// Which engine settings files are named, and the making of the user's own, without PHP.
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "EngineSettingsFile.h"

namespace zeltophp {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how the ordered list of settings files is worked out from a host path, an install layout
// and the environment, when a file is refused, and how the user's own file gets its first text and
// is made. The tests call these functions directly and compare paths, texts and modes, without
// starting the engine. Env and Scratch each hold one piece of outside state for a scope, and
// Layouts joins them into a scratch prefix and a build folder. The environment belongs to the
// whole process, so nested overrides must end in reverse order, as scopes do.
class Env {
 public:
  // The old value is copied before the change, because setenv may invalidate the pointer getenv
  // returned. A null value removes the variable, while "" leaves it set but empty.
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  // An empty old_ means the variable was unset before, so it is removed again instead of being
  // left as "".
  ~Env() { old_ ? setenv(name_.c_str(), old_->c_str(), 1) : unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer; path_ copies
    // the result before pattern goes away.
    std::string pattern = (fs::temp_directory_path() / "settings-file-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    // Removing entries needs write and search rights on the folder, so the owner's are added back
    // first. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A file that cannot be opened gives "", so a match with non-empty text also shows that the file
// is there.
std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first two are steps from the host's folder: from <prefix>/libexec/zeltophp they lead to
// <prefix>/share/zeltophp and to <prefix>. The third is taken below that prefix unless it is
// absolute.
const InstallLayout kLayout{"../../share/zeltophp", "../..", "etc"};

// Two prefixes leave the plain prefix/sysconf rule: /usr gives /etc, and a direct child of /opt
// gives /etc/opt/<name>. One level deeper, /opt/zelto/sub keeps its own etc. An absolute sysconf
// is the answer whatever the prefix.
TEST(SystemConfigFolder, FollowsGnuInstallDirs) {
  const struct {
    const char *prefix, *sysconf, *folder;
  } cases[] = {
      {"/usr", "etc", "/etc"},
      {"/usr/", "etc", "/etc"},
      {"/", "etc", "/etc"},
      {"/opt/zelto", "etc", "/etc/opt/zelto"},
      {"/opt/zelto/sub", "etc", "/opt/zelto/sub/etc"},
      {"/usr/local", "etc", "/usr/local/etc"},
      {"/home/user/.local", "etc", "/home/user/.local/etc"},
      {"/tmp/scratch prefix", "etc", "/tmp/scratch prefix/etc"},
      {"/usr/local", "/srv/conf", "/srv/conf"},
      {"/usr", "etc/own", "/etc/own"},
  };
  for (const auto& c : cases) EXPECT_EQ(systemConfigFolder(c.prefix, c.sysconf), c.folder) << c.prefix;
}

TEST(UserConfigFolder, IsXdgConfigHomeWhenAbsoluteElseBelowHome) {
  {
    Env config("XDG_CONFIG_HOME", "/somewhere/config/");
    EXPECT_EQ(userConfigFolder(), "/somewhere/config");
  }
  Env home("HOME", "/home/someone");
  // The cast gives the braced list one element type, which nullptr beside string literals would
  // not. Null stands for an unset variable.
  for (const char* ignored : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    Env config("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(userConfigFolder(), "/home/someone/.config") << (ignored ? ignored : "unset");
  }
  Env no_config("XDG_CONFIG_HOME", nullptr);
  // An empty HOME counts as none, so the folder must come from the password entry of the effective
  // user.
  Env no_home("HOME", "");
  const passwd* user = getpwuid(geteuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(userConfigFolder(), (fs::path(user->pw_dir) / ".config").lexically_normal().string());
}

// A host laid out as the install lays it out, under a scratch prefix.
class Layouts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host itself is never created; the folders are enough. From build_ the same steps lead to
    // root_/share/zeltophp, which is not made, so that copy does not count as installed.
    fs::create_directories(prefix_ / "libexec/zeltophp");
    fs::create_directories(prefix_ / "share/zeltophp");
    fs::create_directories(build_);
  }
  Scratch scratch_;
  // Members are initialised in the order they are declared, so scratch_ must stay above. Links in
  // the temporary folder's own path are resolved here, because the expected paths are compared as
  // strings.
  const fs::path root_ = fs::canonical(scratch_.path());
  const fs::path prefix_ = root_ / "prefix";
  const fs::path installed_host_ = prefix_ / "libexec/zeltophp/zeltophp-host";
  const fs::path build_ = root_ / "build/bin";
  Env config_{"XDG_CONFIG_HOME", "/config"};
  // Unset, so that a value from the environment the tests were started in adds no file to the
  // lists.
  Env named_{"ZELTOPHP_INI", nullptr};
};

TEST_F(Layouts, AnInstalledCopyReadsThePackagedThenTheUsersThenTheNamedFile) {
  const std::string packaged = (prefix_ / "etc/zeltophp/zeltophp.ini").string();
  EngineSettingsFiles files = engineSettingsFiles(installed_host_.string(), kLayout);
  EXPECT_TRUE(files.installed);
  EXPECT_EQ(files.user_file, "/config/zeltophp/zeltophp.ini");
  EXPECT_THAT(files.files, ElementsAre(packaged, "/config/zeltophp/zeltophp.ini"));

  EXPECT_THAT(files.named_file, IsEmpty());

  // At the end of the test `again` goes first and puts this value back, then `named` restores the
  // unset state.
  Env named("ZELTOPHP_INI", "/named/mine.ini");
  files = engineSettingsFiles(installed_host_.string(), kLayout);
  EXPECT_THAT(files.files, ElementsAre(packaged, "/config/zeltophp/zeltophp.ini", "/named/mine.ini"));
  EXPECT_EQ(files.named_file, "/named/mine.ini");
  // Named again, the user's file is read once, in its own place.
  Env again("ZELTOPHP_INI", "/config/zeltophp/zeltophp.ini");
  files = engineSettingsFiles(installed_host_.string(), kLayout);
  EXPECT_THAT(files.files, ElementsAre(packaged, "/config/zeltophp/zeltophp.ini"));
  EXPECT_EQ(files.named_file, "/config/zeltophp/zeltophp.ini");
}

TEST_F(Layouts, TheInstalledFolderIsFoundThroughALinkToIt) {
  // Taken as text, ../.. from root_/linked would end above root_. The prefix is found only if the
  // link is resolved before the steps are applied.
  fs::create_directory_symlink(prefix_ / "libexec/zeltophp", root_ / "linked");
  const EngineSettingsFiles files = engineSettingsFiles((root_ / "linked/zeltophp-host").string(), kLayout);
  EXPECT_TRUE(files.installed);
  EXPECT_EQ(files.files.front(), (prefix_ / "etc/zeltophp/zeltophp.ini").string());
}

TEST_F(Layouts, ABuildFolderReadsTheFileBesideItThenTheNamedOne) {
  const std::string host = (build_ / "zeltophp-host").string();
  EngineSettingsFiles files = engineSettingsFiles(host, kLayout);
  EXPECT_FALSE(files.installed);
  EXPECT_THAT(files.user_file, IsEmpty());
  // The file does not exist here: the list says where to look, not what was found.
  EXPECT_THAT(files.files, ElementsAre((build_ / "zeltophp.ini").string()));

  // A relative name is the working folder's.
  const fs::path working = fs::current_path();
  // The working folder is shared by the whole process, so it is put back before the check. No
  // folder "sub" exists, so sub/../mine.ini must be shortened as text to root_/mine.ini.
  fs::current_path(root_);
  Env named("ZELTOPHP_INI", "sub/../mine.ini");
  files = engineSettingsFiles(host, kLayout);
  fs::current_path(working);
  EXPECT_THAT(files.files, ElementsAre((build_ / "zeltophp.ini").string(), (root_ / "mine.ini").string()));
}

TEST_F(Layouts, TheUsersFileStartsWithTheLinesAnEarlierVersionReadBesideTheLibrary) {
  EngineSettingsFiles files = engineSettingsFiles(installed_host_.string(), kLayout);
  const fs::path earlier = prefix_ / "libexec/zeltophp/zeltophp.ini";
  EXPECT_EQ(files.earlier_file, earlier.string());
  // `files` is computed once, before the earlier file exists. The text is made from what is on
  // disk at each call, so the same value serves for the missing file, the regular file and the
  // folder.
  EXPECT_EQ(userSettingsText(files), userSettingsExample()) << "no earlier file";

  // The unnamed stream is closed at the end of the statement, so the text is on disk before the
  // next call reads it.
  std::ofstream(earlier) << "; the earlier sample\nmemory_limit = 512M\n";
  EXPECT_EQ(userSettingsText(files), "; Taken over from " + earlier.string() +
                                         ", which the engine no longer reads.\n"
                                         "; How the engine's settings files are layered: see " +
                                         (prefix_ / "etc/zeltophp/zeltophp.ini").string() +
                                         ".\n\n; the earlier sample\nmemory_limit = 512M\n");
  // Only a regular file of at most 16 MiB is taken over.
  fs::remove(earlier);
  fs::create_directory(earlier);
  EXPECT_EQ(userSettingsText(files), userSettingsExample()) << "a folder";
  // A build folder's copy has no earlier place.
  EXPECT_THAT(engineSettingsFiles((build_ / "zeltophp-host").string(), kLayout).earlier_file, IsEmpty());
}

TEST_F(Layouts, WithoutAnInstallLayoutNoCopyIsInstalled) {
  // The share folder is there, but an empty layout gives no way to it, so the file beside the host
  // is used as in a build folder.
  const EngineSettingsFiles files = engineSettingsFiles(installed_host_.string(), InstallLayout{});
  EXPECT_FALSE(files.installed);
  EXPECT_THAT(files.files, ElementsAre((prefix_ / "libexec/zeltophp/zeltophp.ini").string()));
}

TEST(UserSettingsExample, SetsNothing) {
  const std::string_view example = userSettingsExample();
  ASSERT_FALSE(example.empty());
  std::istringstream lines{std::string(example)};
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.empty() || line.front() == ';') << "a setting in the example: " << line;
}

TEST(SettingsFileRefusal, AMissingFileIsRefusedOnlyWhenItWasNamed) {
  Scratch scratch;
  const fs::path usual = scratch.path() / "usual.ini";
  std::ofstream(usual) << "precision = 3\n";
  fs::create_directory(scratch.path() / "folder.ini");
  // The target comes first, the link second; gone.ini is never made.
  fs::create_symlink(scratch.path() / "gone.ini", scratch.path() / "dangling.ini");
  // The two reasons differ only for a missing file. With usual / "missing.ini" the path runs
  // through a regular file, which the system reports as "not a directory" and not as "no such
  // file", yet it must count as missing too.
  const struct {
    fs::path path;
    std::string listed, named;  // settingsFileRefusal's reason, namedSettingsFileRefusal's
  } cases[] = {
      {usual, "", ""},
      {"/dev/null", "is a device", "is a device"},
      {scratch.path() / "folder.ini", "is a folder", "is a folder"},
      {scratch.path() / "missing.ini", "", "does not exist"},
      {scratch.path() / "dangling.ini", "", "does not exist"},
      {scratch.path() / "no-folder/missing.ini", "", "does not exist"},
      {usual / "missing.ini", "", "does not exist"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settingsFileRefusal(c.path.string()), c.listed) << c.path;
    EXPECT_EQ(namedSettingsFileRefusal(c.path.string()), c.named) << c.path;
  }
}

TEST(MakeUserSettingsFile, MakesTheFoldersAndTheFileOnceAndNeverReplacesIt) {
  Scratch scratch;
  const fs::path file = scratch.path() / "config/zeltophp/zeltophp.ini";
  ASSERT_TRUE(makeUserSettingsFile(file.string(), "; example\n"));
  EXPECT_EQ(contentsOf(file), "; example\n");
  // The mask drops the set-id and sticky bits, which a new folder can inherit from its parent.
  // What remains must be 0700 for the folder and 0644 for the file.
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  // The text differs from the example, so a second call that wrote anything would show in the
  // contents.
  std::ofstream(file) << "memory_limit = 1G\n";
  EXPECT_FALSE(makeUserSettingsFile(file.string(), "; example\n"));
  EXPECT_EQ(contentsOf(file), "memory_limit = 1G\n");
  // Nothing but the file is left in its folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ElementsAre("zeltophp.ini"));
}

TEST(MakeUserSettingsFile, LeavesWhatIsThereAndLeavesNothingWhenItCannot) {
  Scratch scratch;
  const fs::path dangling = scratch.path() / "dangling.ini";
  fs::create_symlink(scratch.path() / "nowhere.ini", dangling);
  // An ordinary creating open would follow the link and make nowhere.ini; the link must instead
  // count as a file already there.
  EXPECT_FALSE(makeUserSettingsFile(dangling.string(), "; example\n"));
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(scratch.path() / "nowhere.ini"));

  const fs::path folder = scratch.path() / "folder.ini";
  fs::create_directory(folder);
  EXPECT_FALSE(makeUserSettingsFile(folder.string(), "; example\n"));
  EXPECT_TRUE(fs::is_empty(folder));

  // The configuration folder's place holds a file: no folder can be made there.
  std::ofstream(scratch.path() / "config") << "a file\n";
  EXPECT_FALSE(makeUserSettingsFile((scratch.path() / "config/zeltophp/zeltophp.ini").string(), "; example\n"));
  EXPECT_EQ(contentsOf(scratch.path() / "config"), "a file\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) names.push_back(entry.path().filename());
  // A directory is listed in no fixed order, while ElementsAre compares by position.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("config", "dangling.ini", "folder.ini"));
}

}  // namespace
}  // namespace zeltophp
