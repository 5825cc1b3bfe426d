#pragma once
// The SVG decoder's render helper (pellavo-svg-render, core/decode/svg_render): a process,
// started with posix_spawn, that parses and renders one document at a time while the
// decoding thread waits, watching the decode's cancel. A cancel ends the process with
// SIGKILL and the wait returns at once; a helper that fails, refuses or dies is a failed
// decode with a log line, and an ended helper is reaped before the session ends. A helper
// that rendered its document waits, idle, for the next session (a few are kept), so a
// picture costs the start of a process only now and then.
#include <cstdint>
#include <memory>
#include <string>

#include "core/decode/cancel.h"
#include "platform/sys/helper_process.h"

namespace vrellcore {

// Where the helper lies: beside the running program, else in the bin folder beside the
// program's folder (a test program in the build tree's tests folder). Found once.
const std::string& SvgRenderHelperPath();

// How a step of the session ended.
enum class SvgHelperStep { Ok, Failed, Cancelled };

class SvgRenderSession {
 public:
  SvgRenderSession() = default;
  ~SvgRenderSession();  // ends a helper the session still holds
  SvgRenderSession(const SvgRenderSession&) = delete;
  SvgRenderSession& operator=(const SvgRenderSession&) = delete;

  // Takes an idle helper or starts one, hands it the text and the font rules, and waits for
  // the document's size as it parsed it. An idle helper found dead is replaced once.
  SvgHelperStep Open(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules, uint64_t dataLimit,
                     const CancelToken* cancel, double& docW, double& docH);
  // Has the helper render outW x outH pixels into a memory file sealed at their size and
  // adopts them (premultiplied BGRA, a shared mapping of the file); the helper goes idle.
  SvgHelperStep Render(uint32_t outW, uint32_t outH, float scale, double docW, double docH, const CancelToken* cancel,
                       std::shared_ptr<uint8_t[]>& pixels);

 private:
  SvgHelperStep Ask(const uint8_t* text, uint64_t textSize, bool hasText, const std::string& rules, uint64_t dataLimit,
                    const CancelToken* cancel, double& docW, double& docH, bool& answered);
  bool Spawn();
  // Ends the helper and logs how it ended when `why` is given.
  void End(const char* why);

  plat::HelperProcess helper_;
  double t0_ = 0;
};

// Starts a helper and keeps it idle for the first session, when this process has started
// none yet (idle or for a session): a program that renders its own SVG icons at its start has
// the helper's start (the process and its libraries) made beside its own, or once its first
// frame is up. False when nothing was started.
bool PrestartSvgRenderHelper();

// Ends the idle helpers (the end of the process ends them too).
void EndIdleSvgRenderHelpers();

}  // namespace vrellcore
