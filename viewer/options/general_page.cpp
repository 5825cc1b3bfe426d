// The general page: window, recent files, delete confirmation, Escape, single instance,
// always on top, and the language, which changes at once.
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "viewer/foundation/lang.h"
#include "viewer/options/options_container.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

namespace {

// Moves the general settings between settings.values and the page's checkboxes and combo boxes.
// Create fills the lists, Load selects from the settings and Save reads the controls back. For the
// three option lists the row number is itself the stored value. The language takes another path: a
// new choice goes to foundation::SetLanguage at once, the page is relabelled, and the container is
// told to follow.
constexpr int kDialog = 131;
constexpr int kRememberWindowPos = 1019, kRecentFiles = 1026, kShowRecentPanel = 1094, kConfirmDelete = 1040;
constexpr int kEscAction = 1027, kSingleInstance = 1028, kAlwaysOnTop = 1029, kLanguage = 1030;

using options::Checked;
using options::LangTexts;
// The row of the language list, -1 for none or one outside the list.
int LanguageRow(HWND page) {
  // The upper bound matters because callers use the row to index Languages() without a further
  // check.
  const int row = options::ComboSelection(page, kLanguage);
  return row >= 0 && row < static_cast<int>(foundation::Languages().size()) ? row : -1;
}

}  // namespace

bool GeneralPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  FillLanguages();
  return true;
}

// The order of the texts is the meaning of the stored numbers: EscAction 1 is minimize and
// AlwaysOnTop 2 is fullscreen. Reordering them would change what existing settings mean.
void GeneralPage::FillCombos() {
  using options::FillCombo;
  FillCombo(GetDlgItem(window_, kEscAction), LangTexts({L"Options.General.EscExit", L"Options.General.EscMinimize"}));
  FillCombo(GetDlgItem(window_, kSingleInstance),
            LangTexts({L"Options.General.InstanceMulti", L"Options.General.InstanceSingle"}));
  FillCombo(GetDlgItem(window_, kAlwaysOnTop),
            LangTexts({L"Options.General.TopOff", L"Options.General.TopAlways", L"Options.General.TopFullscreen"}));
}

void GeneralPage::FillLanguages() {
  HWND list = GetDlgItem(window_, kLanguage);
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // Row 0 stays selected when the current id matches no entry in the list.
  int current = 0;
  const auto& languages = foundation::Languages();
  for (size_t i = 0; i < languages.size(); ++i) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(languages[i].displayName.c_str()));
    if (languages[i].id == foundation::CurrentId()) current = static_cast<int>(i);
  }
  if (!languages.empty()) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

void GeneralPage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  options::SetChecked(window_, kRememberWindowPos, v.RememberWindowPos);
  options::SetChecked(window_, kRecentFiles, v.RecentFilesEnabled);
  options::SetChecked(window_, kShowRecentPanel, v.ShowRecentPanel);
  options::SetChecked(window_, kConfirmDelete, v.ConfirmDelete);
  // Values out of range fall back to row 0: an EscAction of 7 shows as exit, an AlwaysOnTop of 3
  // as off.
  options::SelectCombo(window_, kEscAction, v.EscAction == 1 ? 1 : 0);
  options::SelectCombo(window_, kSingleInstance, v.SingleInstance == 1 ? 1 : 0);
  options::SelectCombo(window_, kAlwaysOnTop, v.AlwaysOnTop >= 0 && v.AlwaysOnTop <= 2 ? v.AlwaysOnTop : 0);
  FillLanguages();
}

void GeneralPage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  v.RememberWindowPos = Checked(window_, kRememberWindowPos);
  v.RecentFilesEnabled = Checked(window_, kRecentFiles);
  v.ShowRecentPanel = Checked(window_, kShowRecentPanel);
  v.ConfirmDelete = Checked(window_, kConfirmDelete);
  // Without a valid selection the setting keeps its former value.
  if (const int r = options::ComboSelection(window_, kEscAction); r >= 0 && r <= 1) v.EscAction = r;
  if (const int r = options::ComboSelection(window_, kSingleInstance); r >= 0 && r <= 1) v.SingleInstance = r;
  if (const int r = options::ComboSelection(window_, kAlwaysOnTop); r >= 0 && r <= 2) v.AlwaysOnTop = r;
  const int row = LanguageRow(window_);
  // After ApplyLanguageChoice the ids already agree and this does nothing; it applies a selected
  // row that has not taken effect yet.
  if (row >= 0 && foundation::Languages()[static_cast<size_t>(row)].id != foundation::CurrentId())
    foundation::SetLanguage(foundation::Languages()[static_cast<size_t>(row)].id);
}

void GeneralPage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  FillCombos();
  FillLanguages();
}

void GeneralPage::ApplyLanguageChoice() {
  const int row = LanguageRow(window_);
  if (row < 0) return;
  // A copy of the id, so it stays valid whatever SetLanguage does to the list.
  const std::wstring id = foundation::Languages()[static_cast<size_t>(row)].id;
  // Choosing the current language again ends here, without refilling lists or telling the
  // container.
  if (id == foundation::CurrentId()) return;
  foundation::SetLanguage(id);
  if (window_) {
    RelocalizeOwnRows();
    FillCombos();
    FillLanguages();
  }
  // Sent rather than posted, so the container has handled the change before this returns.
  if (HWND container = GetParent(window_)) SendMessageW(container, options::kMsgLanguageChanged, 0, 0);
}

bool GeneralPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  // Only the language list acts on selection; the other controls are read in Save.
  if (msg == WM_COMMAND && LOWORD(wParam) == kLanguage && HIWORD(wParam) == CBN_SELCHANGE) {
    ApplyLanguageChoice();
    result = 0;
    return true;
  }
  return false;
}

}  // namespace options
