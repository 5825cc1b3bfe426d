// Icon files of the freedesktop icon themes: Adwaita, then hicolor, below every folder of
// XDG_DATA_DIRS. Each theme's size folders are listed once per process; a name is looked up
// under its exact size, then scalable, then the nearest larger size, then the largest. Only
// fixed folder levels are read, so a theme's links cannot lead the search round in a loop.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"

namespace {

struct SizeDir {
  std::string path;  // the size folder
  int size = 0;      // 0 for scalable
  std::vector<std::string> contexts;  // its context folders ("places", "mimetypes", ...)
};

struct ThemeIndex {
  std::mutex mutex;
  std::string dataDirs;  // the XDG_DATA_DIRS the index was made for
  std::vector<std::vector<SizeDir>> themes;  // in lookup order
  std::map<std::pair<std::string, int>, std::string> found;
};

ThemeIndex& Index() {
  static ThemeIndex* index = new ThemeIndex;
  return *index;
}

std::vector<std::string> Subfolders(const std::string& path) {
  std::vector<std::string> out;
  DIR* dir = opendir(path.c_str());
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    if (plat::shellfs::Stat(path + "/" + name, &st) && S_ISDIR(st.st_mode)) out.push_back(name);
    if (out.size() >= 256) break;  // a theme has a few dozen; more is not a theme
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

// "48x48" -> 48, "scalable" -> 0, anything else (a "@2" folder included) -> -1.
int SizeOfFolder(const std::string& name) {
  if (name == "scalable") return 0;
  const std::size_t x = name.find('x');
  if (x == std::string::npos || x == 0 || name.find_first_not_of("0123456789x") != std::string::npos) return -1;
  const int w = std::atoi(name.substr(0, x).c_str()), h = std::atoi(name.substr(x + 1).c_str());
  return w > 0 && w == h && w <= 4096 ? w : -1;
}

void BuildIndex(ThemeIndex& t, const std::string& dataDirs) {
  t.dataDirs = dataDirs;
  t.themes.clear();
  t.found.clear();
  std::vector<std::string> roots;
  std::size_t start = 0;
  while (start <= dataDirs.size()) {
    std::size_t end = dataDirs.find(':', start);
    if (end == std::string::npos) end = dataDirs.size();
    if (end > start) roots.push_back(dataDirs.substr(start, end - start));
    start = end + 1;
  }
  for (const char* theme : {"Adwaita", "hicolor"}) {
    std::vector<SizeDir> dirs;
    for (const std::string& root : roots) {
      const std::string base = root + "/icons/" + theme;
      for (const std::string& sub : Subfolders(base)) {
        const int size = SizeOfFolder(sub);
        if (size < 0) continue;
        SizeDir d;
        d.path = base + "/" + sub;
        d.size = size;
        d.contexts = Subfolders(d.path);
        dirs.push_back(std::move(d));
      }
    }
    t.themes.push_back(std::move(dirs));
  }
}

bool IsFile(const std::string& path) {
  struct stat st;
  return plat::shellfs::Stat(path, &st) && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string InDir(const SizeDir& d, const std::string& name) {
  const char* ext = d.size == 0 ? ".svg" : ".png";
  for (const std::string& c : d.contexts) {
    const std::string path = d.path + "/" + c + "/" + name + ext;
    if (IsFile(path)) return path;
  }
  return {};
}

std::string InTheme(const std::vector<SizeDir>& dirs, const std::string& name, int size) {
  std::string path;
  for (const SizeDir& d : dirs)
    if (d.size == size && !(path = InDir(d, name)).empty()) return path;
  for (const SizeDir& d : dirs)
    if (d.size == 0 && !(path = InDir(d, name)).empty()) return path;
  std::vector<const SizeDir*> sized;
  for (const SizeDir& d : dirs)
    if (d.size > 0) sized.push_back(&d);
  std::sort(sized.begin(), sized.end(), [](const SizeDir* a, const SizeDir* b) { return a->size < b->size; });
  for (const SizeDir* d : sized) {
    if (d->size < size) continue;
    if (!(path = InDir(*d, name)).empty()) return path;
  }
  for (auto it = sized.rbegin(); it != sized.rend(); ++it)
    if ((*it)->size < size && !(path = InDir(**it, name)).empty()) return path;
  return {};
}

}  // namespace

namespace plat {

std::string ShellIconFile(const std::string& iconName, int size) {
  if (iconName.empty() || iconName.find('/') != std::string::npos || size <= 0) return {};
  const char* env = std::getenv("XDG_DATA_DIRS");
  const std::string dataDirs = env && *env ? env : "/usr/local/share:/usr/share";
  ThemeIndex& t = Index();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.themes.empty() || t.dataDirs != dataDirs) BuildIndex(t, dataDirs);
  const auto key = std::make_pair(iconName, size);
  const auto hit = t.found.find(key);
  if (hit != t.found.end()) return hit->second;
  std::string path;
  for (const std::vector<SizeDir>& dirs : t.themes)
    if (!(path = InTheme(dirs, iconName, size)).empty()) break;
  t.found.emplace(key, path);
  return path;
}

}  // namespace plat
