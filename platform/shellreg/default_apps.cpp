#include "platform/shellreg/default_apps.h"

#include <set>

#include "platform/shellreg/xdg_files.h"

namespace shellreg {
namespace {

KeyGroups ReadGroups(const std::string& path) {
  std::string bytes;
  if (ReadSmallFile(path, bytes) != ReadResult::kOk) return {};
  return ParseGroups(bytes);
}

const std::string* Value(const KeyGroups& groups, const char* group, const std::string& key) {
  const auto g = groups.find(group);
  if (g == groups.end()) return nullptr;
  const auto k = g->second.find(key);
  return k == g->second.end() ? nullptr : &k->second;
}

}  // namespace

std::vector<std::string> ApplicationDirs() {
  std::vector<std::string> dirs;
  const std::string home = DataHome();
  if (!home.empty()) dirs.push_back(home + "/applications");
  for (const std::string& d : DataDirs()) dirs.push_back(d + "/applications");
  return dirs;
}

DefaultApps::DefaultApps() {
  std::vector<std::string> folders;
  const std::string config = ConfigHome();
  if (!config.empty()) folders.push_back(config);
  for (const std::string& d : ConfigDirs()) folders.push_back(d);
  applicationDirs_ = ApplicationDirs();
  for (const std::string& d : applicationDirs_) folders.push_back(d);
  const std::vector<std::string> desktops = CurrentDesktops();
  for (const std::string& folder : folders) {
    for (const std::string& desktop : desktops) lists_.push_back(ReadGroups(folder + "/" + desktop + "-mimeapps.list"));
    lists_.push_back(ReadGroups(folder + "/mimeapps.list"));
  }
  for (const std::string& d : applicationDirs_) caches_.push_back(ReadGroups(d + "/mimeinfo.cache"));
}

const DefaultApps::Entry& DefaultApps::Find(const std::string& desktopId) {
  const auto known = entries_.find(desktopId);
  if (known != entries_.end()) return known->second;
  Entry& entry = entries_[desktopId];
  if (desktopId.empty() || desktopId.find('/') != std::string::npos) return entry;
  // "vendor-app.desktop" may also lie at "vendor/app.desktop".
  std::vector<std::string> names{desktopId};
  for (size_t dash = desktopId.find('-'); dash != std::string::npos; dash = desktopId.find('-', dash + 1)) {
    std::string n = desktopId;
    n[dash] = '/';
    names.push_back(n);
  }
  for (const std::string& dir : applicationDirs_) {
    for (const std::string& name : names) {
      std::string bytes;
      const std::string path = dir + "/" + name;
      if (ReadSmallFile(path, bytes) != ReadResult::kOk) continue;
      const KeyGroups groups = ParseGroups(bytes);
      const auto g = groups.find("Desktop Entry");
      if (g == groups.end()) return entry;  // a broken entry hides the ones below it, as for the desktop
      const auto get = [&](const char* key) {
        const auto k = g->second.find(key);
        return k == g->second.end() ? std::string() : UnescapeValue(k->second);
      };
      if (get("Hidden") == "true") return entry;
      const std::string tryExec = get("TryExec");
      if (!tryExec.empty() && tryExec[0] == '/' && !IsExecutableFile(tryExec)) return entry;
      entry.installed = true;
      entry.path = path;
      entry.name = get("Name");
      return entry;
    }
  }
  return entry;
}

std::string DefaultApps::DefaultFor(const std::string& type) {
  for (const KeyGroups& list : lists_) {
    const std::string* value = Value(list, "Default Applications", type);
    if (!value) continue;
    for (const std::string& id : SplitList(*value))
      if (Find(id).installed) return id;
  }
  std::set<std::string> removed;
  for (const KeyGroups& list : lists_) {
    if (const std::string* value = Value(list, "Removed Associations", type))
      for (const std::string& id : SplitList(*value)) removed.insert(id);
  }
  for (const KeyGroups& list : lists_) {
    if (const std::string* value = Value(list, "Added Associations", type))
      for (const std::string& id : SplitList(*value))
        if (!removed.count(id) && Find(id).installed) return id;
  }
  for (const KeyGroups& cache : caches_) {
    if (const std::string* value = Value(cache, "MIME Cache", type))
      for (const std::string& id : SplitList(*value))
        if (!removed.count(id) && Find(id).installed) return id;
  }
  return {};
}

std::string DefaultApps::PathOf(const std::string& desktopId) { return Find(desktopId).path; }
std::string DefaultApps::NameOf(const std::string& desktopId) { return Find(desktopId).name; }

}  // namespace shellreg
