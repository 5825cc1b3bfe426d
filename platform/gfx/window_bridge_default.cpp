#include "platform/gfx/window_bridge.h"

namespace plat::gfx {

const WindowBridge& DefaultWindowBridge() {
  static const WindowBridge bridge{};
  return bridge;
}

}  // namespace plat::gfx
