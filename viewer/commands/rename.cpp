// Rename (40104) and the companion group cycle (40160).
//
// A name is taken only when nothing holds it: the new path is always tested for existence,
// because names that differ in letter case are two files here. A name that exists and is the
// same file (device and inode) as the old one, differing from it only in case, is the same
// entry on a case-blind mount: it is renamed through a unique temporary name in the folder.
// Every move is a no-replace move, so no other file is ever replaced.
#include "viewer/commands/rename.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/trash.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/failure_cause.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using browser::BrowserWindow;
using foundation::DialogCtlColor;
using foundation::Lang;
using views::GridView;
using views::Notification;

namespace {

constexpr unsigned kCmdRename = cmdid::kFileRename;
// Links the template's edit field to the dialog procedure, which finds the field by this id.
constexpr int kNameField = 101;

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(views::host::Hwnd(ctx), text, ms, Notification::Ordinary);
}
void Toast(AppContext& ctx, const char* key, unsigned long ms) { Toast(ctx, std::wstring(Lang(key)), ms); }

// Only '/' separates: a backslash is a character of a Linux name.
std::size_t LastSeparator(const std::wstring& path) { return path.rfind(L'/'); }

std::wstring NameOf(const std::wstring& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

// Dialog templates are made of little-endian words, so the low byte goes first: 0x1234 is stored
// as 34 12.
void PushU16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x & 0xFF));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}
// The low word goes first, in keeping with PushU16: 0x00010002 becomes 02 00 01 00.
void PushU32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  PushU16(v, static_cast<std::uint16_t>(x & 0xFFFF));
  PushU16(v, static_cast<std::uint16_t>(x >> 16));
}
// Template strings are UTF-16 with a zero word at the end, while wchar_t is wider on Linux, hence
// the conversion. Null is written like an empty string, as the zero word alone.
void PushText(std::vector<std::uint8_t>& v, const wchar_t* text) {
  for (char16_t u : plat::WideToUtf16(text ? std::wstring(text) : std::wstring())) PushU16(v, u);
  PushU16(v, 0);
}

// Folds with towlower, which follows the C locale, so letters outside ASCII can match too. Strings
// of different length never match.
bool AsciiCaseEqual(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

// Any failure to read the attributes counts as absent. This is only the early test; the no-replace
// move still decides when a name appears in the meantime.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A name in `folder` that nothing holds, for the two steps of a case-only rename.
std::wstring UniqueTemporaryName(const std::wstring& folder, const std::wstring& name) {
  // The suffix joins the low 24 bits of the clock with the counter, so a taken name leads to
  // another candidate. After 1000 taken names the result is empty, which the caller treats as a
  // failed move.
  for (unsigned n = 0; n < 1000; ++n) {
    wchar_t suffix[48];
    std::swprintf(suffix, 48, L".pellavo-rename-%u-%u", static_cast<unsigned>(plat::PreciseFileTimeNow() & 0xFFFFFF), n);
    const std::wstring candidate = folder + L"/" + name + suffix;
    if (!Exists(candidate)) return candidate;
  }
  return {};
}

// Moves `from` to `to` without replacing anything; a case-only rename goes through a temporary name.
bool MoveNoReplace(const std::wstring& folder, const std::wstring& from, const std::wstring& to, bool caseOnly) {
  // Without the replace flag the move fails when the destination exists.
  if (!caseOnly) return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
  const std::wstring temp = UniqueTemporaryName(folder, NameOf(from));
  if (temp.empty() || !MoveFileExW(from.c_str(), temp.c_str(), 0)) return false;
  if (MoveFileExW(temp.c_str(), to.c_str(), 0)) return true;
  // The error of the second step is what the user gets to see. Moving the file back to its old
  // name may change the last error, so it is saved first and restored afterwards.
  const DWORD error = GetLastError();
  MoveFileExW(temp.c_str(), from.c_str(), 0);
  SetLastError(error);
  return false;
}

// Brings the viewer up to date after the entry at `index` moved from oldPath to newPath.
void RefreshAfterPathChange(AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath, int index,
                            bool rename) {
  // Shared by renaming and by the group cycle. The list and the remembered paths are updated
  // first, because the views, the browser, the engine and the titles refreshed below read them.
  bool shownChanged = false;
  // A group cycle passes rename as false, since RotateGroup has already worked on the list; an
  // index of -1 means there is no entry to change.
  if (rename && index != -1) views::host::FileListOf(ctx).ReplacePath(static_cast<std::uint64_t>(index), newPath);
  // A listed file is the current one when its index is; an unlisted file can only be recognised by
  // the shown document's path, and only for a rename.
  const bool current =
      index != -1 ? index == views::host::CurrentIndex(ctx) : (rename && commands::host::DocPath(ctx) == oldPath);
  if (current) {
    commands::host::DocPath(ctx) = newPath;
    shownChanged = true;
  }
  // The path of a page that failed to load is kept apart from the document path and has to follow
  // the rename as well.
  if (rename && commands::host::ErrorPagePath(ctx) == oldPath) {
    commands::host::ErrorPagePath(ctx) = newPath;
    perf::Log("file", "rename keeps load-error page -> %ls", newPath.c_str());
  }
  // The picture on screen may still be that of the old path. After a group cycle it is followed
  // only when the current entry was the one cycled.
  if (views::host::ShownPath(ctx) == oldPath && (rename || index == views::host::CurrentIndex(ctx)))
    commands::host::ShownPathAfterRename(ctx) = newPath;
  GridView::OnPathRenamed(ctx, oldPath, newPath);
  RefreshViewsAfterListChange(ctx);
  BrowserWindow::OnListChanged(ctx);
  if (views::host::Framed(ctx)) explorer::OnFileListChanged(ctx, 0);
  commands::host::LastSavedResumeIndex(ctx) = -1;
  // The index is the same as before; it is the path behind it that changed.
  if (views::host::EngineOf(ctx) && views::host::CurrentIndex(ctx) >= 0)
    views::host::EngineOf(ctx)->Navigate(views::host::CurrentIndex(ctx), 1);
  if (shownChanged) ResyncCurrentPanels(ctx, rename ? "rename" : "group");
  window::UpdateWindowTitle(ctx, views::host::CurrentIndex(ctx));
  window::ShowMiniTitle(ctx, views::host::CurrentIndex(ctx));
}

}  // namespace

