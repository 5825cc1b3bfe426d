// Off forms of the slideshow, its music, print, batch conversion and the playlist manager:
// nothing can start, play, print or open a batch, and no window opens.
#include <string>

#include "viewer/output/slideshow.h"

[[gnu::weak]] void Slideshow::Toggle(AppContext&) {}
[[gnu::weak]] void Slideshow::TogglePause(AppContext&) {}
[[gnu::weak]] void Slideshow::Stop(AppContext&) {}
[[gnu::weak]] void Slideshow::OnListRenumbered(AppContext&, int, int) {}
[[gnu::weak]] void Slideshow::Tick(AppContext&) {}
[[gnu::weak]] void Slideshow::SetInterval(AppContext&, int) {}
[[gnu::weak]] void Slideshow::StartWithInterval(AppContext&, int) {}
[[gnu::weak]] int Slideshow::UpdateKenBurnsGate(AppContext&, int) { return 0; }
[[gnu::weak]] void Slideshow::CaptureTransition(AppContext&, int) {}
[[gnu::weak]] void SlideshowMusic::Start(AppContext&) {}
[[gnu::weak]] void SlideshowMusic::Stop() {}
[[gnu::weak]] bool SlideshowMusic::PlayTrack(AppContext&, size_t) { return false; }

namespace convertdialog {
[[gnu::weak]] void Show(AppContext&, const std::wstring&) {}
[[gnu::weak]] void StopAndJoinBatch() {}
}  // namespace convertdialog

namespace printmgr {
[[gnu::weak]] void PrintCurrent(AppContext&) {}
[[gnu::weak]] void PrintWholeList(AppContext&) {}
}  // namespace printmgr

namespace wallpaper {
[[gnu::weak]] void SetAsWallpaper(AppContext&, const std::wstring&, bool) {}
}  // namespace wallpaper

namespace playlistmgr {
[[gnu::weak]] void Open(AppContext&) {}
[[gnu::weak]] void* WindowHandle() { return nullptr; }
[[gnu::weak]] void RefreshItems() {}
}  // namespace playlistmgr
