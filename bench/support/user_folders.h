#pragma once
// Settings, recent files, caches and the runtime folder of a benchmark's or tool's run kept out
// of the user's own: a fresh folder under /tmp with home, config, data, cache and runtime
// folders, named to the process by the XDG variables and HOME.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace benchsupport {

// `tag` names the folder ("/tmp/pellavo-TAG-XXXXXX"); its path, empty when it could not be made.
inline std::string IsolateUserFolders(const char* tag) {
  std::string tmpl = std::string("/tmp/pellavo-") + tag + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  const std::string& r = tmpl;
  for (const char* sub : {"/home", "/config", "/data", "/cache", "/runtime"}) mkdir((r + sub).c_str(), 0700);
  setenv("HOME", (r + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (r + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (r + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (r + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (r + "/runtime").c_str(), 1);
  return r;
}

}  // namespace benchsupport
