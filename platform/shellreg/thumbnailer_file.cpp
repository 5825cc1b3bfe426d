#include "platform/shellreg/thumbnailer_file.h"

#include <dirent.h>

#include <algorithm>

#include "platform/shellreg/key_file.h"
#include "platform/shellreg/xdg_files.h"

namespace shellreg {

std::string UserThumbnailerPath() {
  const std::string home = DataHome();
  return home.empty() ? std::string() : home + "/thumbnailers/pellavo.thumbnailer";
}

bool ReadThumbnailer(const std::string& path, ThumbnailerFile& file) {
  file = {};
  std::string bytes;
  if (ReadSmallFile(path, bytes) != ReadResult::kOk) return false;
  const KeyGroups groups = ParseGroups(bytes);
  const auto g = groups.find("Thumbnailer Entry");
  if (g == groups.end()) return false;
  const auto get = [&](const char* key) {
    const auto k = g->second.find(key);
    return k == g->second.end() ? std::string() : UnescapeValue(k->second);
  };
  file.tryExec = get("TryExec");
  file.exec = get("Exec");
  file.types = SplitList(get("MimeType"));
  return true;
}

bool NamesHost(const ThumbnailerFile& file, const std::string& host) { return !host.empty() && file.tryExec == host; }

std::string ThumbnailerText(const std::string& host, const std::vector<std::string>& types) {
  std::string text = "[Thumbnailer Entry]\nTryExec=" + EscapeValue(host) + "\nExec=" +
                     EscapeValue(QuoteExecArgument(host) + " -i %i -o %o -s %s") + "\nMimeType=";
  for (const std::string& t : types) text += t + ";";
  return text + "\n";
}

std::vector<std::string> OtherThumbnailers(const std::string& type) {
  std::vector<std::string> folders;
  const std::string home = DataHome();
  if (!home.empty()) folders.push_back(home + "/thumbnailers");
  for (const std::string& d : DataDirs()) folders.push_back(d + "/thumbnailers");
  const std::string ours = UserThumbnailerPath();
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    std::vector<std::string> found;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 12 && name.compare(name.size() - 12, 12, ".thumbnailer") == 0) found.push_back(name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) {
      const std::string path = folder + "/" + name;
      if (path == ours) continue;
      ThumbnailerFile file;
      if (!ReadThumbnailer(path, file)) continue;
      if (std::find(file.types.begin(), file.types.end(), type) != file.types.end() &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  }
  return names;
}

}  // namespace shellreg
