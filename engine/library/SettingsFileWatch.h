// The engine settings files as the running host read them: the host reads them only
// when it starts, so a run that finds one of them changed since has a new host started
// first (which then reads the new settings, and shows a broken line in them).
#ifndef ZELTOPHP_LIBRARY_SETTINGS_FILE_WATCH_H
#define ZELTOPHP_LIBRARY_SETTINGS_FILE_WATCH_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeltophp {

class SettingsFileWatch {
 public:
  // Looks at the files engineSettingsFiles() names for a host at `host_path` (one stat
  // each) and keeps what it saw. True when any differs from what the last call saw
  // (appeared, went, was written or replaced, or another file is named now); false on
  // the first call.
  bool changed(const std::string& host_path);

 private:
  struct FileStamp {
    std::string path;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stampOf(const std::string& path);

  std::optional<std::vector<FileStamp>> seen_;
};

}  // namespace zeltophp

#endif
