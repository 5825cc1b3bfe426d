#pragma once
// The in-canvas notices of a window: the toast at the top right, the first/last-entry
// badges stacked under it, the end-of-list card, the mini title at the top left. All of it
// runs on the owning window's UI thread: commands and messages change the state, the
// window's timers expire it, the window's paint draws it through its GfxDevice.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"
#include "viewer/views/keep_all_layout.h"

namespace render {
struct GfxDevice;
}  // namespace render

namespace views {

// Layout state of one notice box, and what its last "toast layout" line said.
struct NoticeSlot {
  TextLayoutCache cache;
  uint32_t loggedLines = 0;
  bool loggedLaid = false;
  uint32_t loggedDpi = 0;
};

}  // namespace views

// Qt's keyword macro "slots" would swallow the member of that name where Qt is included
// first; the record is declared without it.
#pragma push_macro("slots")
#undef slots
namespace views {

struct Notification {
  enum Category : int32_t { Ordinary = 0, Transient = 1 };
  enum Slot { kToastSlot = 0, kFirstSlot = 1, kLastSlot = 2 };

  std::wstring toastText;  // empty: no toast
  uint32_t toastStart = 0;
  uint32_t toastDuration = 0;
  Category toastCategory = Ordinary;
  bool toastTimerArmed = false;  // timer 100
  bool firstBadgeShown = false;  // timer 110
  bool lastBadgeShown = false;   // timer 111
  float firstBadgeTop = 0;       // DIP; 0 = not stacked yet
  float lastBadgeTop = 0;
  bool repaintPaused = false;  // the top-level window was minimised when last looked at
  float rightInset = 0;        // px kept free at the canvas's right edge (the vertical film strip)
  // Another surface may take the toasts over: true from the hook swallows the toast.
  std::function<bool(const wchar_t* text, unsigned long durationMs, Category category)> redirect;
  NoticeSlot slots[3];  // toast, first, last
  RECT aboveDimBox[3]{};
  bool aboveDimLogged[3]{};
  std::wstring miniTitle;  // empty: none
  uint32_t miniTitleStart = 0;
  bool miniTitleTimerArmed = false;  // timer 112
  bool promptShown = false;          // the end-of-list card (timer 113)
  bool promptAtLast = false;
  int32_t promptSelectedDir = 0;  // -1 previous container, +1 next
  int32_t promptHoverDir = 0;     // button under the pointer, 0 none
  std::wstring promptPrevName;
  std::wstring promptNextName;
  plat::gfx::RectF prevButtonRect, nextButtonRect, cardRect;  // px, written by each paint of the card
  unsigned showCount = 0;  // toasts put on this canvas (redirected ones are not)

  // The tick clock this record's notices read (null: GetTickCount); tests drive time through it.
  DWORD (*clock)() = nullptr;
  DWORD Now() const;

  // The record of a window: one bound with Bind, else the main window's own.
  static Notification* Of(HWND hwnd);
  static void Bind(HWND hwnd, Notification* n);
  static void Unbind(HWND hwnd);

  static void Show(HWND hwnd, const wchar_t* text, unsigned long durationMs, Category category);
  static void Show(HWND hwnd, const std::wstring& text, unsigned long durationMs, Category category) {
    Show(hwnd, text.c_str(), durationMs, category);
  }
  // Removes what belongs to the picture being left: a transient toast, both badges, the card.
  static void DismissTransient(HWND hwnd);
  // Timers 100 and 110..113; false for any other id.
  static bool OnTimer(HWND hwnd, UINT_PTR id);

  // -1 previous / +1 next button of the shown card under the client point, else 0.
  int HitTestBoundaryPrompt(int x, int y) const;
  // The pointer moved to a client point: over the card it keeps the card 4 s longer, and
  // the hovered button follows the hit test. True when the hovered button changed.
  bool OnPointerMove(HWND hwnd, int x, int y);
  bool CheckRepaintPaused(HWND hwnd);

  void Paint(render::GfxDevice& dev, HWND hwnd, int dpi, bool aboveDim);
  void PaintBoundaryPrompt(render::GfxDevice& dev, int dpi, bool withHint);
  void PaintMiniTitle(render::GfxDevice& dev, HWND hwnd, int dpi, bool suppressed);
  float PaintSlot(render::GfxDevice& dev, HWND hwnd, const wchar_t* text, float top, float alpha, int dpi, int slot,
                  bool aboveDim);
  float StackBadgeTop(const char* slotName, const char* byName, float baseDip, float abovePx, int dpi,
                      float& stackedTopDip);

  // Forgets a box's layout decision and its logged values (a new text is about to show).
  void ResetSlot(int slot);
  // The badge steps of putting the first or last entry on screen.
  void ShowBoundaryBadge(HWND hwnd, bool first);
  // The end-of-list card raised at one end of the list (direction -1 first, +1 last).
  void ShowBoundaryPrompt(HWND hwnd, int direction, const std::wstring& prevName, const std::wstring& nextName);
  // Sets the mini title's text and starts its 2.5 s (nothing for an empty text).
  void ShowMiniTitle(HWND hwnd, const std::wstring& text);
};

}  // namespace views
#pragma pop_macro("slots")

namespace views {

// A container name as the end-of-list card shows it: long names are cut and end in "…".
std::wstring BoundaryPromptName(const std::wstring& name);

// The device-independent length n at the window's dpi, in pixels.
inline float NoticeDip(float n, int dpi) { return n * static_cast<float>(dpi) / 96.0f; }

}  // namespace views
