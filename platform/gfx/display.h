#pragma once
// Display outputs as the device sees them: desktop rectangle, colour space, peak
// luminance and SDR white level. On this platform they come from the screens of the
// GUI session; none reports HDR.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/gfx_types.h"

namespace plat::gfx {

struct OutputDesc {
  RECT desktop{};
  MonitorHandle monitor = nullptr;
  ColorSpace colorSpace = ColorSpace::SrgbG22;
  float maxLuminance = 0;  // nits, 0 when not reported
  std::wstring deviceName;
};

// All outputs of the session (empty without a GUI session).
std::vector<OutputDesc> EnumerateOutputs();

// The SDR white level of a monitor's display path in the system's units (1000 = 80 nits);
// false when the system does not report one.
bool QuerySdrWhiteLevel(MonitorHandle monitor, uint32_t& level);

// Test switch: outputs reported instead of the real ones (null restores them).
void SetOutputsForTesting(const std::vector<OutputDesc>* outputs, const uint32_t* sdrWhiteLevel);

}  // namespace plat::gfx
