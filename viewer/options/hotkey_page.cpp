// The hotkey page: every rebindable command with its current and default chord, then the
// fixed chords in grey. Chords are captured in a field that hears every key; fixed chords are
// refused, a chord held by other commands moves only when the person agrees, and a default
// given up to a user's chord comes back once that chord is gone. The table changes only on OK.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "platform/window/vkeys.h"
#include "viewer/foundation/keybind.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_templates.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;

namespace {

// Lets the user edit key chords on a copy and writes them back to the shared binding table on
// Save. Load copies the table into pending_, where entry i belongs to binding i, and touched_
// marks the entries changed since then. A chord comes in through the subclassed capture field,
// passes from CaptureKey to AssignKey, which checks it against fixed and pending chords, and may
// then free a default that RestoreYieldedDefaults gives back. Rows find their binding through the
// item's lParam, not through their position.
constexpr int kDialog = 138;
constexpr int kList = 1075, kChange = 1076, kRemove = 1077, kResetOne = 1078, kResetAllKeys = 1079, kCapture = 1080;
// Separates two kinds of row by lParam: values below it are binding indexes, values from it upward
// are fixed keys, so fixed key 3 carries 0x10003.
constexpr LPARAM kFixedBase = 0x10000;
constexpr const wchar_t* kPageProperty = L"PellavoHotkeyPage";

// Compares two modifier sets while ignoring the bits in mask. With Shift in the mask, Ctrl+Shift
// equals Ctrl; with a mask of 0 the sets must match exactly.
bool SameOutside(int a, int b, int mask) { return (a & ~mask) == (b & ~mask); }

// Key 0 stands for no chord throughout this page, whatever the modifiers say.
std::wstring ChordText(unsigned key, int modifiers) {
  return key ? foundation::FormatShortcut(key, modifiers) : std::wstring(Lang("Options.Hotkey.None"));
}

void SetCell(HWND list, int row, int column, const std::wstring& text) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int InsertRow(HWND list, int row, LPARAM data, const std::wstring& first) {
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = row;
  item.pszText = const_cast<wchar_t*>(first.c_str());
  item.lParam = data;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

// Returns 0 for a key that is no modifier, which lets callers use the result both as a test and as
// a bit to set or clear.
int ModifierBit(WPARAM vk) {
  switch (vk) {
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
      return foundation::kModCtrl;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
      return foundation::kModShift;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
      return foundation::kModAlt;
    default: return 0;
  }
}

}  // namespace

void RegisterHotkeyTemplate() {
  PageLayout p;
  p.Hint(L"Options.Hotkey.Hint", 2);
  p.Row({{kChange, 70}, {kRemove, 60}, {kResetOne, 60}, {kResetAllKeys, 70}});
  p.Capture(kCapture);
  p.Fill(kList, 0, L"SysListView32", WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  p.Register(kDialog);
}
HotkeyPage::~HotkeyPage() { DestroyPageWindow(); }

bool HotkeyPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  list_ = GetDlgItem(window_, kList);
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT,
               LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
  SetupColumns();
  if (HWND field = GetDlgItem(window_, kCapture)) {
    // Set before the procedure is replaced, because CaptureEditProc finds its page through this
    // property and uses DefWindowProcW when it is missing.
    SetPropW(field, kPageProperty, reinterpret_cast<HANDLE>(this));
    captureProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HotkeyPage::CaptureEditProc)));
  }
  FitList();
  UpdateButtons();
  return true;
}

void HotkeyPage::Prepare(vrellcore::Settings&) {
  foundation::EnsureInitialized();
  foundation::LoadUserBindings();
}

void HotkeyPage::Load(const vrellcore::Settings&) {
  foundation::EnsureInitialized();
  foundation::LoadUserBindings();
  const auto& table = foundation::Bindings();
  // Discards unsaved edits and starts over from the table. Both vectors get the table's size, so a
  // binding index fits all three.
  pending_.clear();
  for (const foundation::Binding& b : table) pending_.push_back(Chord{b.vk, b.modifiers});
  touched_.assign(table.size(), false);
  EndCapture();
  FillList();
  UpdateButtons();
}

