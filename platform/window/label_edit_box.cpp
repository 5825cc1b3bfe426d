/*
 * Runs the in-place edit of a label from its opening to the single report of its end.
 * BeginLabelEditBox makes a hidden child edit, enters it in a table keyed by owner, asks the
 * notify function, and only then subclasses, shows and focuses it. Enter, Escape, loss of focus
 * and a new begin all meet in EndLabelEditBox. Whoever ends the edit first takes the entry out, so
 * later ends find nothing to do. The mutex guards the table alone and is not held while notifying
 * or calling window functions, which may come back into this code.
 */
#include "platform/window/label_edit_box.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"

namespace plat::detail {
namespace {

constexpr UINT_PTR kLabelEditSubclass = 0x4C45;

struct OpenBox {
  HWND edit = nullptr;
  LabelEditItem item;
  LabelEditNotify notify = nullptr;
};

std::mutex g_boxMutex;
std::map<HWND, OpenBox>& Boxes() {
  // Never deleted, so the table stays usable while other statics are destroyed at exit.
  static auto* boxes = new std::map<HWND, OpenBox>();
  return *boxes;
}

LRESULT LabelEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const HWND owner = reinterpret_cast<HWND>(data);
  switch (msg) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        EndLabelEditBox(owner, wParam == VK_ESCAPE);
        // The key stops here: the box is already destroyed and must not get the message.
        return 0;
      }
      break;
    case WM_KILLFOCUS: EndLabelEditBox(owner, false); break;
    case WM_NCDESTROY: RemoveWindowSubclass(hwnd, &LabelEditProc, kLabelEditSubclass); break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

// Takes the owner's box out of the table; false when it has none.
bool TakeBox(HWND owner, OpenBox* box) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  const auto found = Boxes().find(owner);
  if (found == Boxes().end()) return false;
  *box = found->second;
  // Copied and erased under one lock, so two ends can't both get the box.
  Boxes().erase(found);
  return true;
}

}  // namespace

HWND BeginLabelEditBox(HWND owner, const LabelEditItem& item, const RECT& box, const std::wstring& text,
                       LabelEditNotify notify) {
  // An edit still open for this owner is ended with its text kept, not cancelled.
  EndLabelEditBox(owner, false);
  HWND edit = CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, box.left, box.top,
                              box.right - box.left, std::max<LONG>(box.bottom - box.top, 16), owner, nullptr, nullptr,
                              nullptr);
  if (!edit) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    Boxes()[owner] = OpenBox{edit, item, notify};
  }
  // The notify function takes writable text, so it gets a copy; what it changes there does not
  // reach the box.
  std::wstring shown = text;
  if (notify(owner, false, item, shown.data()) != 0) {
    OpenBox refused;
    // Taken out before the window goes, so a refused edit is not reported as ended.
    TakeBox(owner, &refused);
    DestroyWindow(edit);
    return nullptr;
  }
  SetWindowSubclass(edit, &LabelEditProc, kLabelEditSubclass, reinterpret_cast<DWORD_PTR>(owner));
  ShowWindow(edit, SW_SHOW);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
  return edit;
}

HWND LabelEditBoxOf(HWND owner) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  const auto found = Boxes().find(owner);
  return found == Boxes().end() ? nullptr : found->second.edit;
}

bool LabelEditBoxItem(HWND owner, LabelEditItem* item) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  const auto found = Boxes().find(owner);
  if (found == Boxes().end()) return false;
  *item = found->second.item;
  return true;
}

void EndLabelEditBox(HWND owner, bool cancel) {
  OpenBox ending;
  if (!TakeBox(owner, &ending)) return;
  std::wstring text;
  if (!cancel && IsWindow(ending.edit)) {
    const int n = GetWindowTextLengthW(ending.edit);
    // One place more than the length, for the terminator: "abc" needs 4, and the returned count of
    // 3 then trims the string.
    text.assign(static_cast<size_t>(std::max(0, n)) + 1, L'\0');
    text.resize(static_cast<size_t>(std::max(0, GetWindowTextW(ending.edit, text.data(), n + 1))));
  }
  if (IsWindow(owner)) ending.notify(owner, true, ending.item, cancel ? nullptr : text.data());
  // Tested again, as the notify function may have destroyed the box.
  if (IsWindow(ending.edit)) DestroyWindow(ending.edit);
}

void ForgetLabelEditBox(HWND owner) {
  OpenBox gone;
  if (TakeBox(owner, &gone) && IsWindow(gone.edit)) DestroyWindow(gone.edit);
}

}  // namespace plat::detail
