#pragma once
// Which application opens a MIME type, as the desktop's own lookup answers it: the
// [Default Applications] of every mimeapps.list in the freedesktop order ($desktop-mimeapps.list
// before mimeapps.list in each of $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_HOME/applications
// and $XDG_DATA_DIRS/applications), the first installed entry winning; else the added
// associations and then mimeinfo.cache, less the removed ones. Each file is read once per
// lookup object.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/shellreg/key_file.h"

namespace shellreg {

class DefaultApps {
 public:
  DefaultApps();
  // The desktop id ("pellavo.desktop") that opens `type`; empty when none.
  std::string DefaultFor(const std::string& type);
  // Where the entry of a desktop id lies; empty when it is not installed (missing, hidden,
  // or its TryExec is not there).
  std::string PathOf(const std::string& desktopId);
  // The entry's Name; empty when not installed.
  std::string NameOf(const std::string& desktopId);

 private:
  struct Entry {
    bool installed = false;
    std::string path, name;
  };
  const Entry& Find(const std::string& desktopId);
  std::vector<KeyGroups> lists_;  // the mimeapps.list files in their order
  std::vector<KeyGroups> caches_;  // the mimeinfo.cache files in their order
  std::vector<std::string> applicationDirs_;
  std::map<std::string, Entry> entries_;
};

// The folders desktop entries are found in: $XDG_DATA_HOME/applications, then each of
// $XDG_DATA_DIRS/applications.
std::vector<std::string> ApplicationDirs();

}  // namespace shellreg
