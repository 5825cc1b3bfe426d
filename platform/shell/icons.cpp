// The system icon list: a process-wide table of icon names, indexed once each. Folders are
// "folder", the virtual roots "user-desktop", "user-home" and "computer", files the icon of
// their MIME type by shared-mime-info's glob table (its type with '/' made '-').
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"

namespace {

// An icon's number is its position in names. Names are only appended, so a number handed out stays
// valid for the life of the process. The mutex guards names and index; typeByExtension is filled
// once under globsOnce and only read afterwards, which is why lookups in it take no lock.
struct IconTable {
  std::mutex mutex;
  std::vector<std::string> names;
  std::unordered_map<std::string, int> index;
  std::once_flag globsOnce;
  std::unordered_map<std::string, std::string> typeByExtension;  // lower-case "jpg" -> "image/jpeg"
};

IconTable& Table() {
  static IconTable* table = new IconTable;  // outlives every worker that may still ask at exit
  return *table;
}

int IndexOf(const std::string& name) {
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  const auto it = t.index.find(name);
  if (it != t.index.end()) return it->second;
  // The size before the push is the new entry's position: the first name gets 0. Lookup and
  // insertion share one lock, so two threads asking for the same new name get the same number.
  const int i = static_cast<int>(t.names.size());
  t.names.push_back(name);
  t.index.emplace(name, i);
  return i;
}

// "weight:type:glob[:flags]" lines; only simple "*.ext" globs, the heaviest type kept.
void LoadGlobs(IconTable& t) {
  std::string text;
  // The first file that can be read is the only one used; the second path is tried just when the
  // first read fails. Each read is limited to 16 MiB.
  for (const char* file : {"/usr/share/mime/globs2", "/usr/local/share/mime/globs2"}) {
    if (!plat::shellfs::ReadSmallFile(file, 16 << 20, &text)) continue;
    std::unordered_map<std::string, int> weights;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      if (line.empty() || line[0] == '#') continue;
      // For "50:image/jpeg:*.jpg" c1 is 2 and c2 is 13, which gives weight 50, type "image/jpeg"
      // and glob "*.jpg". A line with fewer than two colons is skipped.
      const size_t c1 = line.find(':'), c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
      if (c2 == std::string::npos) continue;
      const int weight = std::atoi(line.substr(0, c1).c_str());
      const std::string type = line.substr(c1 + 1, c2 - c1 - 1);
      std::string glob = line.substr(c2 + 1);
      const size_t c3 = glob.find(':');
      if (c3 != std::string::npos) glob.erase(c3);
      if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.' ||
          glob.find_first_of("*?[", 2) != std::string::npos)
        continue;
      std::string ext = glob.substr(2);
      for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const auto w = weights.find(ext);
      // On equal weights the earlier line wins, since only a strictly heavier one replaces it.
      if (w != weights.end() && w->second >= weight) continue;
      weights[ext] = weight;
      t.typeByExtension[ext] = type;
    }
    return;
  }
}

std::string FileIconName(const std::wstring& name) {
  IconTable& t = Table();
  // This must come before the lookup below. Threads arriving during the first load wait here until
  // the table is complete.
  std::call_once(t.globsOnce, [&] { LoadGlobs(t); });
  const size_t dot = name.rfind(L'.');
  // A name with no dot, with a dot at the end, or with its last dot in a folder part
  // ("/a.b/readme") has no extension to look up.
  if (dot == std::wstring::npos || dot + 1 >= name.size() || name.find(L'/', dot) != std::wstring::npos)
    return "text-x-generic";
  std::wstring ext = name.substr(dot + 1);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  const auto it = t.typeByExtension.find(plat::WideToUtf8(ext));
  if (it == t.typeByExtension.end()) return "text-x-generic";
  // Works on a copy, so the shared table keeps its slash: "Photo.JPG" finds "image/jpeg" under
  // "jpg" and returns "image-jpeg".
  std::string icon = it->second;
  std::replace(icon.begin(), icon.end(), '/', '-');
  return icon;
}

