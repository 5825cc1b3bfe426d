// The bookmark editor (dialog 206): every bookmark in a list, deletion of the selected rows,
// and import and export of a text file with one display path a line. Every change goes to the
// bookmark store at once, so OK and Cancel both just close it.
#include "viewer/options/bookmark_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/safe_file.h"
#include "platform/sys/message_box.h"
#include "platform/text/text.h"
#include "platform/window/list_controls.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/options/bookmark_display.h"
#include "viewer/options/options_dialog.h"

namespace options {

using foundation::DialogCtlColor;
using foundation::Lang;

namespace {

constexpr int kDialog = 206;
constexpr int kList = 2700, kDelete = 2701, kImport = 2702, kExport = 2703, kPathLabel = 2704;
// Import checks the file's size against this before reading, and BookmarkFileLines checks the byte
// count again for its other callers.
constexpr size_t kMaxFileBytes = 16u << 20;

// The stored paths of the open editor's list rows, row i showing entry i; the vector lives on
// Show's stack, its address in the dialog's user data.
std::vector<std::wstring>& EntriesOf(HWND dialog) {
  // WM_INITDIALOG must have stored the address before anything calls this; there is no check for
  // null.
  return *reinterpret_cast<std::vector<std::wstring>*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

void RegisterTemplate() {
  // The template is registered once and reused by later calls. Its texts are empty because
  // LocalizeDialog runs each time the dialog opens.
  if (plat::HasDialogResource(kDialog)) return;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 0, 320,
                               210, L"", 9, L"맑은 고딕");
  t.Add(kChild | SS_LEFT | SS_NOPREFIX, 7, 7, 306, 10, kPathLabel, kDialogClassStatic, L"");
  // LBS_EXTENDEDSEL is what lets DeleteSelected ask for several rows, and WS_HSCROLL is needed for
  // the extent set in RefreshBookmarkList. LBS_SORT must stay out: sorted rows would no longer
  // match the entries by index.
  t.Add(kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
        7, 19, 306, 162, kList, kDialogClassListBox, L"");
  t.Add(kChild | WS_TABSTOP, 7, 189, 60, 14, kDelete, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP, 71, 189, 60, 14, kImport, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP, 135, 189, 60, 14, kExport, kDialogClassButton, L"");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 258, 189, 55, 14, IDOK, kDialogClassButton, L"");
  plat::RegisterDialogResource(kDialog, t.Bytes().data(), t.Bytes().size());
}

// Builds label and pattern pairs, each closed by a NUL. The NULs are pushed one by one because
// appending a literal stops at its first NUL; the string's own terminator then supplies the second
// NUL that ends the list.
std::wstring FileFilter() {
  std::wstring f = Lang("Exif.FilterText");
  f.push_back(L'\0');
  f += L"*.txt";
  f.push_back(L'\0');
  f += Lang("Exif.FilterAll");
  f.push_back(L'\0');
  f += L"*.*";
  f.push_back(L'\0');
  return f;
}

// Reloads the stored paths and fills the list from them in the same order, which keeps row i and
// entry i together. It has to run after each change to the store, or a later deletion would work
// from old rows.
void RefreshBookmarkList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  if (!list) return;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::vector<std::wstring>& entries = EntriesOf(dialog);
  // The assignment replaces the contents of the vector on ShowBookmarkEditor's stack; the address
  // held by the dialog stays the same.
  entries = foundation::bookmarkdb::List();
  int widest = 0;
  HDC dc = GetDC(list);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0));
  // Widths are measured in the list's own font; a fresh device context has another one selected
  // and would give the wrong extent.
  HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
  for (const std::wstring& path : entries) {
    const std::wstring shown = BookmarkDisplayPath(path);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SIZE size{};
    if (dc && GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size))
      widest = std::max(widest, static_cast<int>(size.cx));
  }
  // The former font goes back before the device context is released.
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(list, dc);
  // A list box does not work out its scroll width itself, so without this message long paths could
  // not be scrolled into view. The 12 pixels are spare room after the widest row.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 12), 0);
}

void DeleteSelected(HWND dialog) {
  HWND list = GetDlgItem(dialog, kList);
  const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  // This covers both an empty selection and LB_ERR, which is negative.
  if (count <= 0) return;
  std::vector<int> rows(static_cast<size_t>(count));
  const LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(rows.data()));
  int removed = 0;
  // The entries stay unchanged during the loop, as Remove works on the store by path, so every row
  // number keeps its meaning until the refresh at the end.
  const std::vector<std::wstring>& entries = EntriesOf(dialog);
  for (LRESULT i = 0; i < got; ++i) {
    const int row = rows[static_cast<size_t>(i)];
    if (row >= 0 && static_cast<size_t>(row) < entries.size() &&
        foundation::bookmarkdb::Remove(entries[static_cast<size_t>(row)]))
      ++removed;
  }
  perf::Log("bookmark", "edit delete %d", removed);
  RefreshBookmarkList(dialog);
}

