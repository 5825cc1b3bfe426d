/*
 * Turns environment variables, with HOME as the fallback, into per-user folder paths, and creates
 * folders open to the user alone. The path lookups create nothing; only CreateFolders and
 * PrivateRuntimeDir make directories. An empty string means failure and passes through Join as
 * empty, so a missing base never becomes a path at the root. The environment is read afresh on
 * each call and nothing is cached here.
 */
#include "platform/folders/folders.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/sys/process.h"
#include "platform/text/text.h"

namespace plat {
namespace {

// Only an absolute value of the variable counts; a relative or empty one falls through to HOME.
// The suffix brings its own slash: HOME "/home/u" with "/.config" gives "/home/u/.config".
std::wstring XdgBase(const char* var, const char* homeSuffix) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return Utf8ToWide(v);
  const char* home = std::getenv("HOME");
  if (home && home[0]) return Utf8ToWide(home) + Utf8ToWide(homeSuffix);
  return {};
}

std::wstring Join(const std::wstring& base, const wchar_t* leaf) {
  if (base.empty()) return {};
  return base + L"/" + leaf;
}

bool EnsurePrivateDir(const std::string& dir) {
  // The folder is made first and judged afterwards, so one that already exists passes the same
  // checks as a new one. lstat does not follow a link at that name, which therefore fails as a
  // non-directory.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  if (lstat(dir.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // A folder of ours with group or other bits is tightened, not refused: 0755 & 0077 leaves 0055,
  // so it becomes 0700.
  if ((st.st_mode & 0077) != 0) {
    if (chmod(dir.c_str(), 0700) != 0) return false;
  }
  return true;
}

// One line of user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures". The value is quoted; it
// is either absolute or starts with $HOME/ (the file's own rule; nothing else is expanded).
bool UserDirLine(const std::string& line, const char* key, const std::string& home, std::string& out) {
  // The prefix includes the opening quote, so unquoted values, indented lines and comment lines do
  // not match.
  const std::string prefix = std::string(key) + "=\"";
  if (line.rfind(prefix, 0) != 0) return false;
  const size_t end = line.find('"', prefix.size());
  if (end == std::string::npos) return false;
  std::string value = line.substr(prefix.size(), end - prefix.size());
  // $HOME must end the value or be followed by a slash. "$HOME/Pictures" under "/home/u" becomes
  // "/home/u/Pictures", while "$HOMES/x" stays as it is and is refused below for not being
  // absolute.
  if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
    if (home.empty()) return false;
    value = home + value.substr(5);
  }
  if (value.empty() || value[0] != '/') return false;
  out = value;
  return true;
}

}  // namespace

std::wstring XdgUserDir(const char* key, const char* defaultLeaf) {
  const char* env = std::getenv(key);
  if (env && env[0] == '/') return Utf8ToWide(env);
  const char* homeVar = std::getenv("HOME");
  const std::string home = homeVar ? homeVar : "";
  const std::wstring config = XdgBase("XDG_CONFIG_HOME", "/.config");
  if (!config.empty()) {
    // A file that cannot be opened yields no lines, which leads to the default leaf below HOME.
    // Otherwise the first usable line wins.
    std::ifstream in(WideToUtf8(config) + "/user-dirs.dirs");
    std::string line, dir;
    while (std::getline(in, line))
      if (UserDirLine(line, key, home, dir)) return Utf8ToWide(dir);
  }
  return home.empty() ? std::wstring() : Utf8ToWide(home + "/" + defaultLeaf);
}

std::wstring PicturesDir() { return XdgUserDir("XDG_PICTURES_DIR", "Pictures"); }
std::wstring DesktopDir() { return XdgUserDir("XDG_DESKTOP_DIR", "Desktop"); }

std::wstring LocalAppDataBase() { return XdgBase("XDG_DATA_HOME", "/.local/share"); }
std::wstring AppDataDir() { return Join(LocalAppDataBase(), L"Pellavo"); }
std::wstring CacheDir() { return Join(XdgBase("XDG_CACHE_HOME", "/.cache"), L"Pellavo"); }
std::wstring ConfigDir() { return Join(XdgBase("XDG_CONFIG_HOME", "/.config"), L"Pellavo"); }

std::wstring PrivateRuntimeDir() {
  std::string dir;
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (rt && rt[0] == '/') {
    dir = std::string(rt) + "/Pellavo";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    // The temporary folder is shared between users, so the name carries the user id to keep them
    // apart.
    dir = base + "/Pellavo-" + std::to_string(geteuid());
  }
  if (!EnsurePrivateDir(dir)) return {};
  return Utf8ToWide(dir);
}

std::wstring ProgramFolder(const void* anchor) {
  std::string path;
  if (anchor) {
    Dl_info info{};
    if (dladdr(anchor, &info) && info.dli_fname) {
      char resolved[PATH_MAX];
      // Links are resolved, so the folder is that of the real file and not of a link to it.
      if (realpath(info.dli_fname, resolved)) path = resolved;
    }
  }
  if (path.empty()) path = StartExecutable();
  if (path.empty()) return {};
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A file directly under the root keeps "/" as its folder instead of an empty string.
  const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
  // An installed program lives in <prefix>/bin and keeps its files in <prefix>/share/pellavo;
  // in the build tree they lie beside it.
  constexpr std::string_view kBin = "/bin";
  // "/usr/bin" leads to "/usr/share/pellavo". The folder must be longer than "/bin", so "/bin"
  // itself, with no prefix before it, is returned unchanged.
  if (folder.size() > kBin.size() && folder.compare(folder.size() - kBin.size(), kBin.size(), kBin) == 0) {
    const std::string shared = folder.substr(0, folder.size() - kBin.size()) + "/share/pellavo";
    struct stat st {};
    if (stat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Utf8ToWide(shared);
  }
  return Utf8ToWide(folder);
}

bool GetEnv(const char* name, std::wstring& value) {
  const char* v = std::getenv(name);
  if (!v) return false;
  value = Utf8ToWide(v);
  return true;
}

bool CreateFolders(const std::wstring& path) {
  if (path.empty()) return false;
  const std::string p = WideToUtf8(path);
  // Makes each prefix in turn: "/a/b" gives "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 skips
  // the empty prefix before a leading slash.
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      const std::string part = p.substr(0, i);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  // EEXIST is also the answer for a plain file, so the end result is checked here. stat follows
  // links, so a link to a folder counts as one.
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plat
