// The batch dialog's queue list and its folder browser: adding, removing, sorting and showing
// the queue; a folder's subfolders and pictures listed for adding, its navigation and the
// remembered folder ConvertSrcDir.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/extensions.h"
#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/folders/folders.h"
#include "platform/shell/shell.h"
#include "platform/text/text.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_dialog_util.h"
#include "viewer/output/convert_estimate.h"
#include "viewer/output/convert_host.h"
#include "viewer/output/convert_queue.h"
#include "viewer/output/file_select_dialog.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

// The folder browser's state, one instance for the process through Browse(). An entry's index is
// its row number in the list control, so entries and the control's item count have to change
// together, as FillBrowseList does. NavigateBrowse sets the folder, and only to an existing
// directory.
struct BrowseState {
  std::wstring folder;
  std::vector<BrowseEntry> entries;  // as listed: ".." first when there is one
  // Stays -1 until the first fill, and is -1 again when the icon lookup fails.
  int folderIcon = -1;
};

// What the queue's rows show beyond the queue itself: the size texts, read from the disk the
// first time a row is shown after a refresh, and the rename tab's new names.
struct QueueRows {
  // Both size vectors run parallel to the queue's paths; RefreshFileList resizes them whenever it
  // rebuilds the rows.
  std::vector<std::wstring> sizes;
  // Kept apart from the text because an empty size text is also a final answer, for a path that is
  // not looked up or whose stat failed; testing the text alone would hit the disk at each repaint.
  std::vector<char> sizeRead;
  // Empty after a refresh until ShowNewNames fills it, so readers check the row against its size.
  std::vector<std::wstring> newNames;
};

QueueRows& Rows() {
  static QueueRows rows;
  return rows;
}

// Fills the buffer the list control supplies, and only when text was asked for. cchTextMax counts
// the terminator: with 5, "photo.jpg" is cut to "phot" plus the null.
void PutText(LVITEMW& item, const std::wstring& text) {
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax - 1));
  std::copy(text.begin(), text.begin() + static_cast<long>(n), item.pszText);
  item.pszText[n] = L'\0';
}

BrowseState& Browse() {
  static BrowseState state;
  return state;
}

// Follows symbolic links, so a link to a folder counts as a folder. The contents of st mean
// nothing when this returns false.
bool StatPath(const std::wstring& path, struct stat& st) {
  return ::stat(plat::PathToOs(path).c_str(), &st) == 0;
}

bool IsDirectory(const std::wstring& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

// The root already ends in a separator: "/" and "a" give "/a", while "/home" and "a" give
// "/home/a".
std::wstring Child(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'/') return folder + name;
  return folder + L"/" + name;
}

// The queue changed: the four steps every change ends with.
void AfterQueueChange(HWND dlg) {
  // Sorting comes first because the rows are rebuilt from the queue's order and the preview takes
  // the path that ends up in front.
  SortQueue(BatchQueue(), BatchSortMode());
  RefreshFileList(dlg);
  ReadOptions(dlg);
  UpdateSampleName(dlg);
  const auto& paths = BatchQueue().paths;
  UpdatePreview(dlg, paths.empty() ? std::wstring() : paths.front());
}

// The attributes the shell's icon lookup takes without touching the disk.
constexpr DWORD kAttrDirectory = 0x10;
constexpr DWORD kAttrNormal = 0x80;

