#pragma once
// The view modes and overlays of the main window. The notices, the welcome text and the
// animation player have their own headers; the other records hold the state the window and
// the commands read, and their entries have off forms in views_least.cpp and
// view_modes_least.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/types.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/notification.h"

struct AppContext;


struct ControlBar {
  bool pinned = true;
  const bool* hiddenSetting = nullptr;  // bound to the ControlBarHidden settings value at window creation
  bool sliderDrag = false;
  bool otherDrag = false;
  // Restores the pinned state saved in the settings.
  static void Restore(ControlBar& bar, HWND hwnd, bool pinnedState) { bar.pinned = pinnedState; }
  // Timer 104: the bar's fade step.
  static void OnFadeTimer(HWND hwnd, int dpi);
  bool Dragging() const { return sliderDrag || otherDrag; }
};


// The welcome text of the empty viewer (drawn by notification_welcome.cpp).
struct WelcomeMessage {
  float phase = 0;  // radians, 0..2 pi
  bool hovered = false;
  bool animating = false;  // timer 103 runs
  plat::gfx::RectF textRect;  // px, where the text was last drawn
  bool textRectValid = false;
  // On: timer 103 every 30 ms; off: the timer stops and the hover and text box are forgotten.
  void SetAnimating(HWND hwnd, bool on);
  void Paint(GfxDevice& dev, const std::wstring& text, float topInset, int dpi, float yFraction);
  // The pointer counts as over the text within 30 px of where it was drawn.
  bool Hovers(float x, float y) const;
};

struct RecentPanel {
  int generation = 0;
  std::vector<bool> rowExists;  // one flag per row of the panel
};

struct NavButtons {
  // Timer 131: the buttons' fade step.
  static void OnFadeTimer(AppContext& ctx);
};

struct GridView {
  bool active = false;
  std::vector<int> cellCache;  // laid-out cells, cleared on monitor and DPI changes
  static void Exit(AppContext& ctx);
  static void Relayout(AppContext& ctx);
  static void Enter(AppContext& ctx);
};

struct WebtoonView {
  int width = 0;
  bool active = false;
  bool scrollAnimating = false;  // timer 105
  bool oneShot = false;          // timer 167
  bool savedRectValid = false;   // the window rectangle from before the strip resized it
  RECT savedRect{};
  static void DumpState(AppContext& ctx);
  static void ProcessLoadedPages(AppContext& ctx);
  static void Exit(AppContext& ctx);
  // One width step of the strip: wider or narrower.
  static void StepWidth(AppContext& ctx, bool wider);
};

struct FilmStrip {
  bool visible = false;
  bool shown = false;
  bool requestPending = false;
  double lastChangeMs = 0;
  UINT_PTR requestTimer = 0;
  bool motionPreferenceRead = false;
  // 0 when the strip can be shown now, else the reason (1 off ... 6 too small).
  static int SuppressReason(AppContext& ctx);
  static bool IsVisible(AppContext& ctx);
  static bool OnMouseLeave(AppContext& ctx);
  static void ResetRequests(AppContext& ctx);
  static void OnTickTimer(AppContext& ctx);
  static void ArmRequestTimer(AppContext& ctx);
  static void RefreshMotionPreference(AppContext& ctx);
  // Shows or hides the strip (the ShowFilmstrip setting).
  static void Toggle(AppContext& ctx);
};

struct DualView {
  bool active = false;
  // mode 0 plain two-page, 1 smart right to left, 2 smart left to right.
  static void Toggle(AppContext& ctx, int mode);
  static void EnsureRightPage(AppContext& ctx);
  // Another view mode was chosen: the two-page view goes off and lets its right page go.
  static void TurnOff(AppContext& ctx);
};

struct QuadView {
  bool active = false;
  // Turns the four-page view off and lets its side pages go.
  static void ReleaseAuxPages(AppContext& ctx);
};