std::string PidlIconName(const ITEMIDLIST& pidl) {
  // An empty path stands for a virtual root, so the root field decides the icon.
  if (pidl.path.empty()) {
    switch (pidl.root) {
      case ShellRoot::Home: return "user-home";
      case ShellRoot::Computer: return "computer";
      default: return "user-desktop";
    }
  }
  if (pidl.type == ITEMIDLIST::Type::Folder) return "folder";
  if (pidl.type == ITEMIDLIST::Type::File) return FileIconName(plat::Utf8ToWide(pidl.path));
  // Only an item whose type is neither Folder nor File costs a stat call. If that fails, the icon
  // is chosen from the name as for a file.
  struct stat st;
  if (plat::shellfs::Stat(pidl.path, &st) && S_ISDIR(st.st_mode)) return "folder";
  return FileIconName(plat::Utf8ToWide(pidl.path));
}

}  // namespace

// Finds the icon name and display name from one of three sources (an item list, the name with
// given attributes, or the real path), then fills info if there is one. Returns 1 on success; each
// return of 0 comes before info is written.
DWORD_PTR SHGetFileInfoW(const wchar_t* path, DWORD fileAttributes, SHFILEINFOW* info, UINT infoSize, UINT flags) {
  if (!path || (info && infoSize < sizeof(SHFILEINFOW))) return 0;
  std::string icon;
  std::wstring display;
  if (flags & SHGFI_PIDL) {
    // With SHGFI_PIDL the path argument is really an ITEMIDLIST pointer, so it must not be read as
    // text.
    const auto* pidl = reinterpret_cast<const ITEMIDLIST*>(path);
    if (pidl->form != ITEMIDLIST::Form::Absolute) return 0;
    icon = PidlIconName(*pidl);
    wchar_t* name = nullptr;
    // The returned name is owned here and freed after copying. If this call fails, the display
    // name stays empty but the function still succeeds.
    if ((flags & SHGFI_DISPLAYNAME) && SUCCEEDED(SHGetNameFromIDList(pidl, SIGDN_NORMALDISPLAY, &name))) {
      display = name;
      CoTaskMemFree(name);
    }
  } else if (flags & SHGFI_USEFILEATTRIBUTES) {
    // The name and the caller's attributes decide everything here, so the path need not exist.
    const std::wstring name = path;
    icon = (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "folder" : FileIconName(name);
    const size_t slash = name.rfind(L'/');
    display = slash == std::wstring::npos ? name : name.substr(slash + 1);
  } else {
    const DWORD a = plat::ShellPathAttributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return 0;
    const std::wstring name = path;
    icon = (a & FILE_ATTRIBUTE_DIRECTORY) ? "folder" : FileIconName(name);
    const size_t slash = name.rfind(L'/');
    // The root "/" is kept whole, because the part after its slash would be empty.
    display = slash == std::wstring::npos || name == L"/" ? name : name.substr(slash + 1);
  }
  if (info) {
    info->hIcon = nullptr;
    info->dwAttributes = 0;
    // A name enters the table only when an index is asked for; otherwise iIcon is -1, which
    // ShellIconName answers with an empty string.
    info->iIcon = (flags & SHGFI_SYSICONINDEX) ? IndexOf(icon) : -1;
    info->szDisplayName[0] = L'\0';
    info->szTypeName[0] = L'\0';
    if (flags & SHGFI_DISPLAYNAME) {
      // Longer names are cut to 259 characters, so the terminator lands at index 259 at most.
      const size_t n = std::min<size_t>(display.size(), 259);
      std::wmemcpy(info->szDisplayName, display.data(), n);
      info->szDisplayName[n] = L'\0';
    }
  }
  return 1;
}

namespace plat {

std::string ShellIconName(int index) {
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Returns a copy made under the lock, since another thread's IndexOf may reallocate names.
  return index >= 0 && static_cast<size_t>(index) < t.names.size() ? t.names[static_cast<size_t>(index)] : std::string();
}

}  // namespace plat
