#pragma once
// Toasts, the first/last badges, the end-of-list card and the mini title on the canvas.
#include <string>

#include "platform/win/types.h"

struct Notification {
  enum Category { Ordinary = 0, Transient = 1 };
  // The mini title of full screen.
  std::wstring miniTitleText;
  DWORD miniTitleStart = 0;
  bool miniTitleVisible = false;
  // The last notice asked for (toasts are not drawn yet): its text, duration and category,
  // and how many were asked for; the first/last-entry badges and the transient toast.
  std::wstring toastText;
  unsigned toastDuration = 0;
  Category toastCategory = Ordinary;
  unsigned showCount = 0;
  bool transientShown = false;
  bool firstBadgeShown = false;
  bool lastBadgeShown = false;
  // Records the notice in the window's Notification and logs it.
  static void Show(HWND hwnd, const wchar_t* text, unsigned long durationMs, Category category);
  static void Show(HWND hwnd, const std::wstring& text, unsigned long durationMs, Category category) {
    Show(hwnd, text.c_str(), durationMs, category);
  }
  // Removes the transient toast and the first/last badges.
  static void DismissTransient(HWND hwnd);
  // Timers 100, 110..113 of the notices; true when the identifier is theirs.
  static bool OnTimer(HWND hwnd, UINT_PTR id);
};
