#include "platform/shellreg/mime_cache.h"

#include <vector>

#include "platform/shellreg/key_file.h"
#include "platform/shellreg/xdg_files.h"

namespace shellreg {

bool DropFromMimeCache(const std::string& path, const std::string& desktopId) {
  std::string bytes;
  if (ReadSmallFile(path, bytes) != ReadResult::kOk) return false;
  std::string out;
  bool changed = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '[' || line[0] == '#' || eq == std::string::npos) {
      out += line + "\n";
      continue;
    }
    std::string kept;
    bool dropped = false;
    for (const std::string& id : SplitList(line.substr(eq + 1))) {
      if (id == desktopId) {
        dropped = true;
        continue;
      }
      kept += id + ";";
    }
    if (!dropped) {
      out += line + "\n";
      continue;
    }
    changed = true;
    if (!kept.empty()) out += line.substr(0, eq + 1) + kept + "\n";
  }
  return changed && ReplaceFile(path, out);
}

bool MimeCacheNames(const std::string& path, const std::string& desktopId) {
  std::string bytes;
  if (ReadSmallFile(path, bytes) != ReadResult::kOk) return false;
  const KeyGroups groups = ParseGroups(bytes);
  const auto g = groups.find("MIME Cache");
  if (g == groups.end()) return false;
  for (const auto& [type, value] : g->second)
    for (const std::string& id : SplitList(value))
      if (id == desktopId) return true;
  return false;
}

}  // namespace shellreg
