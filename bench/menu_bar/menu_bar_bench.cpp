// The dark context menu against a plain QMenu of the same labels, and timer 104 after a fade.
// Prints milliseconds from WM_CONTEXTMENU to the menu's first painted frame (20 recent files,
// 20 bookmarks), the same for a QMenu built and painted from the same labels, their ratio, and
// the timer-104 ticks counted after the bar has faded out.
#include <QApplication>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/views/menu_state.h"
#include "viewer/views/popup_menu.h"
#include "viewer/window/app_window.h"
#include "viewer/window/chrome/popups.h"

using app::AppContext;
using views::ControlBar;
using views::MenuState;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

// Every label of a menu and its submenus, nested as QMenus.
void Mirror(HMENU m, QMenu& q) {
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &info);
    wchar_t text[300] = {};
    GetMenuStringW(m, static_cast<UINT>(i), text, 300, MF_BYPOSITION);
    const QString label = QString::fromStdString(plat::WideToUtf8(text));
    if (info.fType & MFT_SEPARATOR) {
      q.addSeparator();
    } else if (info.hSubMenu) {
      Mirror(info.hSubMenu, *q.addMenu(label));
    } else {
      q.addAction(label);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) {
    std::fprintf(stderr, "no window\n");
    return 1;
  }
  ShowWindow(hwnd, SW_SHOW);
  views::CreateResources(L"menu_bar_bench");
  foundation::recentdb::Open();
  foundation::bookmarkdb::Open();
  const std::wstring base = L"/tmp/menu_bar_bench_";
  for (int i = 0; i < 20; ++i) {
    foundation::recentdb::Touch(base + L"recent" + std::to_wstring(i) + L".jpg");
    foundation::bookmarkdb::Add(base + L"mark" + std::to_wstring(i) + L".jpg");
  }
  ctx.settings.values.RecentFilesEnabled = true;

  // Ours: WM_CONTEXTMENU → built, measured, shown and every item drawn by the window.
  std::vector<double> ours, plain;
  HMENU mirrorSource = nullptr;
  for (int r = 0; r < rounds; ++r) {
    Clock::time_point start;
    double took = 0;
    plat::SetMenuShownHook([&](HMENU menu, POINT) {
      plat::PaintTrackedMenu();
      took = Ms(Clock::now() - start);
      plat::ChooseTrackedMenuItem(0);
    });
    start = Clock::now();
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(100, 100));
    ours.push_back(took);
  }
  plat::SetMenuShownHook(nullptr);
  // The plain QMenu of the same labels, built and painted the same way.
  MenuState state;
  window::CaptureMenuState(ctx, state);
  mirrorSource = views::BuildContextMenu(state);
  for (int r = 0; r < rounds; ++r) {
    const Clock::time_point start = Clock::now();
    QMenu q;
    Mirror(mirrorSource, q);
    q.popup(QPoint(100, 100));
    q.grab();
    plain.push_back(Ms(Clock::now() - start));
    q.close();
  }
  DestroyMenu(mirrorSource);
  const double o = Median(ours), p = Median(plain);
  std::printf("context menu to first frame: dark %.2f ms, plain QMenu %.2f ms, ratio %.2f (median of %d)\n", o, p,
              p > 0 ? o / p : 0.0, rounds);

  // Timer 104 after a fade: the bar fades out and parks; no tick follows.
  ControlBar& bar = ctx.controlBar;
  bar.pinned = false;
  bar.summoned = true;  // shown without the pointer: fades in and parks
  ControlBar::Wake(hwnd, "summon");
  for (int i = 0; i < 10 && bar.timerRunning; ++i) SendMessageW(hwnd, WM_TIMER, 104, 0);
  bar.summoned = false;
  bar.shown = false;
  bar.StartTimer(hwnd, "unsummon");
  for (int i = 0; i < 10 && bar.timerRunning; ++i) SendMessageW(hwnd, WM_TIMER, 104, 0);
  const unsigned ticksAtFade = bar.timerTicks;
  const bool running = bar.timerRunning;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < until) app.processEvents(QEventLoop::AllEvents, 20);
  std::printf("timer 104 after the fade: running=%d ticks after fade=%u (ticks to fade %u)\n", running ? 1 : 0,
              bar.timerTicks - ticksAtFade, ticksAtFade);
  for (int i = 0; i < 20; ++i) {
    foundation::recentdb::Remove(base + L"recent" + std::to_wstring(i) + L".jpg");
    foundation::bookmarkdb::Remove(base + L"mark" + std::to_wstring(i) + L".jpg");
  }
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  return 0;
}
