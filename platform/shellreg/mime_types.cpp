#include "platform/shellreg/mime_types.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/shellreg/key_file.h"
#include "platform/shellreg/xdg_files.h"

namespace shellreg {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Glob {
  int weight = -1;
  std::string type;
};

// A type a picture viewer may claim: a picture's or a comic book's. The table also gives
// extensions of the viewer's to other programs' files (*.cap is a network capture as well as
// a camera's RAW), and those types are never the viewer's.
bool ViewerType(const std::string& type) {
  return type.compare(0, 6, "image/") == 0 || type.compare(0, 25, "application/vnd.comicbook") == 0 ||
         type.compare(0, 16, "application/x-cb") == 0;
}

void AddGlobs(const std::string& bytes, std::map<std::string, Glob>& globs) {
  for (const KeyLine& line : SplitLines(bytes)) {
    if (line.text.empty() || line.text[0] == '#') continue;
    const size_t a = line.text.find(':');
    const size_t b = a == std::string::npos ? a : line.text.find(':', a + 1);
    if (b == std::string::npos) continue;
    const size_t c = line.text.find(':', b + 1);
    const std::string pattern = line.text.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) continue;
    const std::string ext = pattern.substr(2);
    if (ext.find_first_of("*?[.") != std::string::npos) continue;
    const std::string type = line.text.substr(a + 1, b - a - 1);
    if (!ViewerType(type)) continue;
    const int weight = std::atoi(line.text.substr(0, a).c_str());
    const bool caseSensitive = c != std::string::npos && line.text.find("cs", c) != std::string::npos;
    const std::string key = caseSensitive ? ext : Lower(ext);
    Glob& glob = globs[key];
    // The first folder of $XDG_DATA_DIRS wins a tie, as it does for the desktop.
    if (weight > glob.weight) glob = {weight, type};
  }
}

std::map<std::string, Glob> LoadGlobs() {
  std::map<std::string, Glob> globs;
  for (const std::string& dir : DataDirs()) {
    std::string bytes;
    if (ReadSmallFile(dir + "/mime/globs2", bytes) == ReadResult::kOk) AddGlobs(bytes, globs);
  }
  return globs;
}

std::string Find(const std::map<std::string, Glob>& globs, const std::string& ext) {
  auto it = globs.find(ext);
  if (it == globs.end()) it = globs.find(Lower(ext));
  return it == globs.end() ? std::string() : it->second.type;
}

std::string XmlEscape(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string SystemGlobType(const std::string& ext) {
  static std::once_flag once;
  static std::map<std::string, Glob>* globs = nullptr;
  std::call_once(once, [] { globs = new std::map<std::string, Glob>(LoadGlobs()); });
  return Find(*globs, ext);
}

std::string GlobTypeIn(const std::vector<std::string>& tables, const std::string& ext) {
  std::map<std::string, Glob> globs;
  for (const std::string& bytes : tables) AddGlobs(bytes, globs);
  return Find(globs, ext);
}

std::string MimePackageText(const std::vector<OwnGlob>& globs) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<const OwnGlob*>> byType;
  for (const OwnGlob& g : globs) {
    if (!byType.count(g.type)) order.push_back(g.type);
    byType[g.type].push_back(&g);
  }
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const std::string& type : order) {
    out += "  <mime-type type=\"" + XmlEscape(type) + "\">\n";
    const std::vector<const OwnGlob*>& list = byType[type];
    for (const OwnGlob* g : list)
      if (!g->comment.empty()) {
        out += "    <comment>" + XmlEscape(g->comment) + "</comment>\n";
        break;
      }
    for (const OwnGlob* g : list) out += "    <glob pattern=\"*." + XmlEscape(g->ext) + "\"/>\n";
    out += "  </mime-type>\n";
  }
  return out + "</mime-info>\n";
}

std::string UserMimePackagePath(const std::string& name) {
  const std::string home = DataHome();
  return home.empty() ? std::string() : home + "/mime/packages/" + name + ".xml";
}

bool OwnGlobType(const std::string& e, std::string& type, bool& newType) {
  if (!SystemGlobType(e).empty()) return false;
  newType = false;
  if (e == "jfif" || e == "jif" || e == "jfi" || e == "jiff") {
    type = "image/jpeg";
  } else if (e == "psb") {
    type = "image/vnd.adobe.photoshop";
  } else {
    newType = true;
    static const struct { const char* ext; const char* type; } kCommon[] = {
        {"apng", "image/apng"}, {"heics", "image/heic-sequence"}, {"heifs", "image/heif-sequence"},
        {"jxr", "image/jxr"}, {"wdp", "image/jxr"}, {"hdp", "image/jxr"}, {"qoi", "image/qoi"}, {"bpg", "image/bpg"}};
    type = "image/x-pellavo-" + e;
    for (const auto& c : kCommon)
      if (e == c.ext) type = c.type;
  }
  return true;
}

std::string ExtensionType(const std::string& ext) {
  const std::string system = SystemGlobType(ext);
  if (!system.empty()) return system;
  std::string type;
  bool newType = false;
  OwnGlobType(ext, type, newType);
  return type;
}

}  // namespace shellreg