// Writes the pending chords to the table, then lets defaults yield again from scratch. It works on
// a copy, so pending_ keeps what the page shows.
void HotkeyPage::Save(vrellcore::Settings&) {
  auto& table = foundation::Bindings();
  std::vector<Chord> copy = pending_;
  for (size_t i = 0; i < table.size() && i < copy.size(); ++i)
    if (table[i].yielded && copy[i].key == 0 && !touched_[i]) copy[i] = Chord{table[i].defaultVk, table[i].defaultModifiers};
  for (size_t i = 0; i < table.size() && i < copy.size(); ++i) {
    table[i].vk = copy[i].key;
    table[i].modifiers = copy[i].modifiers;
    // A chord set back to its default counts as unchanged, however it got there.
    table[i].userChanged = copy[i].key != table[i].defaultVk || copy[i].modifiers != table[i].defaultModifiers;
    table[i].yielded = 0;
  }
  // Runs after the loop so that it sees the complete new table. The key index and the saved
  // bindings come afterwards, so that both include what was yielded.
  foundation::YieldDefaultsToUserBindings();
  foundation::RebuildKeyIndex();
  foundation::SaveUserBindings();
}

void HotkeyPage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  // Ends a running capture, whose prompt is in the former language. The rows are then rebuilt from
  // pending_, so unsaved edits survive the change.
  EndCapture();
  SetupColumns();
  FillList();
}

void HotkeyPage::SetupColumns() {
  if (!list_) return;
  RECT client{};
  GetClientRect(list_, &client);
  const int dpi = static_cast<int>(GetDpiForWindow(list_));
  const int w = client.right - 16 - 4;
  const int floor = 90 * (dpi > 0 ? dpi : 96) / 96;
  const int widest =
      options::WidestTextWidth(list_, {Lang("Options.Hotkey.ColCurrent"), Lang("Options.Hotkey.ColDefault")});
  // The key columns fit their headers, are at least 90 units wide, and are capped at 34 percent,
  // the cap winning. At 96 dpi with w = 600 and a widest header of 80, this is min(204, 90) = 90,
  // leaving 420 for the command; with w = 200 the cap gives 68.
  const int keyWidth = std::max(0, std::min(w * 34 / 100, std::max(widest, floor)));
  const wchar_t* keys[3] = {L"Options.Hotkey.ColCommand", L"Options.Hotkey.ColCurrent", L"Options.Hotkey.ColDefault"};
  const int widths[3] = {std::max(0, w - 2 * keyWidth), keyWidth, keyWidth};
  LVCOLUMNW probe{};
  // Columns are inserted in order from 0 to 2, so finding column 2 proves that the others exist
  // too.
  const bool inPlace = SendMessageW(list_, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&probe)) != 0;
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = widths[c];
    col.pszText = const_cast<wchar_t*>(Lang(keys[c]));
    SendMessageW(list_, inPlace ? LVM_SETCOLUMNW : LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
}

void HotkeyPage::FillList() {
  if (!list_) return;
  // Remembered by row number, which works because a refill lists the bindings in the same order.
  const int remembered = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  const auto& table = foundation::Bindings();
  int row = 0;
  for (size_t i = 0; i < table.size(); ++i, ++row) {
    InsertRow(list_, row, static_cast<LPARAM>(i), foundation::CommandLabel(table[i]));
    UpdateRow(row, i);
  }
  const auto& fixed = foundation::FixedKeys();
  for (size_t i = 0; i < fixed.size(); ++i) {
    // An entry without label or text gets no row, and row then does not advance, so the list has
    // no gap. AssignKey still refuses its chord.
    if (!fixed[i].labelKey || !fixed[i].displayText) continue;
    InsertRow(list_, row, kFixedBase + static_cast<LPARAM>(i), Lang(fixed[i].labelKey));
    SetCell(list_, row, 1, fixed[i].displayText);
    SetCell(list_, row, 2, Lang("Options.Hotkey.FixedTag"));
    ++row;
  }
  if (remembered >= 0 && remembered < row) {
    LVITEMW state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(remembered), reinterpret_cast<LPARAM>(&state));
  }
}

// Searches by lParam and returns -1 when no row carries the index; UpdateRow ignores that value,
// so the two can be chained without a check.
int HotkeyPage::RowOf(size_t index) const {
  const int n = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < n; ++row) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam == static_cast<LPARAM>(index))
      return row;
  }
  return -1;
}

