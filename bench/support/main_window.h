#pragma once
// The real main window's engine as the benchmarks that drive the window start it.
#include <cstdint>
#include <memory>

#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/window/app_window.h"

namespace benchsupport {

// An engine that wakes hwnd, with its decode target at the window's client size, started on
// the context's file list. The window is created and shown before, so the size is its own.
// Returns the client area the engine was sized to.
inline RECT StartEngineAtClientSize(AppContext& ctx, HWND hwnd) {
  ctx.engine = std::make_unique<vrellcore::Engine>(appwindow::PostEngineWake, hwnd);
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
inline HWND OpenMainWindowWithEngine(AppContext& ctx, int width, int height) {
  HWND hwnd = appwindow::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return nullptr;
  SetWindowPos(hwnd, nullptr, 100, 100, width, height, SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  StartEngineAtClientSize(ctx, hwnd);
  return hwnd;
}

}  // namespace benchsupport
