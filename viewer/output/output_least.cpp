// Slideshow, music, print, conversion and playlist-manager entries the commands call, off
// until the output subsystem is built. The interval is a stored setting and is kept for
// real; nothing can start, play, print or convert.
#include <algorithm>

#include "viewer/foundation/app_context.h"
#include "viewer/output/slideshow.h"

[[gnu::weak]] void Slideshow::Toggle(AppContext&) {}
[[gnu::weak]] void Slideshow::SetInterval(AppContext& ctx, int seconds) {
  const int value = std::clamp(seconds, 1, 60);
  if (ctx.settings.values.SlideshowInterval == value) return;
  ctx.settings.values.SlideshowInterval = value;
  ctx.settings.Save();
}
[[gnu::weak]] void Slideshow::TogglePause(AppContext&) {}
[[gnu::weak]] void Slideshow::StartWithInterval(AppContext& ctx, int seconds) { Slideshow::SetInterval(ctx, seconds); }
[[gnu::weak]] int Slideshow::UpdateKenBurnsGate(AppContext&, int) { return 0; }
[[gnu::weak]] void SlideshowMusic::Start(AppContext&) {}
[[gnu::weak]] void SlideshowMusic::Stop() {}

namespace convertdialog {
[[gnu::weak]] void Show(AppContext&, const std::wstring&) {}
}  // namespace convertdialog

namespace printmgr {
[[gnu::weak]] void PrintCurrent(AppContext&) {}
[[gnu::weak]] void PrintWholeList(AppContext&) {}
}  // namespace printmgr

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
}  // namespace playlistmgr
