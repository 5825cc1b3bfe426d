// The chrome's one refresh: a snapshot of the command facts decides the toolbar states, the
// status inputs decide the status texts; both are cached so that an unchanged refresh sends no
// toolbar message, lays nothing out and invalidates nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cwctype>
#include <filesystem>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/rating.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {
namespace {

// Timers are told apart by id within a window, so this number must differ from the ids of the
// frame's other timers.
constexpr UINT_PTR kToastTimer = 154;

bool HasEntrySeparator(const std::wstring& path) { return path.find(L"::") != std::wstring::npos; }

// Sends the checked state along with the enabled state, so a call that leaves `checked` out also
// clears an earlier check mark. Without a toolbar window it does nothing.
void Enable(HWND tb, unsigned command, bool enabled, bool checked = false) {
  if (!tb) return;
  SendMessageW(tb, TB_ENABLEBUTTON, command, enabled ? 1 : 0);
  SendMessageW(tb, TB_CHECKBUTTON, command, checked ? 1 : 0);
}

// Picks the unit by binary thresholds, with KB as the smallest: 1,572,864 bytes give 1.5 with the
// MB unit, while 1,048,575 bytes are still below the MB limit and round to 1024 with the KB unit.
std::wstring FormatSize(std::uint64_t n) {
  wchar_t buf[64];
  if (n >= (1ull << 30))
    std::swprintf(buf, 64, L"%.2f %ls", static_cast<double>(n) / (1ull << 30), Lang("Common.UnitGB"));
  else if (n >= (1ull << 20))
    std::swprintf(buf, 64, L"%.1f %ls", static_cast<double>(n) / (1ull << 20), Lang("Common.UnitMB"));
  else
    std::swprintf(buf, 64, L"%.0f %ls", static_cast<double>(n) / (1ull << 10), Lang("Common.UnitKB"));
  return buf;
}

// The file's last write in local time; empty for an entry inside an archive, for a path on a
// slow mount (never touched on the UI thread) and when the file cannot be read.
std::wstring DateText(const std::wstring& path) {
  // This test has to come before the file system is queried, since the query itself could block on
  // a slow mount.
  if (path.empty() || HasEntrySeparator(path) || explorer::IsSlowDrivePath(path)) return {};
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(std::filesystem::path(plat::WideToUtf8(path)), ec);
  if (ec) return {};
  // The file clock and the system clock differ by a fixed offset, taken once here.
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  wchar_t buf[32];
  // `tm_year` counts from 1900 and `tm_mon` from 0, hence the two additions: 124 and 0 print as
  // 2024-01.
  std::swprintf(buf, 32, L"%04u-%02u-%02u %02u:%02u", static_cast<unsigned>(local.tm_year + 1900),
                static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min));
  return buf;
}

// Measures with the font currently selected into `dc`, so the caller must select its font first. A
// failed measurement leaves the zeroed size and yields 0.
int TextWidth(HDC dc, const std::wstring& text) {
  if (text.empty()) return 0;
  SIZE s{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s.cx;
}

}  // namespace

// Drops the container part before the first "::", then the folders: `a.zip::dir/c.png` becomes
// `dir/c.png`, then `c.png`. A "::" at the very start or end of the path is not treated as a
// separator, so the name cannot become empty through that cut.
std::wstring DisplayFileName(const std::wstring& path) {
  std::wstring name = path;
  const size_t sep = path.find(L"::");
  if (sep != std::wstring::npos && sep > 0 && sep + 2 < path.size()) name = path.substr(sep + 2);
  const size_t slash = name.find_last_of(L"\\/");
  return slash == std::wstring::npos ? name : name.substr(slash + 1);
}