// Writes one DLGITEMTEMPLATE: style, extended style, position and size, id, class, text and extra
// data. The reader looks for each item at the next multiple of four, so a vector of 46 bytes is
// padded to 48 first; without that, all fields of the item would be read shifted.
void AppendDialogItem(std::vector<std::uint8_t>& tmpl, DWORD style, short x, short y, short cx, short cy, WORD id,
                      WORD classAtom, const wchar_t* text) {
  while (tmpl.size() % 4) tmpl.push_back(0);
  PushU32(tmpl, style);
  PushU32(tmpl, 0);
  PushU16(tmpl, static_cast<std::uint16_t>(x));
  PushU16(tmpl, static_cast<std::uint16_t>(y));
  PushU16(tmpl, static_cast<std::uint16_t>(cx));
  PushU16(tmpl, static_cast<std::uint16_t>(cy));
  PushU16(tmpl, id);
  // 0xFFFF announces that the class follows as an atom and not as a string.
  PushU16(tmpl, 0xFFFF);
  PushU16(tmpl, classAtom);
  PushText(tmpl, text);
  // No creation data follows the item.
  PushU16(tmpl, 0);
}

// The fields form a DLGTEMPLATE and are read purely by position, so their order and width are
// fixed. Sizes are in dialog units, not pixels.
std::vector<std::uint8_t> BuildRenameTemplate() {
  std::vector<std::uint8_t> t;
  // DS_SETFONT makes the reader expect a point size and a font name after the title; the flag and
  // those two fields belong together.
  PushU32(t, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER);
  PushU32(t, 0);
  // The number of items, which has to match the AppendDialogItem calls below.
  PushU16(t, 4);
  PushU16(t, 0);
  PushU16(t, 0);
  PushU16(t, 220);
  PushU16(t, 70);
  // Two zero words: no menu and the standard dialog class.
  PushU16(t, 0);
  PushU16(t, 0);
  PushText(t, std::wstring(Lang("Cmd.RenameTitle")).c_str());
  PushU16(t, 9);
  PushText(t, foundation::UiFontName());
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE, 7, 7, 50, 10, 100, kDialogClassStatic,
                   std::wstring(Lang("Cmd.RenameLabel")).c_str());
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 206, 14, kNameField,
                   kDialogClassEdit, L"");
  // The button ids 1 and 2 are the ones RenamePromptProc tests for OK and Cancel.
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 105, 42, 50, 14, 1, kDialogClassButton,
                   std::wstring(Lang("Common.Ok")).c_str());
  AppendDialogItem(t, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 160, 42, 50, 14, 2, kDialogClassButton,
                   std::wstring(Lang("Common.Cancel")).c_str());
  return t;
}

