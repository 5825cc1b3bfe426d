/*
 * Registers the viewer with the desktop through a desktop entry and a MIME package in the user's
 * data folder, and makes it the default for chosen types or undoes that. EnsureRegistrationCurrent
 * probes the stored stamps and the files, and runs EnsureRegisteredApplication only when something
 * differs. The probe rebuilds the expected texts with the same helpers that write them, so both
 * sides must change together. SetDefaultForExtensions records the earlier defaults under the
 * backup key, and RemoveAssociations restores from those records and drops them. Changes to the
 * files are made under shellreg::UserLock.
 */
#include "viewer/integration/app_registration.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "platform/shellreg/db_tools.h"
#include "platform/shellreg/default_apps.h"
#include "platform/shellreg/key_file.h"
#include "platform/shellreg/mime_cache.h"
#include "platform/shellreg/mime_types.h"
#include "platform/shellreg/mimeapps.h"
#include "platform/shellreg/xdg_files.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/integration/assoc_types.h"
#include "platform/shellreg/shell_keys.h"

using foundation::Lang;

namespace integration {

namespace {

// Stored after a registration and compared by ProbeRegistration: raising either number makes
// existing registrations stale. A new kRegVer also forces a refresh of the databases.
constexpr DWORD kRegVer = 4;
constexpr DWORD kAppVer = 20100;
// Holds one value per MIME type with the default line it had before, plus the origin value below.
const std::wstring kBackupKey = L"Software\\Pellavo\\AssocBackup";
// The leading backslash keeps this name apart from the MIME types that name the other values.
constexpr const wchar_t* kOriginValue = L"\\FileOrigin";

std::string ExecLine(const std::wstring& exe) {
  // Quoting comes first and escaping second, because a reader of the entry undoes them in the
  // reverse order. %F stays outside the quotes, as a field code for the list of files.
  return shellreg::EscapeValue(shellreg::QuoteExecArgument(plat::WideToUtf8(exe)) + " %F");
}

// The types of the table's extensions, each once, in table order.
std::vector<std::string> TableTypes(const AssocType* rows, size_t count) {
  // A linear search instead of a set keeps the table's order, so the same table gives the same
  // text and WriteIfChanged sees no false difference.
  std::vector<std::string> types;
  for (size_t i = 0; i < count; ++i) {
    const std::string t = integration::TypeOf(rows[i].extension);
    if (!t.empty() && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  return types;
}

// The extensions list has one item per table row, repeats of a type included, because
// ProbeRegistration compares its length with the row count.
std::string DesktopEntryText(const std::wstring& exe, const AssocType* rows, size_t count) {
  std::string types, exts;
  for (const std::string& t : TableTypes(rows, count)) types += t + ";";
  for (size_t i = 0; i < count; ++i) exts += plat::WideToUtf8(rows[i].extension) + ";";
  return "[Desktop Entry]\nType=Application\nName=Pellavo\nGenericName=" +
         shellreg::EscapeValue(plat::WideToUtf8(Lang("Assoc.FriendlyAppName"))) + "\nComment=" +
         shellreg::EscapeValue(plat::WideToUtf8(Lang("Assoc.AppDescription"))) + "\nExec=" + ExecLine(exe) +
         "\nIcon=pellavo\nTerminal=false\nCategories=Graphics;Viewer;\nMimeType=" + types +
         "\nX-Pellavo-Extensions=" + exts + "\n";
}

// Covers just the extensions for which OwnGlob asks for a pattern; the type's name is passed along
// only for a new type. Empty when there are none, which callers take to mean that no package file
// should exist.
std::string MimePackage(const AssocType* rows, size_t count) {
  std::vector<shellreg::OwnGlob> globs;
  for (size_t i = 0; i < count; ++i) {
    std::string type;
    bool newType = false;
    if (!integration::OwnGlob(rows[i].extension, type, newType)) continue;
    globs.push_back({plat::WideToUtf8(rows[i].extension), type,
                     newType ? plat::WideToUtf8(rows[i].typeName) : std::string()});
  }
  return globs.empty() ? std::string() : shellreg::MimePackageText(globs);
}

// A system entry "pellavo.desktop" that runs this very program: the machine's registration.
bool MachineRegistered(const std::wstring& exe) {
  const std::string exec = ExecLine(exe);
  for (const std::string& dir : shellreg::DataDirs()) {
    std::string bytes;
    if (shellreg::ReadSmallFile(dir + "/applications/" + kViewerDesktopId, bytes) != shellreg::ReadResult::kOk)
      continue;
    const shellreg::KeyGroups groups = shellreg::ParseGroups(bytes);
    const auto g = groups.find("Desktop Entry");
    if (g == groups.end()) continue;
    const auto e = g->second.find("Exec");
    if (e == g->second.end()) continue;
    // The installed entry names the program by its path, quoted or not.
    const std::string path = plat::WideToUtf8(exe);
    // The space after the path keeps a longer name from matching: /usr/bin/app does not match an
    // entry that runs /usr/bin/app2.
    if (e->second == exec || e->second.rfind(path + " ", 0) == 0) return true;
  }
  return false;
}

// False when the file already holds this text, so an unchanged registration causes no write and no
// database refresh. A file that cannot be read is written anew.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (shellreg::ReadSmallFile(path, old) == shellreg::ReadResult::kOk && old == text) return false;
  return shellreg::ReplaceFile(path, text);
}

bool RemoveIfPresent(const std::string& path) {
  if (!shellreg::FileExists(path)) return false;
  return shellreg::RemoveFile(path);
}

std::wstring WideOf(const std::string& s) { return plat::Utf8ToWide(s); }

std::string UserMimeCachePath() {
  const std::string home = shellreg::DataHome();
  return home.empty() ? std::string() : home + "/applications/mimeinfo.cache";
}

}  // namespace

std::string UserDesktopEntryPath() {
  const std::string home = shellreg::DataHome();
  return home.empty() ? std::string() : home + "/applications/" + kViewerDesktopId;
}

void EnsureRegisteredApplication() {
  const std::wstring exe = ViewerExePath();
  if (exe.empty()) {
    perf::Log("assoc", "EnsureRegisteredApplication skipped (no Pellavo)");
    return;
  }
  if (!shellreg::WritesAllowed()) return;
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  const double start = perf::NowMs();
  DWORD regVer = 0;
  // True on a first registration or after a change of kRegVer.
  const bool notify = !regsettings::ReadDword(L"AssocRegVer", regVer) || regVer != kRegVer;
  bool desktopChanged = false, mimeChanged = false;
  {
    // Held for the file changes in this block only; RemoveAssociation below takes the lock itself.
    shellreg::UserLock lock;
    const std::string entry = UserDesktopEntryPath();
    // The machine's entry already serves this program, so the user's own copy is removed instead
    // of written.
    if (MachineRegistered(exe)) desktopChanged = RemoveIfPresent(entry);
    else desktopChanged = WriteIfChanged(entry, DesktopEntryText(exe, rows, count));
    // The entry's MimeType is read from the entry itself; a user cache listing it would make
    // the viewer the default of every type it names, where only Associate may.
    if (!entry.empty() && shellreg::DropFromMimeCache(UserMimeCachePath(), kViewerDesktopId))
      perf::Log("assoc", "user mimeinfo.cache entry dropped");
    const std::string package = MimePackage(rows, count);
    const std::string packagePath = shellreg::UserMimePackagePath("pellavo");
    mimeChanged = package.empty() ? RemoveIfPresent(packagePath) : WriteIfChanged(packagePath, package);
  }
  // Gives back the defaults recorded for these three extensions; without a record the call changes
  // nothing.
  for (const wchar_t* ext : {L"gpr", L"cine", L"ico"}) RemoveAssociation(ext);
  // A changed desktop entry alone starts no refresh.
  if (notify || mimeChanged) {
    shellreg::RefreshDatabases(true, false, [](const shellreg::RefreshResult& r) {
      perf::Log("assoc", "databases refreshed mime=%d desktop=%d", r.mime, r.desktop);
    });
  }
  if (notify) regsettings::WriteDword(L"AssocRegVer", kRegVer);
  regsettings::WriteDword(L"AssocRegAppVer", kAppVer);
  perf::Log("assoc", "EnsureRegisteredApplication %.0f ms exts=%zu notify=%d entry=%d appver=%lu",
            perf::NowMs() - start, count, notify ? 1 : 0, desktopChanged ? 1 : 0, static_cast<unsigned long>(kAppVer));
}

// Compares cheapest first: two stored numbers, then the files. `reason` may be null; it names the
// failed stage for the log and means nothing when the result is true.
bool ProbeRegistration(size_t expectedCount, const char** reason) {
  const char* dummy = nullptr;
  const char*& why = reason ? *reason : dummy;
  DWORD v = 0;
  if (!regsettings::ReadDword(L"AssocRegVer", v) || v != kRegVer) {
    why = "stamp";
    return false;
  }
  if (!regsettings::ReadDword(L"AssocRegAppVer", v) || v != kAppVer) {
    why = "appver";
    return false;
  }
  why = "probe";
  const std::wstring exe = ViewerExePath();
  std::string bytes;
  const bool hasEntry = shellreg::ReadSmallFile(UserDesktopEntryPath(), bytes) == shellreg::ReadResult::kOk;
  if (shellreg::MimeCacheNames(UserMimeCachePath(), kViewerDesktopId)) {
    why = "user-cache";
    return false;
  }
  // Mirrors EnsureRegisteredApplication: beside a machine entry, a user entry is a leftover that
  // makes the registration stale.
  if (MachineRegistered(exe)) return !hasEntry;
  if (!hasEntry) return false;
  const shellreg::KeyGroups groups = shellreg::ParseGroups(bytes);
  const auto g = groups.find("Desktop Entry");
  if (g == groups.end()) return false;
  const auto get = [&](const char* key) {
    const auto k = g->second.find(key);
    return k == g->second.end() ? std::string() : k->second;
  };
  // The text is in the interface's language, so after a change of language the entry is seen as
  // stale and written again.
  if (shellreg::UnescapeValue(get("Comment")) != plat::WideToUtf8(Lang("Assoc.AppDescription"))) return false;
  const std::vector<std::string> types = shellreg::SplitList(get("MimeType"));
  if (std::find(types.begin(), types.end(), integration::TypeOf(L"jpg")) == types.end()) return false;
  if (get("Exec") != ExecLine(exe)) return false;
  if (shellreg::SplitList(get("X-Pellavo-Extensions")).size() != expectedCount) return false;
  size_t count = 0;
  const AssocType* rows = GetAssocTypes(&count);
  const std::string package = MimePackage(rows, count);
  std::string onDisk;
  const bool hasPackage =
      shellreg::ReadSmallFile(shellreg::UserMimePackagePath("pellavo"), onDisk) == shellreg::ReadResult::kOk;
  // The file must match byte for byte, or be absent when the table needs no package.
  return package.empty() ? !hasPackage : (hasPackage && onDisk == package);
}

void EnsureRegistrationCurrent() {
  size_t count = 0;
  GetAssocTypes(&count);
  const double start = perf::NowMs();
  // Remains the logged reason when the program's path is empty, as the probe is then not run.
  const char* reason = "exe";
  const bool current = !ViewerExePath().empty() && ProbeRegistration(count, &reason);
  const double ms = perf::NowMs() - start;
  if (current) {
    perf::Log("assoc", "registration current (stamp+appver+probe %.1f ms) - skipped", ms);
    return;
  }
  perf::Log("assoc", "registration stale/missing (%s, probe %.1f ms) - registering", reason, ms);
  EnsureRegisteredApplication();
}

void RefreshRegistrationIfRegistered() {
  DWORD v = 0;
  // Without a stamp nothing was ever registered, and a mere refresh must not be what registers it.
  if (!regsettings::ReadDword(L"AssocRegVer", v)) {
    perf::Log("assoc", "registration refresh skipped (never registered)");
    return;
  }
  EnsureRegistrationCurrent();
}

// Returns how many of `exts` open with the viewer afterwards, and marks them in `done`. Extensions
// that share a type are changed once but counted each.
int SetDefaultForExtensions(const std::vector<std::wstring>& exts, std::vector<bool>* done) {
  if (done) done->assign(exts.size(), false);
  std::vector<std::string> types;
  for (const std::wstring& ext : exts) {
    const std::string t = integration::TypeOf(ext);
    if (!t.empty() && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  if (shellreg::WritesAllowed() && !types.empty()) {
    shellreg::UserLock lock;
    std::vector<shellreg::DefaultChange> changes;
    shellreg::FileOrigin origin;
    if (shellreg::PutDefaultFirst(shellreg::UserMimeAppsPath(), types, kViewerDesktopId, changes, origin)) {
      // REG_SZ keeps the earlier line, while REG_NONE records that there was none, so that undoing
      // can tell an empty line from a missing one.
      for (const shellreg::DefaultChange& c : changes)
        shellkeys::WriteString(kBackupKey, WideOf(c.type).c_str(), WideOf(c.line), c.hadLine ? REG_SZ : REG_NONE);
      DWORD was = 0;
      shellkeys::ReadDword(kBackupKey, kOriginValue, was);
      const DWORD bits = (origin.createdFile ? 1u : 0u) | (origin.createdGroup ? 2u : 0u);
      // Bits are only ever added: a stored 1 and a new 2 become 3, while a stored 3 and a new 1
      // write nothing. A later call that finds the file present thus does not erase that an
      // earlier one created it.
      if (bits & ~was) shellkeys::WriteDword(kBackupKey, kOriginValue, was | bits);
    }
  }
  // Read after the change and outside the lock, so the answer is the default really in force, even
  // when writes are not allowed.
  shellreg::DefaultApps apps;
  int count = 0;
  for (size_t i = 0; i < exts.size(); ++i) {
    const std::string t = integration::TypeOf(exts[i]);
    const bool ours = !t.empty() && apps.DefaultFor(t) == kViewerDesktopId;
    if (done) (*done)[i] = ours;
    if (ours) ++count;
  }
  return count;
}

bool SetDefaultForExtension(const wchar_t* ext) {
  std::vector<bool> done;
  SetDefaultForExtensions({ext ? ext : L""}, &done);
  // Safe to index, since `done` gets one element for the single extension, even for a null `ext`,
  // which counts as empty.
  return done[0];
}

// Works by type, so removing one extension also gives back the default of the others that share
// its type. Types without a record are skipped.
bool RemoveAssociations(const std::vector<std::wstring>& exts) {
  if (!shellreg::WritesAllowed()) return true;
  shellreg::UserLock lock;
  std::map<std::wstring, shellkeys::Value> records;
  for (const shellkeys::Value& v : shellkeys::Values(kBackupKey))
    if (v.name != kOriginValue) records[v.name] = v;
  std::vector<shellreg::DefaultChange> asked;
  std::set<std::wstring> names;
  for (const std::wstring& ext : exts) {
    const std::wstring type = WideOf(integration::TypeOf(ext));
    const auto it = records.find(type);
    if (it == records.end() || !names.insert(type).second) continue;
    if (it->second.type != REG_SZ && it->second.type != REG_NONE) continue;  // a junk record restores nothing
    asked.push_back({plat::WideToUtf8(type), it->second.type == REG_SZ, plat::WideToUtf8(it->second.text)});
  }
  if (asked.empty()) return true;
  DWORD bits = 0;
  shellkeys::ReadDword(kBackupKey, kOriginValue, bits);
  // With three records and two asked for, the file's origin is withheld and its bits stay stored;
  // the call that takes the remaining one passes them on and deletes the whole key.
  const bool last = asked.size() == records.size();
  shellreg::FileOrigin origin;
  if (last) origin = {(bits & 1u) != 0, (bits & 2u) != 0};
  std::vector<shellreg::RestoreOutcome> outcomes;
  if (!shellreg::RestoreDefaults(shellreg::UserMimeAppsPath(), asked, kViewerDesktopId, origin, outcomes)) return true;
  // Records go only after the restore succeeded; a failed one returns above and leaves them for
  // another attempt.
  for (const shellreg::DefaultChange& c : asked) shellkeys::DeleteValue(kBackupKey, WideOf(c.type).c_str());
  if (last) shellkeys::DeleteTree(kBackupKey);
  return true;
}

bool RemoveAssociation(const wchar_t* ext) { return RemoveAssociations({ext ? ext : L""}); }

// Looks only at the user's own mimeapps file: 0 when it names no default for the type, 1 when the
// viewer comes first in the list, 2 when another program does.
int QueryUserChoiceState(const wchar_t* ext) {
  std::string bytes;
  if (shellreg::ReadSmallFile(shellreg::UserMimeAppsPath(), bytes) != shellreg::ReadResult::kOk) return 0;
  const shellreg::KeyGroups groups = shellreg::ParseGroups(bytes);
  const auto g = groups.find("Default Applications");
  if (g == groups.end()) return 0;
  const auto k = g->second.find(integration::TypeOf(ext ? ext : L""));
  if (k == g->second.end()) return 0;
  const std::vector<std::string> items = shellreg::SplitList(k->second);
  if (items.empty()) return 0;
  return items.front() == kViewerDesktopId ? 1 : 2;
}

void QueryDefaultAppNames(const std::vector<std::wstring>& exts, std::vector<std::wstring>& names) {
  names.assign(exts.size(), std::wstring());
  if (exts.empty()) return;
  shellreg::DefaultApps apps;
  // Remembers the name per type, so extensions of one type cost a single lookup; those without a
  // type keep an empty name.
  std::map<std::string, std::string> byType;
  for (size_t i = 0; i < exts.size(); ++i) {
    const std::string type = integration::TypeOf(exts[i]);
    if (type.empty()) continue;
    auto it = byType.find(type);
    if (it == byType.end()) it = byType.emplace(type, apps.NameOf(apps.DefaultFor(type))).first;
    names[i] = WideOf(it->second);
  }
}

}  // namespace integration
