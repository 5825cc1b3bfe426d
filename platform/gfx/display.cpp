/*
 * Answers display queries from Qt's screens unless a test pointer is set; each pointer overrides
 * its own query alone, so replaced outputs can still come with no white level.
 */
#include "platform/gfx/display.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/text/text.h"

namespace plat::gfx {

namespace {
// Borrowed, not copied: the caller's objects must outlive every query made before the pointers are
// replaced or nulled.
const std::vector<OutputDesc>* g_testOutputs = nullptr;
const uint32_t* g_testWhite = nullptr;
}  // namespace

void SetOutputsForTesting(const std::vector<OutputDesc>* outputs, const uint32_t* sdrWhiteLevel) {
  g_testOutputs = outputs;
  g_testWhite = sdrWhiteLevel;
}

std::vector<OutputDesc> EnumerateOutputs() {
  if (g_testOutputs) return *g_testOutputs;
  std::vector<OutputDesc> out;
  if (!QGuiApplication::instance()) return out;
  for (QScreen* s : QGuiApplication::screens()) {
    // Device pixels, like the window rectangles the layer reports.
    const QRect g = s->geometry();
    const qreal dpr = s->devicePixelRatio();
    OutputDesc d;
    // Right and bottom are exclusive, hence left + width rather than QRect::right(), which is one
    // less: left 0, width 1280 at ratio 1.5 gives 1920.
    d.desktop = {static_cast<LONG>(g.left() * dpr), static_cast<LONG>(g.top() * dpr),
                 static_cast<LONG>((g.left() + g.width()) * dpr), static_cast<LONG>((g.top() + g.height()) * dpr)};
    d.monitor = s;
    d.colorSpace = ColorSpace::SrgbG22;
    d.maxLuminance = 0;
    d.deviceName = plat::Utf8ToWide(s->name().toStdString());
    out.push_back(d);
  }
  return out;
}

bool QuerySdrWhiteLevel(MonitorHandle monitor, uint32_t& level) {
  (void)monitor;
  if (g_testWhite) {
    level = *g_testWhite;
    return true;
  }
  // `level` is left untouched here.
  return false;
}

}  // namespace plat::gfx