// "cat.jpg" gives 3 and "photo.tar.gz" gives 9, so typing replaces the name and leaves the last
// extension. ".hidden" gives 7, the whole name.
std::size_t RenameSelectionEnd(const std::wstring& name) {
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos || dot == 0) return name.size();
  return dot;
}

// The caller's RenamePrompt arrives as the lParam of WM_INITDIALOG and is kept in the window's
// user data until OK. It must outlive the dialog, which holds because the dialog is modal and the
// record is on the caller's stack.
INT_PTR RenamePromptProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* prompt = reinterpret_cast<RenamePrompt*>(lParam);
      SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      if (prompt) {
        SetDlgItemTextW(dialog, kNameField, prompt->text.c_str());
        SendDlgItemMessageW(dialog, kNameField, EM_SETSEL, 0, static_cast<LPARAM>(RenameSelectionEnd(prompt->text)));
      }
      SetFocus(GetDlgItem(dialog, kNameField));
      // FALSE tells the dialog manager that the focus has been set here; TRUE would let it choose
      // the control itself.
      return FALSE;
    }
    case WM_COMMAND: {
      // The low word is the control's id. Notifications from the edit field come through here too
      // and fall to the FALSE below.
      const unsigned id = static_cast<unsigned>(wParam & 0xFFFF);
      if (id == 1) {
        auto* prompt = reinterpret_cast<RenamePrompt*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
        // Holds at most 1023 characters and the terminator; longer input is cut.
        wchar_t buffer[1024] = {};
        GetDlgItemTextW(dialog, kNameField, buffer, 1024);
        if (prompt) {
          prompt->text = buffer;
          prompt->accepted = true;
        }
        EndDialog(dialog, 1);
        return TRUE;
      }
      // Cancel leaves `accepted` false and the text untouched, which is how the caller tells it
      // from OK.
      if (id == 2) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // For these messages the return value is the background brush itself; FALSE leaves the
      // default colours.
      if (HBRUSH brush = DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)))
        return reinterpret_cast<INT_PTR>(brush);
      return FALSE;
    default:
      return FALSE;
  }
}

// Checks the name from the cheapest test to the disk, moves the file, and only then touches the
// viewer. Trailing spaces and dots are dropped first, so "b.jpg. " is taken as "b.jpg" and ".."
// ends up as an empty name.
bool RenameEntry(AppContext& ctx, const std::wstring& path, int index, std::wstring newName) {
  const std::size_t sep = LastSeparator(path);
  // For "/a.jpg" the folder is empty and the new path still comes out right as "/" plus the name;
  // a bare name is taken relative to ".".
  const std::wstring folder = sep == std::wstring::npos ? L"." : path.substr(0, sep);
  const std::wstring oldName = sep == std::wstring::npos ? path : path.substr(sep + 1);
  while (!newName.empty() && (newName.back() == L' ' || newName.back() == L'.')) newName.pop_back();
  if (newName.empty()) {
    Toast(ctx, "Cmd.RenameEmpty", 2000);
    return false;
  }
  // An unchanged name is no error, so it ends without a message; false only says that nothing was
  // renamed.
  if (newName == oldName) return false;
  // Linux forbids only the separator and NUL in a name, the two folder names, and more than
  // NAME_MAX (255) bytes; every other character is a valid name.
  if (newName.find_first_of(std::wstring(L"/\0", 2)) != std::wstring::npos || newName == L"." || newName == L"..") {
    Toast(ctx, "Cmd.RenameInvalidChars", 2500);
    return false;
  }
  // The limit counts UTF-8 bytes, not characters: 128 letters of two bytes each make 256 and are
  // refused.
  if (plat::WideToUtf8(newName).size() > 255) {
    Toast(ctx, "Cmd.RenameTooLong", 2500);
    return false;
  }
  const std::wstring newPath = folder + L"/" + newName;
  bool caseOnly = false;
  if (Exists(newPath)) {
    const plat::FileIdentity a = plat::ReadFileIdentity(path), b = plat::ReadFileIdentity(newPath);
    // All conditions are needed. "A.jpg" to "a.jpg" with one inode is the same entry, but another
    // hard link of the file, say "b.jpg", shares the inode too and is a name already taken.
    caseOnly = AsciiCaseEqual(newName, oldName) && a.valid && b.valid && a.device == b.device && a.inode == b.inode;
    if (!caseOnly) {
      Toast(ctx, "Cmd.RenameExists", 2500);
      return false;
    }
  }
  if (!MoveNoReplace(folder, path, newPath, caseOnly)) {
    // The last error is read straight after the failed move, before another call can change it.
    Toast(ctx, FailureText("Cmd.RenameFailed", GetLastError()), 2500);
    return false;
  }
  RefreshAfterPathChange(ctx, path, newPath, index, true);
  Toast(ctx, "Cmd.RenameDone", 1500);
  perf::Log("file", "rename -> %ls", newPath.c_str());
  return true;
}

