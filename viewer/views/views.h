#pragma once
// The view modes and overlays of the main window, as far as the start-up needs them
// before their own subsystem is built: plain state records with their "off" state.
// Each grows into its full form with the view-mode subsystem; nothing here draws yet.
#include "platform/win/types.h"

struct AnimPlayer {
  bool playing = false;
};

struct ControlBar {
  bool pinned = true;
  const bool* hiddenSetting = nullptr;  // bound to the ControlBarHidden settings value at window creation
  bool sliderDrag = false;
  bool otherDrag = false;
  // Restores the pinned state saved in the settings.
  static void Restore(ControlBar& bar, HWND hwnd, bool pinnedState) { bar.pinned = pinnedState; }
};

struct Notification {
  enum Category { Ordinary = 0, Transient = 1 };
};

struct WelcomeMessage {
  bool animating = false;
  int phase = 0;
  bool hover = false;
};

struct RecentPanel {
  int generation = 0;
};

struct GridView {
  bool active = false;
};

struct WebtoonView {
  int width = 0;
  bool active = false;
};

struct FilmStrip {
  bool visible = false;
};

struct DualView {
  bool active = false;
};

struct QuadView {
  bool active = false;
};
