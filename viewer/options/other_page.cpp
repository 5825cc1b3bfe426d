// The other page: the album folders, extra and ignored extensions, the editor choice, the
// metadata-edit backups, and the whole-settings actions (reset, export and import as .reg
// text of the program's own registry tree), which act at once.
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/registry/registry_file.h"
#include "platform/sys/message_box.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/metadata/backup/edit_backup.h"
#include "viewer/options/import_undo.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"
#include "viewer/views/notification.h"

namespace options {

using foundation::Lang;
using views::Notification;

namespace {

constexpr int kDialog = 135;
constexpr int kAlbum1 = 1034, kAlbum1Pick = 1035, kAlbum2 = 1036, kAlbum2Pick = 1037, kAlbumCopy = 1038;
constexpr int kAlbumMove = 1039, kExtAdd = 1051, kExtIgnore = 1052, kReset = 1053, kExport = 1054, kImport = 1055;
constexpr int kEditorPath = 1068, kEditorPick = 1069, kMetaBackup = 1082, kPurge = 1084, kSummary = 1085;
constexpr int kEditorBuiltin = 1098, kEditorExternal = 1099, kEditorPathLabel = 1100, kEditorHint = 1101;
constexpr int kEditorShowSaved = 1102, kEditorKeepGps = 1103;
// Both ends belong to the range of controls that Create hides.
constexpr int kRegionFirst = 2650, kRegionLast = 2653;
// Longest field text without its terminator; Load cuts to it and FieldText reads no more than it.
constexpr int kTextMax = 1023;
constexpr unsigned kOpenInEditor = cmdid::kEditImage;
constexpr const wchar_t* kSettingsFile = L"Pellavo-Settings.reg";

using options::Checked;
using options::SetChecked;

// The zeroed buffer makes the result an empty string when the control does not exist.
std::wstring FieldText(HWND page, int id) {
  wchar_t text[kTextMax + 1] = {};
  GetDlgItemTextW(page, id, text, kTextMax + 1);
  return text;
}

// The failure text of a settings-file action: its message and the error's number.
std::wstring FailureText(const wchar_t* key, int error) {
  return std::wstring(Lang(key)) + L" (" + Lang("Options.Other.CodeWord") + L" " +
         std::to_wstring(static_cast<unsigned>(error)) + L")";
}

}  // namespace

// Units step by 1024 and the number carries the space before its unit: 1536 bytes give "1.5 " and
// the KB text, exactly 1 << 20 gives "1.0 " and the MB text. From 1 << 30 on there are two
// decimals, and 0 bytes show as "0.0 " in KB.
std::wstring OtherPage::SizeText(unsigned long long bytes) {
  wchar_t number[64];
  const wchar_t* unit;
  if (bytes >= (1ull << 30)) {
    std::swprintf(number, std::size(number), L"%.2f ", static_cast<double>(bytes) / static_cast<double>(1ull << 30));
    unit = Lang("Common.UnitGB");
  } else if (bytes < (1ull << 20)) {
    std::swprintf(number, std::size(number), L"%.1f ", static_cast<double>(bytes) / 1024.0);
    unit = Lang("Common.UnitKB");
  } else {
    std::swprintf(number, std::size(number), L"%.1f ", static_cast<double>(bytes) / static_cast<double>(1ull << 20));
    unit = Lang("Common.UnitMB");
  }
  return std::wstring(number) + unit;
}

// Takes a fresh inventory at each call, so the text follows what is stored now. The size is left
// out when there are no files, and the GPS part when its count is zero.
std::wstring OtherPage::BackupSummary() {
  const metadata::BackupInventory inv = metadata::InventoryBackups();
  std::wstring text = std::wstring(Lang("Options.Other.MetaBackupKept")) + L": ";
  if (inv.files == 0) return text + Lang("Options.Other.MetaBackupNone");
  text += std::to_wstring(inv.files) + L" \u00B7 " + SizeText(inv.bytes);
  if (inv.gps > 0)
    text += std::wstring(L" \u00B7 ") + Lang("Options.Other.MetaBackupGpsPart") + L": " + std::to_wstring(inv.gps);
  return text;
}

// Shows the shortcut now bound to the edit command in place of the one written in the translated
// title. If the title reads "Edit (E)" and the binding formats as "F4", the result is "Edit (F4)";
// with no key bound it is just "Edit".
std::wstring OtherPage::EditGroupTitle() {
  std::wstring title = Lang("Options.Other.EditGroup");
  if (title.size() > 1 && title.back() == L')') {
    // The search runs from the end, so that only the last bracket is cut and an earlier one in the
    // title stays.
    const size_t open = title.rfind(L" (");
    if (open != std::wstring::npos) title.resize(open);
  }
  // The bindings are set up before they are read, as this page may ask for them first.
  foundation::EnsureInitialized();
  for (const foundation::Binding& b : foundation::Bindings()) {
    if (b.commandId != static_cast<std::int32_t>(kOpenInEditor)) continue;
    if (b.vk) {
      const std::wstring shortcut = foundation::FormatShortcut(b.vk, b.modifiers);
      if (!shortcut.empty()) title += L" (" + shortcut + L")";
    }
    // The first binding of the command decides, even when it has no key; later ones are not looked
    // at.
    break;
  }
  return title;
}

// Creates the page, hides the controls it does not show, then fills in the texts that depend on
// current state. It returns false, with nothing more done, if the dialog cannot be created.
bool OtherPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  SetCueTexts();
  for (int id = kRegionFirst; id <= kRegionLast; ++id) ShowWindow(GetDlgItem(window_, id), SW_HIDE);
  // The band is given in dialog units and mapped to pixels through the page's own font, so that it
  // can be compared with the window positions below.
  RECT band{0, 250, 0, 322};
  MapDialogRect(window_, &band);
  for (HWND child = FindWindowExW(window_, nullptr, nullptr, nullptr); child;
       child = FindWindowExW(window_, child, nullptr, nullptr)) {
    const int id = GetDlgCtrlID(child);
    // Labels without an id have no number to be hidden by, so they are picked by class and
    // position. The template's 16-bit id may read back as 0xFFFF or as -1, hence both tests.
    if (id != -1 && id != 0xFFFF) continue;
    wchar_t cls[16] = {};
    GetClassNameW(child, cls, 16);
    if (std::wcscmp(cls, L"Static") != 0 && std::wcscmp(cls, L"STATIC") != 0) continue;
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    // GetWindowRect answers in screen coordinates, while the band is relative to the page.
    ScreenToClient(window_, &a);
    ScreenToClient(window_, &b);
    // A label has to lie wholly inside the band; one that merely crosses its edge stays visible.
    if (a.y >= band.top && b.y <= band.bottom) ShowWindow(child, SW_HIDE);
  }
  UpdateBackupSummary();
  // The group box is found by its caption, so this search must come before UpdateEditGroupTitle
  // puts the shortcut into that caption. The handle is kept for later updates; without a match
  // editGroup_ is not set here.
  const std::wstring groupText = Lang("Options.Other.EditGroup");
  for (HWND child = FindWindowExW(window_, nullptr, L"Button", nullptr); child;
       child = FindWindowExW(window_, child, L"Button", nullptr)) {
    wchar_t text[256] = {};
    GetWindowTextW(child, text, 256);
    if (groupText == text) {
      editGroup_ = child;
      break;
    }
  }
  UpdateEditGroupTitle();
  return true;
}