// The current chord comes from pending_ and the default from the table, so the row shows edits
// before they are saved.
void HotkeyPage::UpdateRow(int row, size_t index) {
  if (!list_ || row < 0 || index >= pending_.size()) return;
  const foundation::Binding& b = foundation::Bindings()[index];
  SetCell(list_, row, 0, foundation::CommandLabel(b));
  SetCell(list_, row, 1, ChordText(pending_[index].key, pending_[index].modifiers));
  SetCell(list_, row, 2, ChordText(b.defaultVk, b.defaultModifiers));
}

int HotkeyPage::SelectedIndex() const {
  if (!list_) return -1;
  const int row = static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) return -1;
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -1;
  // A fixed row gives -1 just as no selection does, which keeps change, remove and reset away from
  // fixed keys.
  return item.lParam < kFixedBase ? static_cast<int>(item.lParam) : -1;
}

void HotkeyPage::UpdateButtons() {
  if (!window_) return;
  // The three buttons for one command need a rebindable row; resetting all needs only that no
  // capture is running.
  const bool rebindable = SelectedIndex() >= 0 && !capturing_;
  EnableWindow(GetDlgItem(window_, kChange), rebindable);
  EnableWindow(GetDlgItem(window_, kRemove), rebindable);
  EnableWindow(GetDlgItem(window_, kResetOne), rebindable);
  EnableWindow(GetDlgItem(window_, kResetAllKeys), !capturing_);
}

void HotkeyPage::FitList() {
  // A size message can arrive before Create has stored the list handle.
  if (!list_) return;
  RECT page{};
  GetClientRect(window_, &page);
  RECT r{};
  GetWindowRect(list_, &r);
  POINT at{r.left, r.top};
  ScreenToClient(window_, &at);
  // Mirrors the list's left margin on the right and leaves half of it below. With a page of 500 by
  // 400 and the list at (20, 100), the width is 460 and the height 400 - 10 - 100 = 290.
  SetWindowPos(list_, nullptr, at.x, at.y, std::max(0, static_cast<int>(page.right - 2 * at.x)),
               std::max(0, static_cast<int>(page.bottom - at.x / 2 - at.y)), SWP_NOZORDER | SWP_NOACTIVATE);
}

void HotkeyPage::BeginCapture() {
  const int index = SelectedIndex();
  if (index < 0) return;
  capturing_ = true;
  // Keeps the target from the start of the capture, so a later change of selection cannot redirect
  // the chord.
  captureIndex_ = index;
  heldModifiers_ = 0;
  SetDlgItemTextW(window_, kCapture, Lang("Options.Hotkey.CapturePrompt"));
  SetFocus(GetDlgItem(window_, kCapture));
  UpdateButtons();
}

// Can be called at any time: when no capture is running it only resets fields and leaves the text
// and the buttons alone.
void HotkeyPage::EndCapture() {
  const bool was = capturing_;
  capturing_ = false;
  captureIndex_ = -1;
  heldModifiers_ = 0;
  if (was && window_) {
    SetDlgItemTextW(window_, kCapture, L"");
    UpdateButtons();
  }
}

void HotkeyPage::CaptureKey(WPARAM vk) {
  // A modifier alone does not finish a chord; it is collected until another key arrives.
  if (const int bit = ModifierBit(vk)) {
    heldModifiers_ = static_cast<std::uint8_t>(heldModifiers_ | bit);
    return;
  }
  // Escape cancels whatever modifiers are held, so it cannot be assigned through capture.
  if (vk == VK_ESCAPE) {
    EndCapture();
    return;
  }
  // Joins the modifiers seen by the field with the keyboard's present state, so that one pressed
  // before the capture began still counts.
  int modifiers = heldModifiers_;
  if (GetKeyState(VK_CONTROL) < 0) modifiers |= foundation::kModCtrl;
  if (GetKeyState(VK_SHIFT) < 0) modifiers |= foundation::kModShift;
  if (GetKeyState(VK_MENU) < 0) modifiers |= foundation::kModAlt;
  // Taken before EndCapture resets it. The capture ends first because AssignKey may open a message
  // box, which takes the focus from the field.
  const int index = captureIndex_;
  EndCapture();
  if (index >= 0) AssignKey(static_cast<size_t>(index), static_cast<std::uint16_t>(vk), modifiers);
}

