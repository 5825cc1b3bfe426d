#pragma once
// The real main window's engine as the benchmarks that drive the window start it.
#include <cstdint>
#include <memory>
#include <string>

#include "bench/support/pump.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/window/app_window.h"

namespace benchsupport {

// An engine that wakes hwnd, with its decode target at the window's client size, started on
// the context's file list. The window is created and shown before, so the size is its own.
// Returns the client area the engine was sized to.
inline RECT StartEngineAtClientSize(app::AppContext& ctx, HWND hwnd) {
  ctx.engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
  RECT client{};
  GetClientRect(hwnd, &client);
  ctx.engine->clientWidth = static_cast<std::uint32_t>(client.right);
  ctx.engine->clientHeight = static_cast<std::uint32_t>(client.bottom);
  ctx.engine->UpdateTargetSize(true, "size");
  ctx.engine->Start(&ctx.fileList);
  return client;
}

// The main window created at (100, 100) with the size given, its graphics device up, shown, and
// its engine started at its client size; null when the window or the device cannot be made.
inline HWND OpenMainWindowWithEngine(app::AppContext& ctx, int width, int height) {
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return nullptr;
  SetWindowPos(hwnd, nullptr, 100, 100, width, height, SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  StartEngineAtClientSize(ctx, hwnd);
  return hwnd;
}

// The main window at the top left with the size given, shown and left to take that size, its
// engine started at its client size, and `first` opened as the user opens a file; null when the
// window or the device cannot be made, or when the folder's `count` files are not listed with
// `first` current within two minutes. The caller sets the context's settings before.
inline HWND OpenMainWindowOnFolder(app::AppContext& ctx, int width, int height, const std::string& first, int count) {
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return nullptr;
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  PumpUntil([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == width && rc.bottom == height;
  }, 5000, 200);
  StartEngineAtClientSize(ctx, hwnd);
  window::OpenFile(ctx, plat::Utf8ToWide(first), window::OpenIntent::User);
  const bool listed =
      PumpUntil([&] { return static_cast<int>(ctx.fileList.Count()) == count && ctx.nav.currentIndex == 0; }, 120000, 200);
  return listed ? hwnd : nullptr;
}

}  // namespace benchsupport
