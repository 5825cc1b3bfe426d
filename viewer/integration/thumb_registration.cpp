#include "viewer/integration/thumb_registration.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/text/text.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/integration/shell_keys.h"

namespace {

const std::wstring kBackupKey = L"Software\\Pellavo\\ThumbBackup";
constexpr const wchar_t* kDefaults[] = {L"avif", L"avifs", L"jxl", L"psd", L"psb", L"qoi", L"tga",
                                        L"pcx",  L"pnm",   L"ppm", L"pgm", L"pbm", L"j2k", L"jp2",
                                        L"j2c",  L"jpc",   L"jpf", L"jpx", L"jpm", L"hdr"};
constexpr const wchar_t* kLegacy[] = {L"svgz", L"cbz", L"cbr", L"cb7", L"cbt"};

std::string Host() { return plat::WideToUtf8(ThumbnailDllPath()); }

void Report(std::wstring* report, const std::wstring& ext, const std::string& type, const char* key,
            const std::wstring& value = {}) {
  if (!report) return;
  *report += ext + L" [" + plat::Utf8ToWide(type) + L"] " + Lang(key);
  if (!value.empty()) *report += L" " + value;
  *report += L"\r\n";
}

// The claimed type of an extension; empty when there is no usable claim.
std::string ClaimedType(const std::wstring& ext) {
  std::wstring type;
  if (!shellkeys::ReadString(kBackupKey + L"\\" + ext, L"type", type)) return {};
  const std::string t = plat::WideToUtf8(type);
  return t.find('/') == std::string::npos ? std::string() : t;
}

// The types every recorded claim but `except` holds.
std::vector<std::string> OtherClaimedTypes(const std::wstring& except) {
  std::vector<std::string> types;
  for (const std::wstring& ext : shellkeys::Subkeys(kBackupKey)) {
    if (ext == except) continue;
    const std::string t = ClaimedType(ext);
    if (!t.empty()) types.push_back(t);
  }
  return types;
}

bool WriteTypes(const std::vector<std::string>& types) {
  const std::string path = shellreg::UserThumbnailerPath();
  if (types.empty()) return shellreg::RemoveFile(path);
  return shellreg::ReplaceFile(path, shellreg::ThumbnailerText(Host(), types));
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

ThumbnailExtensionList ParseThumbnailExtensionList(const char* value) {
  ThumbnailExtensionList list;
  if (!value) return list;
  const std::wstring text = plat::Utf8ToWide(value);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring piece = text.substr(start, end - start);
    size_t a = 0;
    while (a < piece.size() && (piece[a] == L' ' || piece[a] == L'.')) ++a;
    piece.erase(0, a);
    while (!piece.empty() && piece.back() == L' ') piece.pop_back();
    if (!piece.empty()) list.extensions.push_back(piece);
    start = end + 1;
  }
  list.fromEnvironment = !list.extensions.empty();
  if (!list.fromEnvironment) list.extensions.clear();
  return list;
}

const ThumbnailExtensionList& ThumbnailExtensions() {
  static const ThumbnailExtensionList list = ParseThumbnailExtensionList(viewerhooks::HookText(viewerhooks::Hook::ThumbExts));
  return list;
}

bool ThumbnailExtensionsFromEnvironment() { return ThumbnailExtensions().fromEnvironment; }

std::vector<std::wstring> EffectiveThumbnailExtensions() {
  const ThumbnailExtensionList& list = ThumbnailExtensions();
  if (list.fromEnvironment) return list.extensions;
  return std::vector<std::wstring>(std::begin(kDefaults), std::end(kDefaults));
}

std::wstring ThumbnailDllPath() {
  const std::wstring folder = ModuleFolder();
  return folder.empty() ? std::wstring() : folder + L"/pellavo-thumbnailer";
}

bool IsProviderClassRegisteredTo(const std::wstring& dllPath) {
  shellreg::ThumbnailerFile file;
  if (!shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file) || file.tryExec.empty()) return false;
  return dllPath.empty() || file.tryExec == plat::WideToUtf8(dllPath);
}

bool RegisterProviderClass(const std::wstring& dllPath) {
  if (dllPath.empty() || !shellreg::WritesAllowed()) return false;
  shellreg::UserLock lock;
  shellreg::ThumbnailerFile file;
  shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file);
  if (file.tryExec == plat::WideToUtf8(dllPath)) return true;
  if (file.types.empty()) return true;  // nothing to point yet: the first claim writes the file
  return shellreg::ReplaceFile(shellreg::UserThumbnailerPath(),
                               shellreg::ThumbnailerText(plat::WideToUtf8(dllPath), file.types));
}