// Remembers the answer for one path, so repeated refreshes on the same image do not touch the
// disk. The flag `ratingValid` belongs to this cache alone; the two invalidation functions at the
// end of the file leave it as it is.
int CachedSidecarRating(const std::wstring& path) {
  ChromeState& c = Chrome();
  if (c.ratingValid && path == c.ratingPath) return c.ratingValue;
  // The entry is stored as 0 before any check, so the early returns below are cached answers too,
  // and a path without a rating is not looked up again on the next call.
  c.ratingValid = true;
  c.ratingPath = path;
  c.ratingValue = 0;
  // Archive entries and archives have no sidecar; a slow mount is never touched here.
  if (path.empty() || HasEntrySeparator(path) || host::IsArchiveFilePath(path) || explorer::IsSlowDrivePath(path))
    return 0;
  if (GetFileAttributesW(metadata::SidecarPath(path).c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  int r = 0;
  std::wstring label;
  // Ratings above 5 are cut to 5; a failed read, zero or a negative value keeps the 0 stored
  // above.
  if (metadata::Read(path, &r, label) && r > 0) c.ratingValue = std::min(r, 5);
  return c.ratingValue;
}

namespace {

// Combines the viewer's facts with the pane's. The pane's part, apart from `fileOpBusy`, is read
// only in the list state with an initialised pane; otherwise those fields keep their defaults, so
// navigation buttons come out disabled and pane changes cause no toolbar update.
ChromeSnapshot SnapshotOf(const host::ChromeFacts& f) {
  const ChromeState& c = Chrome();
  ChromeSnapshot s;
  s.imageShown = f.imageShown;
  s.listNonEmpty = f.listNonEmpty;
  s.inContainer = f.inContainer;
  s.archiveList = f.archiveList;
  s.exifPanel = f.exifPanel;
  s.textLayer = f.textLayer;
  s.bookmarked = f.bookmarked;
  s.slideshowRunning = f.slideshowRunning;
  s.gridShown = f.gridShown;
  s.webtoonShown = f.webtoonShown;
  s.externalEditor = f.externalEditor;
  s.gpsOrEditable = f.gpsOrEditable;
  s.fullscreen = f.fullscreen;
  // A target folder counts as known when the source folder is set or the path contains a slash of
  // either kind; a bare file name gives no folder to paste into.
  const bool folderToPaste = !f.sourceFolder.empty() || f.path.find_first_of(L"\\/") != std::wstring::npos;
  s.canPasteFiles = f.hdropOnClipboard && !f.archiveList && !HasEntrySeparator(f.path) && folderToPaste;
  const explorer::PaneState& p = explorer::Pane();
  // Read outside the condition below because the image toolbar also disables its file commands
  // while an operation runs.
  s.fileOpBusy = p.fileOpBusy;
  if (c.uiState == 0 && p.inited) {
    s.selectedFiles = explorer::SelectedFileCount();
    s.viewMode = p.viewMode;
    s.treeShown = p.treePane;
    s.previewShown = p.previewPane;
    s.canGoBack = p.histPos > 0;
    // With three history entries, position 1 allows going forward (2 < 3) and position 2 does not.
    // The cast keeps the comparison signed.
    s.canGoForward = p.histPos + 1 < static_cast<int>(p.history.size());
    s.canGoUp = explorer::CanGoUp();
    s.paneLoading = p.loading;
    s.hasFolder = !p.loc.empty();
    // The length test must precede the comparison, which reads six characters from the start of
    // the location.
    s.virtualFolder = s.hasFolder && (!p.arc.empty() || HasEntrySeparator(p.loc) ||
                                      (p.loc.size() >= 6 && std::equal(p.loc.begin(), p.loc.begin() + 6, L"shell:")));
    s.selectedIsArchiveEntry = !p.arc.empty();
  }
  return s;
}

}  // namespace

// Reads fresh facts and leaves the cached snapshot untouched, so calling it does not affect
// whether the next refresh sees a change.
ChromeSnapshot CaptureChromeSnapshot(AppContext& ctx) { return SnapshotOf(host::ReadChromeFacts(ctx)); }

// Works from the cached snapshot, not from live facts, so a caller must store the new snapshot
// before calling it, as `RefreshChrome` does.
void UpdateToolbarStates() {
  ChromeState& c = Chrome();
  const ChromeSnapshot& s = c.snapshotCache;
  using namespace cmdid;
  // Only the toolbar of the current state is updated. `uiState` is not a field of the snapshot, so
  // a state switch by itself does not make two snapshots differ.
  if (c.uiState != 0) {
    HWND tb = c.imageToolbar.window;
    const bool editable = s.listNonEmpty && !s.inContainer && !s.fileOpBusy;
    Enable(tb, kListView, true);
    Enable(tb, kFullscreen, true, s.fullscreen);
    // Several buttons are addressed by their row in the toolbar table, so reordering a table's
    // rows means adjusting these indices as well.
    Enable(tb, ImageToolbarTable()[2].commandId, true, s.slideshowRunning);
    Enable(tb, ImageToolbarTable()[4].commandId, true);
    Enable(tb, ImageToolbarTable()[5].commandId, true, s.exifPanel);
    Enable(tb, ImageToolbarTable()[7].commandId, true);
    Enable(tb, kExplorerCut, editable);
    Enable(tb, kFileDelete, editable);
    Enable(tb, kFileRename, editable);
    Enable(tb, kExplorerPasteFiles, s.canPasteFiles && !s.fileOpBusy);
    Enable(tb, kExplorerToolbarDropdown, true);
  } else {
    HWND tb = c.listToolbar.window;
    // File commands need a selection of real files, no archive listing and no running operation.
    // Renaming further down narrows this to exactly one selected file.
    const bool onFiles = s.selectedFiles > 0 && !s.selectedIsArchiveEntry && !s.archiveList && !s.fileOpBusy;
    Enable(tb, kExplorerViewImage, s.selectedFiles > 0 || s.imageShown || s.listNonEmpty);
    Enable(tb, kFullscreen, s.listNonEmpty || s.imageShown);
    Enable(tb, ListToolbarTable()[2].commandId, true, s.slideshowRunning);
    Enable(tb, ListToolbarTable()[4].commandId, true);
    Enable(tb, ListToolbarTable()[5].commandId, true);
    Enable(tb, kCopyFile, onFiles);
    Enable(tb, kExplorerCut, onFiles);
    Enable(tb, kFileDelete, onFiles);
    Enable(tb, kFileRename, onFiles && s.selectedFiles == 1);
    Enable(tb, kExplorerPasteFiles, s.canPasteFiles && s.hasFolder && !s.virtualFolder && !s.fileOpBusy);
    Enable(tb, kExplorerToolbarDropdown, true);
    // The view-style button shows the icon of the current view mode, after the table's own.
    const int image = 11 + std::clamp(s.viewMode, 0, 2);
    // The last image sent is remembered to avoid needless button redraws. It starts at -1, which
    // no clamped mode can produce (11 to 13), so the first pass sends the image.
    if (tb && image != c.listToolbar.viewStyleImage) {
      SendMessageW(tb, TB_CHANGEBITMAP, static_cast<WPARAM>(ListToolbarTable()[4].commandId), image);
      c.listToolbar.viewStyleImage = image;
    }
  }
  for (size_t i = 0; i < kModeRows; ++i) Enable(c.modeToolbar, static_cast<unsigned>(ModeToolbarTable()[i].commandId), true);
  Enable(c.navToolbar, kExplorerNavBack, s.canGoBack);
  Enable(c.navToolbar, kExplorerNavForward, s.canGoForward);
  Enable(c.navToolbar, kExplorerNavUp, s.canGoUp);
  Enable(c.navToolbar, static_cast<unsigned>(NavToolbarTable()[3].commandId), true);
}

void RefreshChrome(AppContext& ctx) {
  ChromeState& c = Chrome();
  if (!c.frame) return;
  RefreshMenuTexts();
  const host::ChromeFacts f = host::ReadChromeFacts(ctx);
  const ChromeSnapshot s = SnapshotOf(f);
  if (!c.snapshotValid || !(s == c.snapshotCache)) {
    // Both comparisons need the old snapshot, so they are made before the cache is overwritten. An
    // invalid cache counts as a change in both.
    const bool relayout = !c.snapshotValid || s.viewMode != c.snapshotCache.viewMode;
    const bool sliderRepaint = !c.snapshotValid || s.cellSizeStep != c.snapshotCache.cellSizeStep;
    c.snapshotCache = s;
    c.snapshotValid = true;
    UpdateToolbarStates();
    if (relayout && c.uiState == 0 && !c.chromeHidden) {
      RECT client{};
      GetClientRect(c.frame, &client);
      LayoutChromeBands(client);
    } else if (sliderRepaint && c.sliderVisible) {
      InvalidateRect(c.frame, &c.sliderZone, FALSE);
    }
  }

  StatusInputs in;
  in.path = f.path;
  in.index = f.index;
  in.count = f.count;
  in.listState = c.uiState == 0;
  if (!in.listState) {
    // While the first image is awaited, size and zoom keep their defaults of 0 and -1, which leave
    // their segments blank.
    if (s.imageShown && !f.awaitingFirstImage) {
      in.width = f.width;
      in.height = f.height;
      // The scale is a factor, rounded to whole percent: 0.333 becomes 33. Without a positive
      // scale, -1 marks the zoom as unknown.
      in.zoomPercent = f.displayScale > 0 ? static_cast<int>(std::lround(f.displayScale * 100)) : -1;
    }
    if (s.listNonEmpty) {
      in.rating = CachedSidecarRating(in.path);
      in.bookmarked = s.bookmarked;
    }
  } else {
    in.folderText = explorer::ShownLocationText();
    if (in.folderText.empty()) in.folderText = f.sourceFolder;
  }
  // Anything shown in the status bar that is not part of `StatusInputs`, such as the toast text,
  // must clear `statusValid` to get past this return.
  if (c.statusValid && in == c.statusCache) return;
  c.statusCache = in;
  c.statusValid = true;
  BuildStatusSegments(ctx, in);
  // The address is empty in the image state, so leaving the list also counts as an address change
  // and repaints the top bands.
  const std::wstring address = in.listState ? in.folderText : std::wstring();
  const bool addressChanged = address != c.addressText;
  c.addressText = address;
  RECT client{};
  GetClientRect(c.frame, &client);
  RECT status{client.left, client.bottom - c.statusHeight, client.right, client.bottom};
  InvalidateRect(c.frame, &status, FALSE);
  if (addressChanged) {
    RECT top{client.left, client.top, client.right, client.top + c.mainBand + c.navBand};
    InvalidateRect(c.frame, &top, FALSE);
  }
}

// Fetches the entry's size only when the index lies inside the list, then passes it on; 0 stands
// for unknown.
void BuildStatusSegments(AppContext& ctx, const StatusInputs& in) {
  std::uint64_t entrySize = 0;
  if (!in.listState && in.index >= 0 && static_cast<std::uint64_t>(in.index) < in.count)
    entrySize = host::ReadChromeFacts(ctx).entrySize;
  BuildStatusSegmentsOf(&ctx, in, entrySize);
}

void BuildStatusSegmentsOf(AppContext* ctx, const StatusInputs& in, std::uint64_t entrySize) {
  ChromeState& c = Chrome();
  // Each rebuild gets a new number, which `PaintStatusBar` copies once it has drawn, so the two
  // counters are equal when the painted bar matches the current texts.
  ++c.statusGeneration;
  for (auto& s : c.segment) s.clear();
  c.ratingText.clear();
  if (in.listState) {
    explorer::ListStatus list;
    if (ctx) explorer::ComposeListStatus(*ctx, list);
    c.segment[0] = list.itemText;
    c.segment[1] = list.tilesText;
    c.segment[2] = list.filesText;
    c.segment[3] = list.selectionText;
    // A toast replaces the first text only and comes after the list texts are assigned, or it
    // would be overwritten. The other three segments stay visible beside it.
    if (!c.toastText.empty()) c.segment[0] = c.toastText;
    return;
  }
  if (in.path.empty() && in.count == 0) {
    c.segment[0] = Lang("Explorer.StatusNoImage");
    return;
  }
  std::wstring name = DisplayFileName(in.path);
  // The index counts from 0 and is shown from 1: index 2 of 10 reads [3/10].
  if (in.count > 0 && in.index >= 0) name += L"  [" + std::to_wstring(in.index + 1) + L"/" + std::to_wstring(in.count) + L"]";
  c.segment[0] = name;
  if (in.width != 0 && in.height != 0) {
    wchar_t buf[96];
    // The conversion to double comes before the multiplication, so large dimensions cannot
    // overflow an int. An image of 4000 by 3000 gives 12.0 MP.
    std::swprintf(buf, 96, L"%u\u00D7%u (%.1f MP)", static_cast<unsigned>(in.width), static_cast<unsigned>(in.height),
                  static_cast<double>(in.width) * in.height / 1000000.0);
    c.segment[1] = buf;
    const std::wstring ext = UpperExtension(in.path);
    if (!ext.empty()) c.segment[1] += L" " + ext;
  }
  std::wstring sizeText;
  if (in.index >= 0 && static_cast<std::uint64_t>(in.index) < in.count && entrySize > 0) sizeText = FormatSize(entrySize);
  const std::wstring dateText = DateText(in.path);
  // The dot is placed only between two known parts; with one missing, the other stands alone.
  if (!sizeText.empty() && !dateText.empty())
    c.segment[2] = sizeText + L" \u00B7 " + dateText;
  else
    c.segment[2] = sizeText.empty() ? dateText : sizeText;
  if (in.zoomPercent > 0) c.segment[3] = std::to_wstring(in.zoomPercent) + L"%";
  if (in.rating > 0) c.ratingText = L"\u2605" + std::to_wstring(in.rating);
  if (in.bookmarked) {
    if (!c.ratingText.empty()) c.ratingText += L" \u00B7 ";
    c.ratingText += Lang("Menu.PopupBookmark");
  }
}

// Places the zoom and then the rating from the right edge inwards, each moving `right` to the
// left, then fills what remains with the first three segments from the left. The right-hand parts
// must therefore be measured first.
void PaintStatusBar(HDC dc, const RECT& bar) {
  ChromeState& c = Chrome();
  const COLORREF* col = c.palette.colors;
  const int pad = Dip(8);
  FillSolid(dc, bar, col[kStatusBg]);
  FillSolid(dc, RECT{bar.left, bar.top, bar.right, bar.top + 1}, col[kLine]);
  HGDIOBJ oldFont = c.font ? SelectObject(dc, c.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const int top = bar.top + 1;
  int right = bar.right;
  if (!c.segment[3].empty()) {
    const int w = std::max(Dip(64), TextWidth(dc, c.segment[3]) + 2 * pad);
    const int left = right - w;
    FillSolid(dc, RECT{left, top, left + 1, bar.bottom}, col[kLine]);
    SetTextColor(dc, col[kText]);
    RECT t{left + pad, top, right - pad, bar.bottom};
    DrawTextW(dc, c.segment[3].c_str(), static_cast<int>(c.segment[3].size()), &t,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    right = left;
  }
  if (!c.ratingText.empty()) {
    const int w = TextWidth(dc, c.ratingText) + 2 * pad;
    const int left = right - w;
    FillSolid(dc, RECT{left, bar.top + Dip(4), left + 1, bar.bottom - Dip(4)}, col[kLine]);
    SetTextColor(dc, col[kText]);
    RECT t{left, top, right, bar.bottom};
    DrawTextW(dc, c.ratingText.c_str(), static_cast<int>(c.ratingText.size()), &t,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    right = left;
  }
  // The records are cleared before drawing, so segments that are empty or no longer fit stay
  // marked as unpainted with separator -1.
  for (auto& p : c.painted) p = ChromeState::PaintedSegment{};
  int x = bar.left;
  for (int i = 0; i < 3; ++i) {
    const std::wstring& text = c.segment[i];
    if (text.empty()) continue;
    bool last = true;
    for (int k = i + 1; k < 3; ++k)
      if (!c.segment[k].empty()) last = false;
    int w = TextWidth(dc, text) + 2 * pad;
    if (i == 0) w = std::max(w, Dip(220));
    // The last non-empty segment takes all the remaining room. With `right` at 900, a first
    // segment of width 220 ends at 220; one that would pass 900 is cut there, its text gets an
    // ellipsis, and the loop stops before any later segment.
    const int t = (last || x + w > right) ? right : x + w;
    SetTextColor(dc, i == 0 ? col[kText] : col[kDim]);
    RECT r{x + pad, top, t - pad, bar.bottom};
    // File names may contain an ampersand; `DT_NOPREFIX` keeps it from being drawn as an underline
    // mark.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    c.painted[i].painted = true;
    c.painted[i].left = x;
    c.painted[i].right = t;
    if (!last && t < right) {
      FillSolid(dc, RECT{t, bar.top + Dip(4), t + 1, bar.bottom - Dip(4)}, col[kLine]);
      c.painted[i].separator = t;
    }
    if (t >= right) break;
    x = t;
  }
  // The device context belongs to the caller, so its previous font is put back.
  if (oldFont) SelectObject(dc, oldFont);
  c.paintedGeneration = c.statusGeneration;
}

// Shows a message in the list state's status bar; in the image state, without a frame or with no
// text, the call is ignored.
void ShowStatusToast(const wchar_t* text, unsigned ms) {
  ChromeState& c = Chrome();
  if (!c.frame || c.uiState != 0 || !text || !*text) return;
  c.toastText = text;
  // The toast is not among the compared inputs, so without this the refresh below would find
  // nothing changed and return early.
  c.statusValid = false;
  if (c.app) RefreshChrome(*c.app);
  // Setting a timer with the same window and id replaces the pending one, so a second toast
  // restarts the countdown. Durations below 200 ms are raised to 200.
  SetTimer(c.frame, kToastTimer, std::max(ms, 200u), nullptr);
  perf::Log("uimode", "list status-toast %ls", text);
}

// Replaces the toast text, or removes it for null, without refreshing or setting a timer: the
// change appears at the next `RefreshChrome`. Returns false when there is no frame or the list is
// not shown.
bool SetStatusToastText(const wchar_t* text) {
  ChromeState& c = Chrome();
  if (!c.frame || c.uiState != 0) return false;
  c.toastText = text ? text : L"";
  c.statusValid = false;
  return true;
}

// Makes the next refresh resend the toolbar states and rebuild the status texts. In the list state
// with the chrome visible, it also lays the bands out again.
void InvalidateChromeCaches() {
  ChromeState& c = Chrome();
  c.snapshotValid = false;
  c.statusValid = false;
}

// Leaves the toolbar snapshot valid, so the next refresh rebuilds the status texts without
// resending unchanged button states.
void InvalidateChromeStatus() { Chrome().statusValid = false; }

}  // namespace explorer