// SHGFI_USEFILEATTRIBUTES makes the lookup go by the name and the attribute alone, so the name
// need not exist; FillBrowseList relies on this when it passes a made-up folder name. Returns -1
// on failure.
int SmallIconOf(const std::wstring& name, bool directory) {
  SHFILEINFOW info{};
  if (!SHGetFileInfoW(name.c_str(), directory ? kAttrDirectory : kAttrNormal, &info,
                      sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return -1;
  return info.iIcon;
}

}  // namespace

int& BatchSortMode() {
  static int mode = kSortAdded;
  return mode;
}

const std::wstring& BrowseFolder() { return Browse().folder; }
const std::vector<BrowseEntry>& BrowseEntries() { return Browse().entries; }

void AddFiles(HWND dlg, const std::vector<std::wstring>& paths) {
  if (paths.empty()) return;
  // With nothing added the list is not rebuilt, which keeps its selection and the sizes already
  // read.
  if (AddToQueue(BatchQueue(), paths) == 0) return;
  AfterQueueChange(dlg);
}

// The filter is a run of label and pattern pairs, each string ended by a null. The nulls are
// pushed one by one because appending a literal would stop at its first null. The last one,
// together with the string's own terminator, forms the double null that closes the list.
void PickAndAddFiles(HWND dlg) {
  std::wstring filter = Lang("Convert.FilterImages");
  filter.push_back(L'\0');
  filter += vrellcore::BuildExtensionFilter(vrellcore::BuildImageExtensionList());
  filter.push_back(L'\0');
  filter += Lang("Convert.FilterAllFiles");
  filter.push_back(L'\0');
  filter += L"*.*";
  filter.push_back(L'\0');
  std::vector<std::wstring> picked;
  if (!output::host::PickFiles(dlg, filter, picked)) return;
  // Appended as they are: the picker's files may repeat queued ones until the next sort.
  ConvertQueue& q = BatchQueue();
  q.paths.insert(q.paths.end(), picked.begin(), picked.end());
  RefreshFileList(dlg);
}

// The viewer's list comes first; the standalone path is used only when that list is empty. Without
// a dialog context the result is empty, which callers treat as nothing to offer.
std::vector<std::wstring> CollectViewerFiles() {
  AppContext* ctx = DialogContext();
  if (!ctx) return {};
  std::vector<std::wstring> paths = output::host::ListPaths(*ctx);
  if (paths.empty()) {
    const std::wstring standalone = output::host::StandalonePath(*ctx);
    if (!standalone.empty()) paths.push_back(standalone);
  }
  return paths;
}

// The given order is kept, as no sort runs here. An empty vector empties the queue and previews an
// empty path.
void ReplaceQueue(HWND dlg, const std::vector<std::wstring>& paths) {
  BatchQueue().paths = paths;  // the added-order numbers are rebuilt at the next sort
  RefreshFileList(dlg);
  ReadOptions(dlg);
  UpdateSampleName(dlg);
  UpdatePreview(dlg, paths.empty() ? std::wstring() : paths.front());
}

void TakeAllViewerFiles(HWND dlg) {
  const std::vector<std::wstring> paths = CollectViewerFiles();
  if (paths.empty()) {
    AppendLog(dlg, Lang("Convert.LogEmptyList"));
    return;
  }
  ReplaceQueue(dlg, paths);
}

void SelectViewerFiles(HWND dlg) {
  const std::vector<std::wstring> offered = CollectViewerFiles();
  if (offered.empty()) {
    AppendLog(dlg, Lang("Convert.LogEmptyList"));
    return;
  }
  output::filesel::Request request;
  request.offered = &offered;
  // Points at the live queue, which must stay unchanged while the dialog runs; the choice comes
  // back separately in request.result and replaces the queue only when accepted.
  request.current = &BatchQueue().paths;
  output::filesel::RunDialog(dlg, request);
  if (request.accepted) ReplaceQueue(dlg, request.result);
}

void RemoveSelectedFiles(HWND dlg) {
  HWND list = GetDlgItem(dlg, kFileList);
  std::vector<std::size_t> rows;
  // Starting at -1 lets the search include row 0. Each call finds the next selected row after i
  // and gives -1 at the end, so the rows are collected in ascending order.
  for (int i = -1; (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
    rows.push_back(static_cast<std::size_t>(i));
  ConvertQueue& q = BatchQueue();
  // Erasing from the back keeps the remaining row numbers valid: for rows 1 and 3, erasing 1 first
  // would shift the old row 3 to 2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= q.paths.size()) continue;
    q.paths.erase(q.paths.begin() + static_cast<long>(*it));
  }
  RefreshFileList(dlg);
  ReadOptions(dlg);
  UpdateSampleName(dlg);
}

// The added-order numbers are reset along with the paths, so files queued afterwards start
// numbering from 0 again.
void ClearQueue(HWND dlg) {
  ConvertQueue& q = BatchQueue();
  q.paths.clear();
  q.added.clear();
  q.nextNumber = 0;
  RefreshFileList(dlg);
  ReadOptions(dlg);
  UpdateSampleName(dlg);
  UpdateInfo(dlg);
}

void OnSortChanged(HWND dlg) {
  int mode = ComboIndex(dlg, kSortCombo);
  // No selection in the combo box counts as its first entry, so a negative index is never stored.
  if (mode < 0) mode = 0;
  BatchSortMode() = mode;
  regsettings::WriteDword(L"ConvertSortMode", static_cast<DWORD>(mode));
  SortQueue(BatchQueue(), mode);
  RefreshFileList(dlg);
  UpdateSampleName(dlg);
}

// The control holds only a row count; QueueRowCell supplies the cells on request. The caches are
// therefore resized before the count is set, as a repaint may ask for cells from then on.
void RefreshFileList(HWND dlg) {
  HWND list = GetDlgItem(dlg, kFileList);
  if (!list) return;
  const std::vector<std::wstring>& paths = BatchQueue().paths;
  QueueRows& rows = Rows();
  rows.sizes.assign(paths.size(), std::wstring());
  rows.sizeRead.assign(paths.size(), 0);
  // The old names belong to the old rows; they are worked out again below only while the rename
  // tab is shown.
  rows.newNames.clear();
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  SendMessageW(list, LVM_SETITEMCOUNT, paths.size(), 0);
  const std::wstring count = std::to_wstring(paths.size()) + L" " + Lang("Convert.CountFiles");
  SetDlgItemTextW(dlg, kCountLabel, count.c_str());
  if (RenameTabShown()) UpdateRenamePreview(dlg);
}

void QueueRowCell(LVITEMW& item) {
  const std::vector<std::wstring>& paths = BatchQueue().paths;
  QueueRows& rows = Rows();
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= paths.size()) return;
  const std::size_t row = static_cast<std::size_t>(item.iItem);
  const std::wstring& path = paths[row];
  switch (item.iSubItem) {
    case 0: PutText(item, QueueDisplayName(path)); break;
    case 1:
      if (row < rows.sizeRead.size() && !rows.sizeRead[row]) {
        // Marked before the lookup, so a failed stat is not retried until the next refresh. A file
        // that changes size meanwhile keeps showing the old one.
        rows.sizeRead[row] = 1;
        struct stat st;
        if (path.find(L"::") == std::wstring::npos && StatPath(path, st))
          rows.sizes[row] = FormatSize(static_cast<std::uint64_t>(st.st_size));
      }
      PutText(item, row < rows.sizes.size() ? rows.sizes[row] : std::wstring());
      break;
    case 2: PutText(item, QueueFolderText(path)); break;
    case 3: PutText(item, row < rows.newNames.size() ? rows.newNames[row] : std::wstring()); break;
    default: PutText(item, std::wstring()); break;
  }
}

// Expects one name per queue row, in queue order; rows beyond the end of the vector show an empty
// cell.
void ShowNewNames(HWND dlg, std::vector<std::wstring> names) {
  Rows().newNames = std::move(names);
  if (HWND list = GetDlgItem(dlg, kFileList))
    SendMessageW(list, LVM_REDRAWITEMS, 0, static_cast<LPARAM>(BatchQueue().paths.size()) - 1);
}

void BrowseRowCell(LVITEMW& item) {
  const BrowseState& b = Browse();
  if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= b.entries.size()) return;
  const BrowseEntry& e = b.entries[static_cast<std::size_t>(item.iItem)];
  // Folders share the icon looked up at the last fill, while a file's icon is looked up by name
  // each time the control asks for it.
  if (item.iSubItem == 0 && (item.mask & LVIF_IMAGE)) item.iImage = e.isDirectory ? b.folderIcon : SmallIconOf(e.name, false);
  if (item.iSubItem == 0) PutText(item, e.name);
  else if (item.iSubItem == 1) PutText(item, e.isDirectory ? std::wstring() : FormatSize(e.size));
  else PutText(item, std::wstring());
}

