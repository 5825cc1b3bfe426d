#include "shell/menu/open_command.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>

#include "platform/sys/process.h"
#include "platform/text/text.h"

extern char** environ;

namespace vrellmenu {

namespace {

constexpr const wchar_t* kArchiveExtensions[] = {
    L"zip", L"zipx", L"7z",  L"rar",  L"tar", L"gz",   L"tgz",  L"bz2", L"tbz", L"tbz2", L"xz",  L"txz",
    L"zst", L"zstd", L"tzst", L"lz4", L"lzma", L"lzh", L"lha",  L"arj", L"cab", L"iso",  L"wim", L"z",
    L"cbz", L"cbr",  L"cb7", L"cbt",  L"cbgz", L"apk", L"jar",  L"pak", L"pk3", L"pk4",  L"alz", L"egg"};

size_t Chars(const std::string& path) { return plat::Utf8ToWide(path).size(); }

}  // namespace

bool IsArchiveExtension(const std::wstring& lowerExt) {
  for (const wchar_t* e : kArchiveExtensions)
    if (lowerExt == e) return true;
  return false;
}

bool IsFolderSelection(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsArchiveSelection(const std::string& path) {
  if (IsFolderSelection(path)) return false;
  const std::wstring wide = plat::Utf8ToWide(path);
  const size_t dot = wide.find_last_of(L'.');
  const size_t slash = wide.find_last_of(L'/');
  if (dot == std::wstring::npos || dot + 1 >= wide.size() || (slash != std::wstring::npos && slash > dot))
    return false;
  std::wstring ext = wide.substr(dot + 1);
  for (wchar_t& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return IsArchiveExtension(ext);
}

std::vector<std::string> ViewerArguments(const std::string& viewer, const std::vector<std::string>& selection) {
  std::vector<std::string> args;
  if (selection.empty()) return args;
  args.push_back(selection.front());
  size_t length = Chars(viewer) + 2 + 1 + Chars(selection.front()) + 2;
  if (selection.size() > 1 && IsFolderSelection(selection.front())) {
    for (size_t i = 1; i < selection.size(); ++i) {
      const size_t n = Chars(selection[i]);
      if (length + n + 3 > kMaxCommandChars) break;
      args.push_back(selection[i]);
      length += n + 3;
    }
  }
  return args;
}

std::string ViewerPath() {
  const std::string& self = plat::StartExecutable();
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash) + "/Pellavo";
}

bool StartViewer(const std::string& viewer, const std::vector<std::string>& arguments, std::string* why) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(viewer.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, viewer.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (why) *why = std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace vrellmenu