// Cue banners are not window text, which is why Relocalize has to send them again after a change
// of language.
void OtherPage::SetCueTexts() {
  SendDlgItemMessageW(window_, kExtAdd, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(Lang("Options.Other.CustomExtAddHint")));
  SendDlgItemMessageW(window_, kExtIgnore, EM_SETCUEBANNER, 0,
                      reinterpret_cast<LPARAM>(Lang("Options.Other.CustomExtIgnoreHint")));
}

void OtherPage::UpdateEditGroupTitle() {
  if (editGroup_ && IsWindow(editGroup_)) SetWindowTextW(editGroup_, EditGroupTitle().c_str());
}

// Keeps the summary and the purge button in step: the button is enabled only while there are files
// to delete.
void OtherPage::UpdateBackupSummary() {
  SetDlgItemTextW(window_, kSummary, BackupSummary().c_str());
  EnableWindow(GetDlgItem(window_, kPurge), metadata::InventoryBackups().files > 0);
}

// Reads the choice from the radio button, not from the settings, so the buttons must be set before
// this is called. The external editor's controls and the built-in editor's options are enabled in
// turn, never together.
void OtherPage::UpdateEditorStates() {
  const bool external = Checked(window_, kEditorExternal);
  for (int id : {kEditorPathLabel, kEditorPath, kEditorPick, kEditorHint}) EnableWindow(GetDlgItem(window_, id), external);
  for (int id : {kEditorShowSaved, kEditorKeepGps}) EnableWindow(GetDlgItem(window_, id), !external);
}