// "/home/pics//" becomes "/home/pics", and "/" stays as it is.
void NavigateBrowse(HWND dlg, std::wstring path) {
  // Linux keeps '/'; trailing separators go while more than the root is left.
  while (path.size() > 1 && path.back() == L'/') path.pop_back();
  // A refused path leaves the current folder, its list and the remembered setting untouched.
  if (path.empty() || !IsDirectory(path)) return;
  Browse().folder = path;
  SetDlgItemTextW(dlg, kBrowsePath, path.c_str());
  FillBrowseList(dlg);
  regsettings::WriteString(L"ConvertSrcDir", path);
}

// "/home/pics" leads to "/home". For "/home" the separator is at 0, where the cut would leave an
// empty string, so the root is named outright.
void BrowseUp(HWND dlg) {
  const std::wstring& folder = Browse().folder;
  const std::size_t sep = folder.find_last_of(L'/');
  if (sep == std::wstring::npos) return;
  NavigateBrowse(dlg, sep == 0 ? std::wstring(L"/") : folder.substr(0, sep));
}

// Rebuilds the rows from the disk: folders first, then files, each sorted by name. A folder that
// cannot be opened shows only the parent row.
void FillBrowseList(HWND dlg) {
  BrowseState& b = Browse();
  HWND list = GetDlgItem(dlg, kBrowseList);
  if (list) SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  b.entries.clear();
  if (b.folder.empty()) return;
  std::vector<BrowseEntry> folders, files;
  if (DIR* dir = ::opendir(plat::PathToOs(b.folder).c_str())) {
    const int fd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
      const std::string raw = e->d_name;
      if (raw.empty() || raw[0] == '.') continue;  // hidden, "." and ".."
      struct stat st;
      // Relative to the open directory and following links, so a link is listed with its target's
      // type and size; a broken link fails here and is skipped.
      if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
      BrowseEntry entry;
      entry.name = plat::PathFromOs(raw);
      if (S_ISDIR(st.st_mode)) {
        entry.isDirectory = true;
        folders.push_back(std::move(entry));
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      const std::wstring ext = vrellcore::LowerExtension(entry.name);
      if (vrellcore::ExtensionListContains(vrellcore::ExtensionListId::Exclude, ext)) continue;
      const vrellcore::FileKind kind = vrellcore::ClassifyExtension(ext);
      if (kind == vrellcore::FileKind::Unsupported || kind == vrellcore::FileKind::Archive) continue;
      entry.size = static_cast<std::uint64_t>(st.st_size);
      files.push_back(std::move(entry));
    }
    ::closedir(dir);
  }
  auto byName = [](const BrowseEntry& a, const BrowseEntry& c) { return plat::LogicalCompare(a.name, c.name) < 0; };
  std::stable_sort(folders.begin(), folders.end(), byName);
  std::stable_sort(files.begin(), files.end(), byName);
  // Added after sorting so that it stays on top; the root has no parent row.
  if (b.folder != L"/") b.entries.push_back(BrowseEntry{L"..", true, 0});
  for (BrowseEntry& f : folders) b.entries.push_back(std::move(f));
  for (BrowseEntry& f : files) b.entries.push_back(std::move(f));
  b.folderIcon = SmallIconOf(L"folder", true);
  // The count goes last, once each row it announces has its entry.
  if (list) SendMessageW(list, LVM_SETITEMCOUNT, b.entries.size(), 0);
}

