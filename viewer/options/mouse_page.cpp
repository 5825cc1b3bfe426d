// The mouse page: what the side buttons, the middle button and the double click do. The
// rows are the mouse-action table of the commands, in its order (the stored value is the
// row); a pending double-click choice is shown to the other pages before OK.
#include "core/base/settings.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;

namespace {

constexpr int kDialog = 137;
constexpr int kLists[] = {1071, 1072, 1073, 1074};

constexpr int kActionCount = options::kMouseActionCount;
constexpr const auto& kActionKeys = options::kMouseActionKeys;

std::int32_t* Field(vrellcore::SettingsValues& v, int list) {
  switch (list) {
    case 1071: return &v.MouseX1Action;
    case 1072: return &v.MouseX2Action;
    case 1073: return &v.MouseMiddleAction;
    default: return &v.MouseDoubleAction;
  }
}

}  // namespace

bool MousePage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  return true;
}

void MousePage::FillCombos() {
  std::vector<std::wstring> texts;
  for (const wchar_t* key : kActionKeys) texts.emplace_back(Lang(key));
  for (int id : kLists)
    if (HWND list = GetDlgItem(window_, id)) options::FillCombo(list, texts);
}

void MousePage::Load(const vrellcore::Settings& settings) {
  vrellcore::SettingsValues v = settings.values;
  for (int id : kLists) {
    const int value = *Field(v, id);
    options::SelectCombo(window_, id, value >= 0 && value < kActionCount ? value : 0);
  }
}

void MousePage::Save(vrellcore::Settings& settings) {
  for (int id : kLists) {
    const int row = options::ComboSelection(window_, id);
    // A row picked from the list; a value the list cannot show stays as stored until one is.
    const int stored = *Field(settings.values, id);
    const bool shownAsNone = (stored < 0 || stored >= kActionCount) && row == 0;
    if (row >= 0 && row < kActionCount && !shownAsNone) *Field(settings.values, id) = row;
  }
}

void MousePage::Relocalize() {
  RelocalizeOwnRows();
  if (window_) FillCombos();
}

}  // namespace options
