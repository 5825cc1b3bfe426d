/*
 * Holds one process-wide bridge pointer; while it is null, each Bridge() call falls back to the
 * default bridge.
 */
#include "platform/gfx/window_bridge.h"

namespace plat::gfx {

const WindowBridge& DefaultWindowBridge();  // window_bridge_default.cpp

namespace {
const WindowBridge* g_installed = nullptr;
}

const WindowBridge& Bridge() { return g_installed ? *g_installed : DefaultWindowBridge(); }

void InstallWindowBridge(const WindowBridge* bridge) { g_installed = bridge; }

}  // namespace plat::gfx