// Tries the remembered folder, then the folder of the first queued path without "::", then the
// pictures folder. The first candidate found ends the search, even if NavigateBrowse then refuses
// it.
void InitBrowseFolder(HWND dlg) {
  std::wstring stored;
  if (regsettings::ReadString(L"ConvertSrcDir", stored) && !stored.empty()) {
    struct stat st;
    if (StatPath(stored, st)) {
      NavigateBrowse(dlg, stored);  // an existing path that is no folder leaves the browser empty
      return;
    }
  }
  for (const std::wstring& path : BatchQueue().paths) {
    if (path.find(L"::") != std::wstring::npos) continue;
    const std::size_t sep = path.find_last_of(L'/');
    if (sep == std::wstring::npos) continue;
    NavigateBrowse(dlg, sep == 0 ? std::wstring(L"/") : path.substr(0, sep));
    return;
  }
  NavigateBrowse(dlg, plat::PicturesDir());
}

// Folders, the parent row among them, are passed over even when selected. With everyFile set the
// selection is not consulted.
void AddSelectedBrowseFiles(HWND dlg, bool everyFile) {
  const BrowseState& b = Browse();
  HWND list = GetDlgItem(dlg, kBrowseList);
  std::vector<std::wstring> paths;
  for (std::size_t i = 0; i < b.entries.size(); ++i) {
    if (b.entries[i].isDirectory) continue;
    if (!everyFile) {
      const UINT state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED));
      if (!(state & LVIS_SELECTED)) continue;
    }
    paths.push_back(Child(b.folder, b.entries[i].name));
  }
  AddFiles(dlg, paths);
}

void OnBrowseActivate(HWND dlg, int row) {
  if (BatchRunning().load()) return;
  const BrowseState& b = Browse();
  if (row < 0 || static_cast<std::size_t>(row) >= b.entries.size()) return;
  // A copy, because navigating clears and refills the entries, which would leave a reference
  // dangling.
  const BrowseEntry e = b.entries[static_cast<std::size_t>(row)];
  if (e.isDirectory && e.name == L"..") BrowseUp(dlg);
  else if (e.isDirectory) NavigateBrowse(dlg, Child(b.folder, e.name));
  else AddFiles(dlg, {Child(b.folder, e.name)});
}

// Only previews the file and leaves the queue alone; the options are read first so that the
// preview follows the dialog's current settings.
void OnBrowseSelect(HWND dlg, int row) {
  const BrowseState& b = Browse();
  if (row < 0 || static_cast<std::size_t>(row) >= b.entries.size()) return;
  const BrowseEntry& e = b.entries[static_cast<std::size_t>(row)];
  if (e.isDirectory) return;
  ReadOptions(dlg);
  UpdatePreview(dlg, Child(b.folder, e.name));
}

}  // namespace output::convertdialog