LRESULT HotkeyPage::CaptureEditProc(HWND field, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* page = reinterpret_cast<HotkeyPage*>(GetPropW(field, kPageProperty));
  if (!page) return DefWindowProcW(field, msg, wParam, lParam);
  switch (msg) {
    // Keeps the dialog from using Tab, Enter and the arrow keys for itself, so they can be
    // captured.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (!page->capturing_) break;
      page->CaptureKey(wParam);
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (!page->capturing_) break;
      // For a key that is no modifier the bit is 0, and the held set stays as it is.
      page->heldModifiers_ = static_cast<std::uint8_t>(page->heldModifiers_ & ~ModifierBit(wParam));
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
      // Swallows the characters that belong to captured keys, which would otherwise be typed into
      // the prompt.
      if (page->capturing_) return 0;
      break;
    case WM_KILLFOCUS:
      page->EndCapture();
      break;
    case WM_NCDESTROY: {
      // The property is removed before the last message is passed on, and the former procedure is
      // read while the page is still at hand.
      WNDPROC previous = page->captureProc_;
      RemovePropW(field, kPageProperty);
      return CallWindowProcW(previous, field, msg, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcW(page->captureProc_, field, msg, wParam, lParam);
}

// The common path for a captured chord and for resetting one command. Key 0, as with a command
// that has no default, skips both checks and simply clears the chord. Any refusal returns before
// pending_ changes.
void HotkeyPage::AssignKey(size_t index, std::uint16_t key, int modifiers) {
  auto& table = foundation::Bindings();
  if (index >= table.size() || index >= pending_.size()) return;
  if (key != 0) {
    for (const foundation::FixedKey& f : foundation::FixedKeys()) {
      // The fixed key's own ignoreMask widens the block: with Shift in it, the chord is refused
      // both with and without Shift.
      if (f.vk == key && SameOutside(f.modifiers, modifiers, f.ignoreMask)) {
        MessageBoxW(window_, Lang("Options.Hotkey.FixedBlocked"), Lang("Options.Hotkey.ConflictTitle"),
                    MB_OK | MB_ICONINFORMATION);
        return;
      }
    }
  }
  const foundation::Binding& own = table[index];
  const bool ownDefault = key == own.defaultVk && modifiers == own.defaultModifiers;
  std::vector<size_t> conflicts;
  if (key != 0) {
    for (size_t j = 0; j < table.size() && j < pending_.size(); ++j) {
      if (j == index || pending_[j].key != key) continue;
      const bool jAtDefault = pending_[j].key == table[j].defaultVk && pending_[j].modifiers == table[j].defaultModifiers;
      // ignoreMask belongs to a default chord; a chord the user chose must match exactly. If a
      // default ignores Shift, adding Shift to the same key conflicts with it, but not once that
      // command has a chord of its own. The second test below applies the same rule from the side
      // of the command being assigned.
      const int mask = jAtDefault ? table[j].ignoreMask : 0;
      if (SameOutside(pending_[j].modifiers, modifiers, mask) ||
          (ownDefault && SameOutside(pending_[j].modifiers, modifiers, own.ignoreMask)))
        conflicts.push_back(j);
    }
  }
  if (!conflicts.empty()) {
    std::wstring text = std::wstring(Lang("Options.Hotkey.ConflictInUse")) + L"\n\n";
    for (size_t n = 0; n < conflicts.size(); ++n) {
      const size_t j = conflicts[n];
      if (n) text += L"\n";
      text += foundation::CommandLabel(table[j]) + L"  (" +
              foundation::FormatShortcut(pending_[j].key, pending_[j].modifiers) + L")";
    }
    text += std::wstring(L"\n\n") + Lang("Options.Hotkey.ConflictReplaceAsk");
    // No is the default button, and any answer but Yes leaves all chords as they were.
    if (MessageBoxW(window_, text.c_str(), Lang("Options.Hotkey.ConflictTitle"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
      return;
    for (size_t j : conflicts) {
      pending_[j] = Chord{};
      // Marked as touched so that neither Save nor RestoreYieldedDefaults brings back a chord the
      // user agreed to give up.
      touched_[j] = true;
      UpdateRow(RowOf(j), j);
    }
  }
  pending_[index] = Chord{key, static_cast<std::uint8_t>(modifiers)};
  touched_[index] = true;
  UpdateRow(RowOf(index), index);
  // The command's former chord is free now and may be a default that another command had yielded.
  RestoreYieldedDefaults();
}

void HotkeyPage::RestoreYieldedDefaults() {
  const auto& table = foundation::Bindings();
  for (size_t i = 0; i < table.size() && i < pending_.size(); ++i) {
    const foundation::Binding& b = table[i];
    // Considers only commands that lost their default to a user's chord, are still empty, were not
    // edited here and have a default to return to.
    if (!b.yielded || pending_[i].key != 0 || touched_[i] || b.defaultVk == 0) continue;
    bool taken = false;
    for (size_t j = 0; j < table.size() && j < pending_.size() && !taken; ++j) {
      if (j == i || pending_[j].key == 0) continue;
      const bool jAtDefault = pending_[j].key == table[j].defaultVk && pending_[j].modifiers == table[j].defaultModifiers;
      // Tests both directions: whether j would answer to this default, and whether this default
      // with its ignored modifiers would cover j's chord. Defaults restored earlier in the loop
      // are already in pending_, so they count as holders too.
      taken = foundation::BindingMatches(j, b.defaultVk, b.defaultModifiers, jAtDefault, pending_[j].key,
                                         pending_[j].modifiers) ||
              (pending_[j].key == b.defaultVk && SameOutside(pending_[j].modifiers, b.defaultModifiers, b.ignoreMask));
    }
    if (taken) continue;
    pending_[i] = Chord{b.defaultVk, b.defaultModifiers};
    UpdateRow(RowOf(i), i);
  }
}

// Changes only pending_ and touched_; the table in use waits for Save. There is no conflict check,
// since the whole set of defaults is put in place together.
void HotkeyPage::ResetAll() {
  if (MessageBoxW(window_, Lang("Options.Hotkey.ResetAllConfirm"), Lang("Options.Hotkey.ResetAllTitle"),
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  const auto& table = foundation::Bindings();
  for (size_t i = 0; i < table.size() && i < pending_.size(); ++i) {
    pending_[i] = Chord{table[i].defaultVk, table[i].defaultModifiers};
    touched_[i] = true;
  }
  for (size_t i = 0; i < table.size(); ++i) UpdateRow(RowOf(i), i);
}

bool HotkeyPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND: {
      if (HIWORD(wParam) != BN_CLICKED) return false;
      const int index = SelectedIndex();
      switch (LOWORD(wParam)) {
        case kChange: BeginCapture(); break;
        case kRemove:
          if (index < 0) break;
          // An empty chord marked as touched stays empty on Save. The freed chord may then let a
          // yielded default return.
          pending_[static_cast<size_t>(index)] = Chord{};
          touched_[static_cast<size_t>(index)] = true;
          UpdateRow(RowOf(static_cast<size_t>(index)), static_cast<size_t>(index));
          RestoreYieldedDefaults();
          break;
        case kResetOne:
          if (index < 0) break;
          // Goes through AssignKey, so a default now held by another command asks before it is
          // taken back.
          AssignKey(static_cast<size_t>(index), foundation::Bindings()[static_cast<size_t>(index)].defaultVk,
                    foundation::Bindings()[static_cast<size_t>(index)].defaultModifiers);
          break;
        case kResetAllKeys: ResetAll(); break;
        default: return false;
      }
      result = 0;
      return true;
    }
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != list_) return false;
      if (hdr->code == LVN_ITEMCHANGED) {
        UpdateButtons();
        result = 0;
      } else if (hdr->code == NM_DBLCLK) {
        BeginCapture();
        result = 0;
      } else if (hdr->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
          result = CDRF_NOTIFYITEMDRAW;
        } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          // Greys the fixed rows: 0xFFFF is the last value below kFixedBase. The colour holds for
          // the whole row, so no call per cell is requested.
          if (cd->nmcd.lItemlParam > 0xFFFF) cd->clrText = RGB(150, 150, 150);
          result = CDRF_DODEFAULT;
        } else {
          result = CDRF_DODEFAULT;
        }
      } else {
        return false;
      }
      return true;
    }
    // Returns false so that the message still gets its usual handling after the list is fitted.
    case WM_SIZE: FitList(); return false;
    default: return false;
  }
}

}  // namespace options
