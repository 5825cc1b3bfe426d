/*
 * Keeps the favourite and recent folders, the back and forward history and the last folder, all
 * held in the shared pane state. The two folder lists are loaded together at the pane's start and
 * written back whole to numbered settings, while the history stays in memory. A navigation passes
 * through OnLocationChanged, which updates the recent folders, arms the timer for the last folder,
 * reveals the location in the tree and refreshes the frame; SaveLastFolder makes the delayed
 * write. The rest are helpers for known folders, size texts and small files.
 */
#include "viewer/explorer/pane/pane_lists.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/read/meta_text.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {
namespace {

constexpr const wchar_t* kExplorerKey = L"Software\\Pellavo\\Explorer";
constexpr size_t kMaxValueChars = 1023;  // the 1024-character buffer with its terminator

bool IsEntryPath(const std::wstring& path) { return ArchivePartOf(path) != path; }

bool IsDirectory(const std::wstring& path) {
  const DWORD a = plat::ShellPathAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& path) {
  for (const std::wstring& p : list)
    if (p == path) return true;
  return false;
}

std::wstring SlotName(const wchar_t* stem, int n) {
  wchar_t name[32];
  std::swprintf(name, 32, L"%ls%d", stem, n);
  return name;
}

// Every slot, the unused ones emptied, in one write of the store.
void SaveNumbered(const wchar_t* stem, const std::vector<std::wstring>& list, int slots) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  values.reserve(static_cast<size_t>(slots));
  // A list of three with 20 slots fills FavDir0 to FavDir2 and writes empty text to FavDir3 to
  // FavDir19; otherwise a removed entry would come back at the next load.
  for (int n = 0; n < slots; ++n)
    values.emplace_back(SlotName(stem, n),
                        static_cast<size_t>(n) < list.size() ? list[static_cast<size_t>(n)] : std::wstring());
  explorer::WriteExplorerStrings(values);
}

void LoadNumbered(const wchar_t* stem, std::vector<std::wstring>& list, int slots) {
  list.clear();
  std::vector<std::wstring> names;
  names.reserve(static_cast<size_t>(slots));
  for (int n = 0; n < slots; ++n) names.push_back(SlotName(stem, n));
  // Gaps close up: with only slots 0 and 2 filled the list has two entries, and the next save puts
  // them in slots 0 and 1. An overlong value is dropped, not cut, since a shortened path would
  // name another place.
  for (std::wstring& value : ReadExplorerStrings(names))
    if (!value.empty() && value.size() <= kMaxValueChars) list.push_back(std::move(value));
}

}  // namespace

std::wstring ReadExplorerStringBounded(const wchar_t* valueName, size_t maxChars) {
  std::wstring text = ReadExplorerString(valueName);
  return text.size() > maxChars ? std::wstring() : text;
}

void SaveFavorites() { SaveNumbered(L"FavDir", Pane().favDirs, kMaxFavorites); }
void SaveRecentFolders() { SaveNumbered(L"RecentDir", Pane().recentDirs, kMaxRecentFolders); }

// Expects favDirs to be loaded already: it appends to that list and saves it whole, so running it
// on an unread list would overwrite the stored favourites.
void SeedFavoritesOnce() {
  DWORD seeded = 0;
  if (explorer::ReadExplorerDword(L"FavSeeded", seeded) && seeded != 0) return;
  PaneState& pane = Pane();
  std::wstring candidates[3];
  const std::wstring documents = KnownFolderPath(KnownFolder::Documents);
  if (!documents.empty()) candidates[0] = documents + L"/카카오톡 받은 파일";
  const std::wstring profile = KnownFolderPath(KnownFolder::Profile);
  if (!profile.empty()) candidates[1] = profile + L"/네이버 MYBOX";
  candidates[2] = KnownFolderPath(KnownFolder::Downloads);
  for (const std::wstring& c : candidates) {
    // The slow-drive test stands before IsDirectory, so a folder on a slow drive is skipped
    // without a query.
    if (c.empty() || IsSlowDrivePath(c) || IsEntryPath(c) || !IsDirectory(c)) continue;
    if (Contains(pane.favDirs, c) || pane.favDirs.size() >= static_cast<size_t>(kMaxFavorites)) continue;
    pane.favDirs.push_back(c);
  }
  SaveFavorites();
  explorer::WriteExplorerDword(L"FavSeeded", 1);
  perf::Log("uimode", "list favorites seeded n=%zu", pane.favDirs.size());
}

void LoadLocationLists() {
  PaneState& pane = Pane();
  LoadNumbered(L"FavDir", pane.favDirs, kMaxFavorites);
  SeedFavoritesOnce();
  LoadNumbered(L"RecentDir", pane.recentDirs, kMaxRecentFolders);
}

void AddRecentFolder(const std::wstring& path) {
  if (IsShellLocation(path)) return;
  // A location inside an archive is remembered as the archive itself. The result is a copy, so
  // erasing from the list below cannot change it even if `path` refers to one of the entries.
  const std::wstring folder = ArchivePartOf(path);
  if (folder.empty()) return;
  // Slow drives are remembered without being touched.
  if (!IsSlowDrivePath(folder) && plat::ShellPathAttributes(folder) == INVALID_FILE_ATTRIBUTES) return;
  std::vector<std::wstring>& list = Pane().recentDirs;
  // Erasing first moves a known folder to the front instead of listing it twice; a sixteenth
  // folder pushes out the oldest.
  std::erase(list, folder);
  list.insert(list.begin(), folder);
  if (list.size() > static_cast<size_t>(kMaxRecentFolders)) list.resize(kMaxRecentFolders);
  SaveRecentFolders();
}