// Copies the settings into the controls; Save is its counterpart, and a new field needs a line in
// both.
void OtherPage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  auto text = [this](int id, const std::wstring& s) {
    SetDlgItemTextW(window_, id, s.substr(0, kTextMax).c_str());
  };
  text(kAlbum1, v.AlbumFolder1);
  text(kAlbum2, v.AlbumFolder2);
  // Both buttons of the pair are set, so neither keeps a state from an earlier load. A mode other
  // than 1 counts as copy, and Save then writes it back as 0; the editor mode below is treated
  // alike, with the built-in editor as fallback.
  SetChecked(window_, kAlbumMove, v.AlbumMode == 1);
  SetChecked(window_, kAlbumCopy, v.AlbumMode != 1);
  text(kExtAdd, v.CustomExtIncludes);
  text(kExtIgnore, v.CustomExtExcludes);
  SetChecked(window_, kEditorExternal, v.EditorMode == 1);
  SetChecked(window_, kEditorBuiltin, v.EditorMode != 1);
  text(kEditorPath, v.ExternalEditorPath);
  SetChecked(window_, kEditorShowSaved, v.EditorShowSaved);
  SetChecked(window_, kEditorKeepGps, v.EditorKeepGps);
  // Comes after the radio buttons are set, because it reads them.
  UpdateEditorStates();
  UpdateEditGroupTitle();
  SetChecked(window_, kMetaBackup, v.MetaEditBackup);
}

// Fills the given settings object from the controls and does not itself write to the registry.
void OtherPage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  v.AlbumFolder1 = FieldText(window_, kAlbum1);
  v.AlbumFolder2 = FieldText(window_, kAlbum2);
  v.AlbumMode = Checked(window_, kAlbumMove) ? 1 : 0;
  // Stored in normalised form, so the next Load may show other text than was typed: ".HEIC, .avif"
  // comes back as "heic;avif".
  v.CustomExtIncludes = options::NormalizeExtensionList(FieldText(window_, kExtAdd).c_str());
  v.CustomExtExcludes = options::NormalizeExtensionList(FieldText(window_, kExtIgnore).c_str());
  v.EditorMode = Checked(window_, kEditorExternal) ? 1 : 0;
  v.ExternalEditorPath = FieldText(window_, kEditorPath);
  v.EditorShowSaved = Checked(window_, kEditorShowSaved);
  v.EditorKeepGps = Checked(window_, kEditorKeepGps);
  v.MetaEditBackup = Checked(window_, kMetaBackup);
}

void OtherPage::Relocalize() {
  RelocalizeOwnRows();
  // The page may not have been created yet; the calls below need its window.
  if (!window_) return;
  SetCueTexts();
  UpdateBackupSummary();
  // Runs after the page's own rows, so that the shortcut is put back if they reset the group's
  // caption.
  UpdateEditGroupTitle();
}

// Drops the message silently unless both notification_ and owner_ are set.
void OtherPage::Toast(const std::wstring& text, unsigned long ms) {
  if (notification_ && owner_) Notification::Show(owner_, text, ms, Notification::Ordinary);
}

// The file is chosen first, so cancelling leaves the registry as it was. What gets exported is
// live_, and edits still pending in this page's controls are not collected here.
void OtherPage::ExportSettings() {
  std::wstring file;
  if (!options::PickSaveFile(window_, options::RegFileFilter(), kSettingsFile, L"reg",
                             Lang("Options.Other.ExportPickTitle"), file, folder_) ||
      file.empty())
    return;
  // The registry then holds what the program uses now.
  live_.Save();
  const int error = plat::ExportRegFile(regsettings::kProductKey, file);
  perf::Log("options", "settings export %s (%d)", error ? "failed" : "done", error);
  if (error == 0) {
    Toast(Lang("Options.Other.ExportDone"), 1800);
    return;
  }
  MessageBoxW(window_, FailureText(L"Options.Other.ExportFail", error).c_str(), Lang("Options.Other.ExportTitle"),
              MB_OK | MB_ICONWARNING);
}

