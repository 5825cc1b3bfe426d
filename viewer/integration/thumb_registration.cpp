/*
 * Claims thumbnail types for the host program beside the viewer and takes the claims back. The
 * state lives in two places that must agree: the thumbnailer file, which names the host and lists
 * types, and a backup key with a subkey per claimed extension. Registering writes the host first,
 * then the extension; the cleanup pass compares both places under the user lock and drops what
 * stands in one alone.
 */
#include "viewer/integration/thumb_registration.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/shellreg/mime_types.h"
#include "platform/shellreg/shell_keys.h"
#include "platform/shellreg/thumbnailer_file.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"

using foundation::Lang;

namespace integration {

namespace {

const std::wstring kBackupKey = L"Software\\Pellavo\\ThumbBackup";
constexpr const wchar_t* kLegacy[] = {L"svgz", L"cbz", L"cbr", L"cb7", L"cbt"};

std::string Host() { return plat::WideToUtf8(ThumbnailDllPath()); }

// The claims of the host beside the viewer, reporting into `report` (may be null).
shellreg::ThumbnailClaims Claims(std::wstring* report) {
  shellreg::ClaimReport lines;
  // Without a report the callback stays empty. With one it keeps the bare pointer, so the caller's
  // string must outlive the returned claims object.
  if (report)
    lines = [report](const std::wstring& ext, const std::string& type, const char* key, const std::wstring& value) {
      *report += ext + L" [" + plat::Utf8ToWide(type) + L"] " + Lang(key);
      if (!value.empty()) *report += L" " + value;
      *report += L"\r\n";
    };
  return shellreg::ThumbnailClaims(Host(), lines);
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

std::wstring ThumbnailDllPath() {
  const std::wstring folder = ModuleFolder();
  return folder.empty() ? std::wstring() : folder + L"/pellavo-thumbnailer";
}

bool IsProviderClassRegisteredTo(const std::wstring& dllPath) {
  return shellreg::ThumbnailClaims(plat::WideToUtf8(dllPath)).IsProviderClassRegistered(!dllPath.empty());
}

bool RegisterProviderClass(const std::wstring& dllPath) {
  return shellreg::ThumbnailClaims(plat::WideToUtf8(dllPath)).RegisterProviderClass();
}

void RegisterThumbnailExtension(const std::wstring& ext, std::wstring* report) {
  Claims(report).RegisterExtension(ext);
}

bool RegisterThumbnailProvider(const std::vector<std::wstring>& exts, std::wstring* report) {
  const std::wstring host = ThumbnailDllPath();
  if (host.empty() || !shellreg::IsExecutableFile(plat::WideToUtf8(host))) {
    if (report) *report += std::wstring(Lang("Shell.ThumbDllMissing")) + L"\r\n";
    return false;
  }
  bool ok = true;
  for (const std::wstring& ext : exts) {
    // The host is written again for each extension. A failure spoils the result, but the remaining
    // extensions are still tried.
    if (!ext.empty() && RegisterProviderClass(host)) {
      RegisterThumbnailExtension(ext, report);
      // RegisterThumbnailExtension returns nothing, so success is read back. An empty `exts` skips
      // the loop and gives true.
      if (!IsThumbnailHandlerFor(ext)) ok = false;
    } else {
      ok = false;
    }
  }
  return ok;
}

bool IsThumbnailHandlerFor(const std::wstring& ext) { return Claims(nullptr).IsHandlerFor(ext); }

std::string ThumbnailTypeOf(const std::wstring& ext) {
  const std::string claimed = shellreg::ThumbnailClaims::ClaimedType(ext);
  return claimed.empty() ? shellreg::ExtensionType(plat::WideToUtf8(ext)) : claimed;
}

bool UnregisterThumbnailExtension(const std::wstring& ext, std::wstring* report) {
  return Claims(report).UnregisterExtension(ext, EffectiveThumbnailExtensions());
}

int RemoveLegacyThumbnailExtensions() {
  int count = 0;
  for (const wchar_t* ext : kLegacy) {
    // Extensions this host does not hold are passed over, which leaves other programs' claims
    // alone and out of the count.
    if (!IsThumbnailHandlerFor(ext)) continue;
    UnregisterThumbnailExtension(ext, nullptr);
    ++count;
  }
  return count;
}

// With types A and B in our file and claims for A and C, C's subkey goes, B leaves the file, and
// the count before the legacy step is 2.
int RemoveEmptyThumbnailKeys() {
  const double start = perf::NowMs();
  int removed = 0;
  const std::vector<std::wstring> list = EffectiveThumbnailExtensions();
  size_t scanned = list.size();
  {
    shellreg::UserLock lock;
    shellreg::ThumbnailerFile file;
    // A file that cannot be read or names another host clears `ours`: the loop then drops all
    // claims, and this block leaves the file as it stands.
    const bool ours = shellreg::ReadThumbnailer(shellreg::UserThumbnailerPath(), file) &&
                      shellreg::NamesHost(file, Host());
    std::vector<std::string> held;
    for (const std::wstring& ext : shellkeys::Subkeys(kBackupKey)) {
      const std::string type = shellreg::ThumbnailClaims::ClaimedType(ext);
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
      // Rewritten only on a difference, so a pass with nothing to drop does not touch the file.
      if (types != file.types) Claims(nullptr).WriteTypes(types);
    }
    if (shellkeys::Subkeys(kBackupKey).empty()) shellkeys::DeleteTree(kBackupKey);
  }
  // The lock's scope has ended here. An extension list taken from the environment skips the legacy
  // step.
  if (!ThumbnailExtensionsFromEnvironment()) {
    removed += RemoveLegacyThumbnailExtensions();
    scanned += 95;
  }
  perf::Log("shell", "thumb-emptykey scan=%zu removed=%d %.2fms", scanned, removed, perf::NowMs() - start);
  return removed;
}

}  // namespace integration
