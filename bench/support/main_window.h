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

}  // namespace benchsupport