// Runs in a fixed order: choose the file, confirm, keep the present settings, import, load them
// into live_, then tell the rest of the dialog and program through the callbacks.
void OtherPage::ImportSettings() {
  std::wstring file;
  const std::vector<std::pair<std::wstring, std::wstring>> filters = {{Lang("Options.Other.FilterReg"), L"*.reg"},
                                                                       {Lang("Options.Other.FilterAll"), L"*"}};
  if (!options::PickOpenFile(window_, filters, Lang("Options.Other.ImportPickTitle"), false, file) || file.empty())
    return;
  // MB_DEFBUTTON2 makes No the default, so a hasty Enter does not replace the settings.
  if (MessageBoxW(window_, Lang("Options.Other.ImportConfirm"), Lang("Options.Other.ImportTitle"),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // What the import replaces is kept first, so the dialog's Cancel can put it back.
  if (undo_ && !regsettings::WritesSuppressed() && !undo_->KeepBeforeImport())
    perf::Log("options", "settings import: the settings before it could not be kept");
  // While registry writes are suppressed the file is not imported at all; EROFS sends the action
  // down the same failure path as a real import error.
  const int error = regsettings::WritesSuppressed() ? EROFS : plat::ImportRegFile(regsettings::kProductKey, file);
  perf::Log("options", "settings import %s (%d)", error ? "failed" : "done", error);
  if (error != 0) {
    MessageBoxW(window_, FailureText(L"Options.Other.ImportFail", error).c_str(), Lang("Options.Other.ImportTitle"),
                MB_OK | MB_ICONWARNING);
    return;
  }
  // The registry now holds the imported values, so live_ has to read them before the callbacks
  // run, or these would work with the old settings.
  live_.Load();
  if (reload_) reload_();
  if (changed_) changed_();
  Toast(Lang("Options.Other.ImportDone"), 1800);
}

void OtherPage::ResetSettings() {
  if (MessageBoxW(window_, Lang("Options.Other.ResetConfirm"), Lang("Options.Other.ResetTitle"),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  // The defaults are set in live_ and saved first; the callbacks follow once both live_ and the
  // registry are up to date.
  live_.ResetToDefaultsKeepingWindows();
  live_.Save();
  regsettings::ResetExplorerSettings(regsettings::kProductKey, true);
  perf::Log("options", "settings reset to defaults");
  if (reload_) reload_();
  if (changed_) changed_();
  Toast(Lang("Options.Other.ResetDone"), 1800);
}

void OtherPage::PurgeBackups() {
  // The files may have gone since the button was enabled. Refreshing the summary then also
  // disables the button, and no question is asked.
  if (metadata::InventoryBackups().files == 0) {
    UpdateBackupSummary();
    return;
  }
  const std::wstring question = BackupSummary() + L"\n\n" + Lang("Options.Other.MetaBackupPurgeConfirm");
  if (MessageBoxW(window_, question.c_str(), Lang("Options.Other.MetaBackupPurgeTitle"),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  const auto [deleted, failed] = metadata::PurgeBackupsNow();
  // Counts the files again after the purge, so those that could not be deleted stay in the summary
  // and keep the button enabled.
  UpdateBackupSummary();
  std::wstring result = std::wstring(Lang("Options.Other.MetaBackupPurgeDone")) + L": " + std::to_wstring(deleted);
  // Failures get a message box that must be closed, as the notification shown afterwards in both
  // cases disappears by itself.
  if (failed > 0) {
    result += std::wstring(L" \u00B7 ") + Lang("Options.Other.MetaBackupPurgeFailed") + L": " + std::to_wstring(failed);
    MessageBoxW(window_, result.c_str(), Lang("Options.Other.MetaBackupPurgeTitle"), MB_OK | MB_ICONWARNING);
  }
  Toast(result, 2200);
}

// `edit` is the id of the field to fill. The chosen folder goes into that field alone and reaches
// the settings through Save.
void OtherPage::PickAlbumFolder(int edit) {
  std::wstring folder;
  if (options::PickFolder(window_, Lang("Options.Other.AlbumFolderPick"), folder))
    SetDlgItemTextW(window_, edit, folder.c_str());
}

void OtherPage::PickEditor() {
  std::wstring file;
  // Programs are the files the user may run, whatever their names.
  if (options::PickOpenFile(window_, {{Lang("Options.Other.EditorFilterExe"), L"*"}}, Lang("Options.Other.EditorPick"),
                            true, file))
    SetDlgItemTextW(window_, kEditorPath, file.c_str());
}

// Handles button clicks alone; false leaves other messages and unknown ids to the caller, with
// `result` untouched.
bool OtherPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  switch (LOWORD(wParam)) {
    case kAlbum1Pick: PickAlbumFolder(kAlbum1); break;
    case kAlbum2Pick: PickAlbumFolder(kAlbum2); break;
    case kEditorPick: PickEditor(); break;
    case kEditorBuiltin:
    // An automatic radio button has already changed its check mark when the click is reported, so
    // UpdateEditorStates sees the new choice.
    case kEditorExternal: UpdateEditorStates(); break;
    case kReset: ResetSettings(); break;
    case kExport: ExportSettings(); break;
    case kImport: ImportSettings(); break;
    case kPurge: PurgeBackups(); break;
    default: return false;
  }
  result = 0;
  return true;
}

}  // namespace options