void ImportBookmarks(HWND dialog) {
  std::wstring file;
  if (!options::PickOpenFile(dialog, {{Lang("Exif.FilterText"), L"*.txt"}, {Lang("Exif.FilterAll"), L"*"}},
                             Lang("Exif.BookmarkImport"), false, file) ||
      file.empty())
    return;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    MessageBoxW(dialog, Lang("Exif.BookmarkOpenFailed"), Lang("Exif.BookmarkImport"), MB_OK | MB_ICONWARNING);
    return;
  }
  std::string bytes;
  LARGE_INTEGER_VALUE size = 0;
  // An empty file, one over the limit or a failed size query leaves `bytes` empty, so AddAll gets
  // no paths. The limit also keeps the size within the DWORD that ReadFile takes.
  if (GetFileSizeEx(h, &size) && size >= 1 && static_cast<unsigned long long>(size) <= kMaxFileBytes) {
    bytes.resize(static_cast<size_t>(size));
    DWORD read = 0;
    if (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
    // Cuts the buffer to what really arrived; a failed read counts as zero bytes.
    bytes.resize(read);
  }
  CloseHandle(h);
  std::vector<std::wstring> paths;
  // Each line goes from the shown form back to the stored one, so a.zip|b.png is added as
  // a.zip::b.png.
  for (const std::wstring& line : BookmarkFileLines(bytes)) paths.push_back(BookmarkStoragePath(line));
  const size_t added = foundation::bookmarkdb::AddAll(paths);
  perf::Log("bookmark", "import %d from %s", static_cast<int>(added), plat::WideToUtf8(file).c_str());
  RefreshBookmarkList(dialog);
}

void ExportBookmarks(HWND dialog) {
  std::wstring file;
  if (!options::PickSaveFile(dialog, FileFilter(), L"bookmarks.txt", L"txt", Lang("Exif.BookmarkExport"), file) ||
      file.empty())
    return;
  const std::vector<std::wstring>& entries = EntriesOf(dialog);
  // The text is made from the entries of the last refresh, not from a new query of the store.
  const std::string text = BookmarkFileText(entries);
  // The old file stays whole until the new one is complete on disk.
  if (!plat::ReplaceFileContents(file, text.data(), text.size())) {
    MessageBoxW(dialog, Lang("Exif.BookmarkSaveFailed"), Lang("Exif.BookmarkExport"), MB_OK | MB_ICONWARNING);
    return;
  }
  perf::Log("bookmark", "export %zu to %s", entries.size(), plat::WideToUtf8(file).c_str());
}

INT_PTR BookmarkEditorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // This must come before RefreshBookmarkList, which reaches the vector through the dialog's
      // user data.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      foundation::LocalizeDialog(dialog, kDialog);
      RefreshBookmarkList(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        case kDelete: DeleteSelected(dialog); return TRUE;
        case kImport: ImportBookmarks(dialog); return TRUE;
        case kExport: ExportBookmarks(dialog); return TRUE;
        default: return FALSE;
      }
    // Other messages go to DialogCtlColor, and its result is returned as it is, since a dialog
    // procedure answers colour messages with the brush itself.
    default: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  }
}

}  // namespace

std::vector<std::wstring> BookmarkFileLines(std::string_view bytes) {
  std::vector<std::wstring> lines;
  if (bytes.empty() || bytes.size() > kMaxFileBytes) return lines;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  while (!bytes.empty()) {
    const size_t nl = bytes.find('\n');
    // Without a further line feed `nl` is npos and substr takes all that is left, so a last line
    // with no line end is still read.
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are dropped here, after the carriage return is gone, so an empty CR LF line
    // counts as blank too.
    if (line.empty()) continue;
    std::wstring text = plat::Utf8ToWide(line);
    // Bytes that are no UTF-8 read as the replacement character.
    for (wchar_t& c : text)
      if (c >= 0xDC80 && c <= 0xDCFF) c = 0xFFFD;
    if (!text.empty()) lines.push_back(std::move(text));
  }
  return lines;
}

std::string BookmarkFileText(const std::vector<std::wstring>& storedPaths) {
  std::string text;
  for (const std::wstring& path : storedPaths) {
    // Writing the display form lets an import of the same file rebuild the stored paths with
    // BookmarkStoragePath.
    text += plat::WideToUtf8(BookmarkDisplayPath(path));
    text += "\r\n";
  }
  return text;
}

void ShowBookmarkEditor(HWND owner) {
  RegisterTemplate();
  std::vector<std::wstring> entries;
  // The call returns only when the dialog has ended, so `entries` outlives every use of its
  // address.
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kDialog), owner, &BookmarkEditorProc, reinterpret_cast<LPARAM>(&entries));
}

}  // namespace options
