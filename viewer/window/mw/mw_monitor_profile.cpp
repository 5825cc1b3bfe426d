// The display side of decoding: which ICC profile is the colour target for the monitor the
// window is on (PELLAVO_MONITOR_ICC, else the X11 root window's _ICC_PROFILE of that
// screen, else sRGB), and which size the engine decodes for.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/hooks.h"
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "core/decode/color_target.h"
#include "platform/sys/monitor_icc.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/engine/engine.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;

namespace window {

namespace {

constexpr std::size_t kMaxProfilePathChars = 259;

std::wstring& LastApplied() {
  // No profile key equals this, so the first check always applies its profile.
  static std::wstring last(1, L'\x1');
  return last;
}

// A profile read from the display server: its bytes and the key that names them.
struct ServerProfile {
  std::vector<std::uint8_t> bytes;
  std::wstring key;
};

ServerProfile ReadScreenProfile(HMONITOR monitor) {
  ServerProfile p;
  const int screen = plat::MonitorScreenNumber(monitor);
  if (!plat::QueryScreenIccProfile(screen < 0 ? 0 : screen, p.bytes) || p.bytes.empty()) {
    p.bytes.clear();
    return p;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(vrellcore::MonitorProfileKey(p.bytes.data(), p.bytes.size())));
  p.key = L"X11 " + plat::Utf8ToWide(plat::ScreenIccPropertyName(screen < 0 ? 0 : screen)) + L" " +
          plat::Utf8ToWide(hex);
  return p;
}

}  // namespace

const std::wstring& LastAppliedMonitorProfile() { return LastApplied(); }

void UpdateMonitorProfile(AppContext& ctx, bool force) {
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  if (!window::host::Hwnd(ctx)) return;
  HMONITOR monitor = MonitorFromWindow(window::host::Hwnd(ctx), MONITOR_DEFAULTTONEAREST);
  if (!force && monitor == window.lastMonitor) return;
  window.lastMonitor = monitor;

  std::wstring profile;
  ServerProfile server;
  if (settings.values.ColorManagement == 2) {
    const char* env = vrellcore::HookText(vrellcore::Hook::MonitorIcc);
    const std::size_t n = env ? std::strlen(env) : 0;
    if (n >= 1 && n <= kMaxProfilePathChars) {
      profile = plat::PathFromOs(env);
    } else {
      server = ReadScreenProfile(monitor);
      profile = server.key;
    }
  }
  if (profile == LastApplied()) return;
  LastApplied() = profile;
  if (!server.bytes.empty())
    vrellcore::SetMonitorProfileFromMemory(server.bytes.data(), server.bytes.size(), profile.c_str());
  else
    vrellcore::SetMonitorProfile(profile.c_str());
  perf::Log("shell", "monitor icm %ls", profile.c_str());
  if (engine && settings.values.ColorManagement != 0) {
    engine->InvalidateDecodedCache();
    commands::RefreshColorTargetViews(ctx, force ? "forced" : "monitor-move");
  }
}

void UpdateDecodeTargetSize(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  if (!engine || !window::host::Hwnd(ctx)) return;
  RECT client{};
  GetClientRect(window::host::Hwnd(ctx), &client);
  LONG w = client.right - client.left;
  LONG h = client.bottom - client.top;
  if (attach.framed && attach.frameHwnd) {
    // The explorer frame shows the picture in a pane, but it may be enlarged to the whole
    // monitor at any time: decode for the monitor.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR monitor = MonitorFromWindow(attach.frameHwnd, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &mi) && mi.rcMonitor.right > mi.rcMonitor.left &&
        mi.rcMonitor.bottom > mi.rcMonitor.top) {
      w = mi.rcMonitor.right - mi.rcMonitor.left;
      h = mi.rcMonitor.bottom - mi.rcMonitor.top;
    }
  }
  if (w <= 0 || h <= 0) return;
  engine->clientWidth = static_cast<std::uint32_t>(w);
  engine->clientHeight = static_cast<std::uint32_t>(h);
  engine->UpdateTargetSize(1, "size");
}

}  // namespace window
