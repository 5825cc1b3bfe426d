// Off forms of the slideshow, its music, print, batch conversion and the playlist manager:
// nothing can start, play, print, convert or encode, no track is found and no download
// reaches anything, and no window opens.
#include <string>

#include "viewer/output/image_convert.h"
#include "platform/window/window.h"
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
[[gnu::weak]] std::vector<MusicTrack> SlideshowMusic::ScanTracks() { return {}; }
// No download can run: it fails at once, as a download that reached nothing would.
[[gnu::weak]] void SlideshowMusic::FetchTracks() {
  MusicDownloadState& d = MusicDownload();
  d.running.store(false);
  if (d.cancel.load()) return;
  if (HWND window = d.resultWindow.load()) PostMessageW(window, kMsgMusicFetchDone, 0, 0);
}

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

namespace imageconvert {
[[gnu::weak]] bool WriteImageFile(const vrellcore::ImageData&, const std::wstring&, OutputFormat, int, bool,
                                  std::wstring&, const std::vector<std::uint8_t>*) {
  return false;
}
[[gnu::weak]] bool EncodeWithWic(const vrellcore::ImageData&, const std::wstring&, OutputFormat, int, bool,
                                 const std::wstring&, std::wstring&) {
  return false;
}
}  // namespace imageconvert
