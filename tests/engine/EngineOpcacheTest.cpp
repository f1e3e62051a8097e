// Opcache in the runs a page's requests make, as under a web server: on for file
// runs, each file looked at on every request, so that an edit on disk shows at the
// next request however its time was set; code compiled from the editor's text is
// the text itself.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "EngineTestSupport.h"
#include "zeltophp.h"

namespace zeltophp::test {
namespace {

namespace fs = std::filesystem;

// A page including a part of it, as an application's files are.
class EngineOpcache : public ::testing::Test {
 protected:
  void SetUp() override {
    writePage("page 1");
    writePart("part 1");
  }

  // Opcache leaves a file younger than opcache.file_update_protection uncached: these
  // files were written a while ago, as an application's are.
  void writePage(const std::string& says, std::chrono::seconds age = std::chrono::seconds(600)) const {
    write("page.php", "<?php echo '" + says + " ', require __DIR__ . '/part.php';", age);
  }
  void writePart(const std::string& says, std::chrono::seconds age = std::chrono::seconds(600)) const {
    write("part.php", "<?php return '" + says + "';", age);
  }
  void write(const std::string& name, const std::string& text, std::chrono::seconds age) const {
    const fs::path file = dir_.write(name, text);
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
  }
  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

  // The page as the page server asks for it: a file run of the request of its path.
  RunResult servePage() const {
    ZeltoRunRequest request{};
    const std::string root = dir_.path().string();
    request.document_root = root.c_str();
    request.script_name = "/page.php";
    request.request_uri = "/page.php";
    return runServed(ZELTOPHP_RUN_FILE, path("page.php"), request, kPerByte);
  }

  TempDir dir_;
};

TEST_F(EngineOpcache, AFileRunAndWhatItIncludesAreCached) {
  ASSERT_EQ(servePage().out, "page 1 part 1");
  // The next run finds both files in opcache's memory, which the host's runs share.
  write("status.php",
        "<?php $s = opcache_get_status(true); echo json_encode([$s['opcache_enabled'],"
        " isset($s['scripts'][__DIR__ . '/page.php']), isset($s['scripts'][__DIR__ . '/part.php']),"
        " isset($s['scripts'][__FILE__])]);",
        std::chrono::seconds(600));
  const RunResult status = runFile(path("status.php"));
  EXPECT_EQ(status.out, "[true,true,true,true]");
}

TEST_F(EngineOpcache, APageServedTwiceShowsAnEditMadeOnDiskBetweenTheRequests) {
  const struct {
    const char* what;
    bool page;                 // the page edited, else the part it includes
    std::chrono::seconds age;  // of the edited file's time: 0 saved now, else kept from elsewhere
    const char* shown;
  } cases[] = {
      {"the page saved", true, std::chrono::seconds(0), "page 2 part 1"},
      {"the included part saved", false, std::chrono::seconds(0), "page 1 part 2"},
      // A copy that keeps its time (a checkout, cp -a): older than the cached one's.
      {"the page copied with an older time", true, std::chrono::seconds(1200), "page 2 part 1"},
      {"the included part copied with a later time", false, std::chrono::seconds(300), "page 1 part 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writePage("page 1");
    writePart("part 1");
    ASSERT_EQ(servePage().out, "page 1 part 1");
    ASSERT_EQ(servePage().out, "page 1 part 1") << "served again from opcache";
    if (c.page)
      writePage("page 2", c.age);
    else
      writePart("part 2", c.age);
    EXPECT_EQ(servePage().out, c.shown);
  }
}

TEST_F(EngineOpcache, TheEditorsTextRunUnderThePagesNameIsTheTextNotTheCachedFile) {
  ASSERT_EQ(servePage().out, "page 1 part 1");
  ZeltoRunRequest request{};
  const std::string file = path("page.php");
  request.script_file = file.c_str();
  request.code_is_file = 1;
  const RunResult edited =
      runServed(ZELTOPHP_RUN_CODE, "<?php echo 'edited ', require __DIR__ . '/part.php';", request, kPerByte);
  EXPECT_EQ(edited.out, "edited part 1");
}

}  // namespace
}  // namespace zeltophp::test