void RegisterThumbnailExtension(const std::wstring& ext, std::wstring* report) {
  if (ext.empty() || !shellreg::WritesAllowed()) return;
  shellreg::UserLock lock;
  const std::string type = assocmime::TypeOf(ext);
  if (type.empty() || IsThumbnailHandlerFor(ext)) return;  // already ours: nothing to write or report
  const std::wstring key = kBackupKey + L"\\" + ext;
  for (const std::string& other : shellreg::OtherThumbnailers(type))
    Report(report, ext, type, "Shell.ReportOverwritten", plat::Utf8ToWide(other));
  shellreg::ThumbnailerFile file;
  shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file);
  const bool hadClaim = ClaimedType(ext) == type;
  if (!hadClaim) {
    std::wstring others;
    for (const std::string& o : shellreg::OtherThumbnailers(type)) others += plat::Utf8ToWide(o) + L";";
    shellkeys::WriteString(key, L"type", plat::Utf8ToWide(type));
    shellkeys::WriteString(key, L"others", others);
  }
  std::vector<std::string> types = file.tryExec == Host() ? file.types : std::vector<std::string>();
  if (file.tryExec != Host())
    for (const std::string& t : OtherClaimedTypes(ext))
      if (!Contains(types, t)) types.push_back(t);
  if (!Contains(types, type)) types.push_back(type);
  if (file.tryExec == Host() && types == file.types) return;
  if (!WriteTypes(types)) {
    if (!hadClaim) shellkeys::DeleteTree(key);
    Report(report, ext, type, "Shell.ReportRollback");
  }
}

bool RegisterThumbnailProvider(const std::vector<std::wstring>& exts, std::wstring* report) {
  const std::wstring host = ThumbnailDllPath();
  if (host.empty() || !shellreg::IsExecutableFile(plat::WideToUtf8(host))) {
    if (report) *report += std::wstring(Lang("Shell.ThumbDllMissing")) + L"\r\n";
    return false;
  }
  bool ok = true;
  for (const std::wstring& ext : exts) {
    if (!ext.empty() && RegisterProviderClass(host)) {
      RegisterThumbnailExtension(ext, report);
      if (!IsThumbnailHandlerFor(ext)) ok = false;
    } else {
      ok = false;
    }
  }
  return ok;
}

bool IsThumbnailHandlerFor(const std::wstring& ext) {
  if (ext.empty()) return false;
  const std::string type = ClaimedType(ext);
  if (type.empty()) return false;
  shellreg::ThumbnailerFile file;
  if (!shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file)) return false;
  return shellreg::NamesHost(file, Host()) && Contains(file.types, type);
}

bool UnregisterThumbnailExtension(const std::wstring& ext, std::wstring* report) {
  if (ext.empty()) return false;
  if (!shellreg::WritesAllowed()) return false;
  shellreg::UserLock lock;
  const std::string claimed = ClaimedType(ext);
  const std::string type = claimed.empty() ? assocmime::TypeOf(ext) : claimed;
  shellreg::ThumbnailerFile file;
  const bool hasFile = shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file);
  bool ok = true;
  if (hasFile && !shellreg::NamesHost(file, Host())) {
    if (Contains(file.types, type)) Report(report, ext, type, "Shell.ReportChangedByOther");
  } else if (hasFile && Contains(file.types, type)) {
    if (claimed.empty()) Report(report, ext, type, "Shell.ReportOrphanRemoved");
    if (!Contains(OtherClaimedTypes(ext), type)) {
      std::vector<std::string> types = file.types;
      types.erase(std::remove(types.begin(), types.end(), type), types.end());
      ok = WriteTypes(types);
    }
  }
  shellkeys::DeleteTree(kBackupKey + L"\\" + ext);
  bool any = false;
  for (const std::wstring& e : EffectiveThumbnailExtensions()) any = any || IsThumbnailHandlerFor(e);
  if (!any && OtherClaimedTypes(L"").empty()) {
    shellreg::ThumbnailerFile now;
    if (shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), now) && shellreg::NamesHost(now, Host()))
      shellreg::RemoveFile(shellreg::UserThumbnailerPath());
    shellkeys::DeleteTree(kBackupKey);
  }
  return ok;
}

int RemoveLegacyThumbnailExtensions() {
  int count = 0;
  for (const wchar_t* ext : kLegacy) {
    if (!IsThumbnailHandlerFor(ext)) continue;
    UnregisterThumbnailExtension(ext, nullptr);
    ++count;
  }
  return count;
}

int SweepEmptyThumbnailKeys() {
  const double start = perf::NowMs();
  int removed = 0;
  const std::vector<std::wstring> list = EffectiveThumbnailExtensions();
  size_t scanned = list.size();
  {
    shellreg::UserLock lock;
    shellreg::ThumbnailerFile file;
    const bool ours = shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file) &&
                      shellreg::NamesHost(file, Host());
    std::vector<std::string> held;
    for (const std::wstring& ext : shellkeys::Subkeys(kBackupKey)) {
      const std::string type = ClaimedType(ext);
      if (type.empty() || !ours || !Contains(file.types, type)) {
        shellkeys::DeleteTree(kBackupKey + L"\\" + ext);
        ++removed;
      } else {
        held.push_back(type);
      }
    }
    if (ours) {
      std::vector<std::string> types;
      for (const std::string& t : file.types)
        if (Contains(held, t)) types.push_back(t);
        else ++removed;
      if (types != file.types) WriteTypes(types);
    }
    if (shellkeys::Subkeys(kBackupKey).empty()) shellkeys::DeleteTree(kBackupKey);
  }
  if (!ThumbnailExtensionsFromEnvironment()) {
    removed += RemoveLegacyThumbnailExtensions();
    scanned += 95;
  }
  perf::Log("shell", "thumb-emptykey scan=%zu removed=%d %.2fms", scanned, removed, perf::NowMs() - start);
  return removed;
}
