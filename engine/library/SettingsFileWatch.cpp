#include "SettingsFileWatch.h"

#include <sys/stat.h>

#include "EngineSettingsFile.h"

namespace zeltophp {

SettingsFileWatch::FileStamp SettingsFileWatch::stampOf(const std::string& path) {
  FileStamp stamp;
  stamp.path = path;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.dev = st.st_dev;
  stamp.ino = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool SettingsFileWatch::changed(const std::string& host_path) {
  // A stat per file and run: what an edited settings file costs is one host start.
  std::vector<FileStamp> now;
  for (const std::string& file : engineSettingsFiles(host_path).files) now.push_back(stampOf(file));
  const bool differs = seen_ && !(*seen_ == now);
  seen_ = now;
  return differs;
}

}  // namespace zeltophp