void PushHistory(const std::wstring& location) {
  PaneState& pane = Pane();
  std::vector<std::wstring>& h = pane.history;
  // A new location drops the forward entries: at position 1 of four, two stay, the new one becomes
  // the third and histPos is 2. The cut comes before the duplicate test, so that the last entry
  // compared is the current one.
  if (pane.histPos >= 0 && static_cast<size_t>(pane.histPos) + 1 < h.size())
    h.resize(static_cast<size_t>(pane.histPos) + 1);
  if (!h.empty() && h.back() == location) {
    pane.histPos = static_cast<int>(h.size()) - 1;
    return;
  }
  h.push_back(location);
  if (h.size() > static_cast<size_t>(kMaxHistory)) h.erase(h.begin());
  pane.histPos = static_cast<int>(h.size()) - 1;
}

void RefreshFrameChrome() {
  explorer::FrameState& frame = explorer::Frame();
  AppContext* app = Pane().ctx;
  if (!app || !*explorer::host::Link(*app).framed) return;
  // The pane's state behind the status texts is not among the status inputs; the toolbar
  // states are, through the snapshot, so they and the band layout are left to it.
  if (frame.frameWindow) explorer::InvalidateChromeStatus();
  explorer::RefreshChrome(*app);
}

void OnLocationChanged(AppContext& ctx, bool chromeLater) {
  PaneState& pane = Pane();
  AddRecentFolder(pane.loc);
  // Only a plain folder is kept as the last folder, not an archive's inside or a shell location. A
  // slow one is accepted untested, so navigation does not wait for it.
  if (!pane.loc.empty() && !IsEntryPath(pane.loc) && !IsShellLocation(pane.loc) &&
      (IsSlowDrivePath(pane.loc) || IsDirectory(pane.loc))) {
    pane.pendingLastFolder = pane.loc;
    // Setting the same timer id again restarts its two seconds, so quick browsing through several
    // folders ends in one write.
    if (pane.frameWindow) SetTimer(pane.frameWindow, kLastFolderTimer, kLastFolderDelayMs, nullptr);
  }
  if (pane.created) FolderTree().RevealPath(pane.loc);
  if (!chromeLater) RefreshFrameChrome();
}

void SaveLastFolder() {
  PaneState& pane = Pane();
  // The timer is stopped even when nothing is pending, and the path is cleared at the end, so a
  // second call writes nothing.
  if (pane.frameWindow) KillTimer(pane.frameWindow, kLastFolderTimer);
  if (pane.pendingLastFolder.empty()) return;
  if (!regsettings::WritesSuppressed()) WriteExplorerString(L"LastFolder", pane.pendingLastFolder);
  perf::Log("uimode", "list lastfolder saved %ls", pane.pendingLastFolder.c_str());
  pane.pendingLastFolder.clear();
}

std::wstring KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Documents: return plat::XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Downloads: return plat::XdgUserDir("XDG_DOWNLOAD_DIR", "Downloads");
    case KnownFolder::Pictures: return plat::PicturesDir();
    case KnownFolder::Profile: {
      std::wstring home;
      return plat::GetEnv("HOME", home) ? home : std::wstring();
    }
  }
  return {};
}

// The digits come from metadata::FixedText (std::to_chars): glibc's wide printf of a double
// costs several microseconds, and the status texts are made again at every change of the list.
std::wstring FormatByteSize(std::uint64_t bytes) {
  const double b = static_cast<double>(bytes);
  std::wstring text;
  const char* unit = "Common.UnitKB";
  // The unit follows the exact byte count, not the rounded text: 1,048,575 bytes still show as
  // 1024 kilobytes, 1,048,576 as 1.0 megabytes. A file of 100 bytes shows as 0 kilobytes.
  if (bytes >= (1ull << 30)) {
    text = metadata::FixedText(b / (1ull << 30), 2);
    unit = "Common.UnitGB";
  } else if (bytes >= (1ull << 20)) {
    text = metadata::FixedText(b / (1ull << 20), 1);
    unit = "Common.UnitMB";
  } else {
    text = metadata::FixedText(b / (1ull << 10), 0);
  }
  text += L' ';
  text += Lang(unit);
  return text;
}

std::wstring TempFilePath(const wchar_t* fileName) {
  const std::wstring dir = plat::PrivateRuntimeDir();
  if (dir.empty() || !fileName) return {};
  return dir.back() == L'/' ? dir + fileName : dir + L"/" + fileName;
}

std::wstring ReadTextFileUtf8(const std::wstring& path, std::uint32_t* error) {
  constexpr size_t kLimit = 64 * 1024;
  std::string bytes;
  int code = 0;
  bool ok = false;
  // Only an interrupted or momentarily unready read is tried again, ten attempts in all with a
  // pause of 20 ms after each; other errors end the loop at once.
  for (int attempt = 0; attempt < 10; ++attempt) {
    ok = plat::shellfs::ReadSmallFile(plat::PathToOs(path), kLimit, &bytes, &code);
    if (ok || (code != EINTR && code != EAGAIN)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ok) {
    std::string_view text(bytes);
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // One invalid sequence fails the whole text with EILSEQ; no part of it is returned.
    if (!plat::IsValidUtf8(text)) {
      code = EILSEQ;
      ok = false;
    } else {
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
      bytes.assign(text);
    }
  }
  if (error) *error = static_cast<std::uint32_t>(code);
  return ok ? plat::Utf8ToWide(bytes) : std::wstring();
}

}  // namespace explorer