// The file on disk already has its new name. The list still holds the old one, so the entry is
// looked up by that; -1 for an unlisted file is accepted by the refresh.
void FollowRenamedFile(AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath) {
  const int index = views::host::FileListOf(ctx).IndexOf(oldPath);
  RefreshAfterPathChange(ctx, oldPath, newPath, index, true);
}

void RenameTarget(AppContext& ctx) {
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.path.empty()) return;
  // "::" separates an archive from the entry inside it; such an entry is no file that could be
  // moved on disk.
  if (target.path.find(L"::") != std::wstring::npos) {
    Toast(ctx, "Cmd.ArchiveEntryRenameDenied", 2000);
    return;
  }
  if (IsArchiveFilePath(target.path)) {
    RefuseContainerTarget(ctx, static_cast<int>(kCmdRename), target.path, "rename");
    return;
  }
  RenamePrompt prompt;
  prompt.text = NameOf(target.path);
  const std::vector<std::uint8_t> tmpl = BuildRenameTemplate();
  DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), views::host::Hwnd(ctx),
                          RenamePromptProc, reinterpret_cast<LPARAM>(&prompt));
  if (!prompt.accepted) return;
  int index = target.index;
  // Messages keep running while the dialog is open, so the list may have changed and the old index
  // may point at another file. The entry is then looked up by path; -1 still renames the file on
  // disk.
  if (!IsTargetStillCurrent(ctx, target)) {
    index = views::host::FileListOf(ctx).IndexOf(target.path);
    perf::Log("file", "rename target moved during modal: path-idx=%d cur=%d -> %s", index,
              views::host::CurrentIndex(ctx), index >= 0 ? "by path" : "not in list, disk only");
  }
  RenameEntry(ctx, target.path, index, prompt.text);
}

// Switches which member of a group of companion files the list entry stands for. No file is moved;
// only the viewer's paths change.
void CycleCompanionGroup(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const CommandTarget target = ResolveCommandTarget(ctx);
  if (target.index < 0 || list.Count() == 0) return;
  // A grid target is left alone while the list is pending, because its index may not fit the list
  // that is about to arrive.
  if (target.fromGrid && IsListPending(ctx)) {
    perf::Log("file", "group cycle grid target idx=%d cur=%d -> list pending, kept", target.index,
              views::host::CurrentIndex(ctx));
    return;
  }
  const auto index = static_cast<std::uint64_t>(target.index);
  if (list.GroupMemberCount(index) == 0) {
    Toast(ctx, "Cmd.GroupNone", 1200);
    return;
  }
  // Taken before RotateGroup, since afterwards the entry's path is a different one and the refresh
  // needs both.
  const std::wstring oldPath = list.PathAt(index);
  const std::wstring newPath = list.RotateGroup(index);
  if (newPath.empty()) return;
  RefreshAfterPathChange(ctx, oldPath, newPath, target.index, false);
  wchar_t text[512];
  std::swprintf(text, 512, L"%ls %ls", std::wstring(Lang("Cmd.GroupSwitched")).c_str(), NameOf(newPath).c_str());
  Toast(ctx, std::wstring(text), 1500);
  perf::Log("file", "group cycle -> %ls", newPath.c_str());
}

}  // namespace commands
