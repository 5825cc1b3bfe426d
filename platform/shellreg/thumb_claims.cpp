#include "platform/shellreg/thumb_claims.h"

#include <algorithm>
#include <iterator>

#include "platform/shellreg/mime_types.h"
#include "platform/shellreg/shell_keys.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/sys/hooks.h"
#include "platform/text/text.h"

namespace shellreg {

namespace {

const std::wstring kBackupKey = L"Software\\Pellavo\\ThumbBackup";
constexpr const wchar_t* kDefaults[] = {L"avif", L"avifs", L"jxl", L"psd", L"psb", L"qoi", L"tga",
                                        L"pcx",  L"pnm",   L"ppm", L"pgm", L"pbm", L"j2k", L"jp2",
                                        L"j2c",  L"jpc",   L"jpf", L"jpx", L"jpm", L"hdr"};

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
  return list;
}

const ThumbnailExtensionList& ThumbnailExtensions() {
  static const ThumbnailExtensionList list = ParseThumbnailExtensionList(plat::HookText(plat::Hook::ThumbExts));
  return list;
}

bool ThumbnailExtensionsFromEnvironment() { return ThumbnailExtensions().fromEnvironment; }

std::vector<std::wstring> EffectiveThumbnailExtensions() {
  const ThumbnailExtensionList& list = ThumbnailExtensions();
  if (list.fromEnvironment) return list.extensions;
  return std::vector<std::wstring>(std::begin(kDefaults), std::end(kDefaults));
}

ThumbnailClaims::ThumbnailClaims(std::string host, ClaimReport report)
    : host_(std::move(host)), report_(std::move(report)) {}

void ThumbnailClaims::Report(const std::wstring& ext, const std::string& type, const char* key,
                             const std::wstring& value) const {
  if (report_) report_(ext, type, key, value);
}

std::string ThumbnailClaims::ClaimedType(const std::wstring& ext) {
  std::wstring type;
  if (!shellkeys::ReadString(kBackupKey + L"\\" + ext, L"type", type)) return {};
  const std::string t = plat::WideToUtf8(type);
  return t.find('/') == std::string::npos ? std::string() : t;
}

std::vector<std::wstring> ThumbnailClaims::ClaimedExtensions() { return shellkeys::Subkeys(kBackupKey); }

std::vector<std::string> ThumbnailClaims::OtherClaimedTypes(const std::wstring& except) const {
  std::vector<std::string> types;
  for (const std::wstring& ext : ClaimedExtensions()) {
    if (ext == except) continue;
    const std::string t = ClaimedType(ext);
    if (!t.empty()) types.push_back(t);
  }
  return types;
}

bool ThumbnailClaims::WriteTypes(const std::vector<std::string>& types) const {
  const std::string path = UserThumbnailerPath();
  if (types.empty()) return RemoveFile(path);
  return ReplaceFile(path, ThumbnailerText(host_, types));
}

bool ThumbnailClaims::IsProviderClassRegistered(bool thisHost) const {
  ThumbnailerFile file;
  if (!ReadThumbnailer(UserThumbnailerPath(), file) || file.tryExec.empty()) return false;
  return !thisHost || file.tryExec == host_;
}

bool ThumbnailClaims::RegisterProviderClass() {
  if (host_.empty() || !WritesAllowed()) return false;
  UserLock lock;
  ThumbnailerFile file;
  ReadThumbnailer(UserThumbnailerPath(), file);
  if (file.tryExec == host_) return true;
  if (file.types.empty()) return true;  // nothing to point yet: the first claim writes the file
  return ReplaceFile(UserThumbnailerPath(), ThumbnailerText(host_, file.types));
}

void ThumbnailClaims::RegisterExtension(const std::wstring& ext) {
  if (ext.empty() || !WritesAllowed()) return;
  UserLock lock;
  const std::string type = ExtensionType(plat::WideToUtf8(ext));
  if (type.empty() || IsHandlerFor(ext)) return;  // already ours: nothing to write or report
  const std::wstring key = kBackupKey + L"\\" + ext;
  for (const std::string& other : OtherThumbnailers(type))
    Report(ext, type, "Shell.ReportOverwritten", plat::Utf8ToWide(other));
  ThumbnailerFile file;
  ReadThumbnailer(UserThumbnailerPath(), file);
  const bool hadClaim = ClaimedType(ext) == type;
  if (!hadClaim) {
    std::wstring others;
    for (const std::string& o : OtherThumbnailers(type)) others += plat::Utf8ToWide(o) + L";";
    shellkeys::WriteString(key, L"type", plat::Utf8ToWide(type));
    shellkeys::WriteString(key, L"others", others);
  }
  std::vector<std::string> types = file.tryExec == host_ ? file.types : std::vector<std::string>();
  if (file.tryExec != host_)
    for (const std::string& t : OtherClaimedTypes(ext))
      if (!Contains(types, t)) types.push_back(t);
  if (!Contains(types, type)) types.push_back(type);
  if (file.tryExec == host_ && types == file.types) return;
  if (!WriteTypes(types)) {
    if (!hadClaim) shellkeys::DeleteTree(key);
    Report(ext, type, "Shell.ReportRollback");
  }
}

bool ThumbnailClaims::IsHandlerFor(const std::wstring& ext) const {
  if (ext.empty()) return false;
  const std::string type = ClaimedType(ext);
  if (type.empty()) return false;
  ThumbnailerFile file;
  if (!ReadThumbnailer(UserThumbnailerPath(), file)) return false;
  return NamesHost(file, host_) && Contains(file.types, type);
}

bool ThumbnailClaims::UnregisterExtension(const std::wstring& ext, const std::vector<std::wstring>& listed) {
  if (ext.empty()) return false;
  if (!WritesAllowed()) return false;
  UserLock lock;
  const std::string claimed = ClaimedType(ext);
  const std::string type = claimed.empty() ? ExtensionType(plat::WideToUtf8(ext)) : claimed;
  ThumbnailerFile file;
  const bool hasFile = ReadThumbnailer(UserThumbnailerPath(), file);
  bool ok = true;
  if (hasFile && !NamesHost(file, host_)) {
    if (Contains(file.types, type)) Report(ext, type, "Shell.ReportChangedByOther");
  } else if (hasFile && Contains(file.types, type)) {
    if (claimed.empty()) Report(ext, type, "Shell.ReportOrphanRemoved");
    if (!Contains(OtherClaimedTypes(ext), type)) {
      std::vector<std::string> types = file.types;
      types.erase(std::remove(types.begin(), types.end(), type), types.end());
      ok = WriteTypes(types);
    }
  }
  shellkeys::DeleteTree(kBackupKey + L"\\" + ext);
  bool any = false;
  for (const std::wstring& e : listed) any = any || IsHandlerFor(e);
  if (!any && OtherClaimedTypes(L"").empty()) {
    ThumbnailerFile now;
    if (ReadThumbnailer(UserThumbnailerPath(), now) && NamesHost(now, host_)) RemoveFile(UserThumbnailerPath());
    shellkeys::DeleteTree(kBackupKey);
  }
  return ok;
}

bool ThumbnailClaims::UnregisterAll() {
  if (!WritesAllowed()) return false;
  UserLock lock;
  bool ok = true;
  for (const std::wstring& ext : ClaimedExtensions()) ok = UnregisterExtension(ext, {}) && ok;
  ThumbnailerFile file;
  if (ReadThumbnailer(UserThumbnailerPath(), file) && NamesHost(file, host_))
    ok = RemoveFile(UserThumbnailerPath()) && ok;
  shellkeys::DeleteTree(kBackupKey);
  return ok && !IsProviderClassRegistered(true) && ClaimedExtensions().empty();
}

}  // namespace shellreg
