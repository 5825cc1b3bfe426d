// The visual search of a selection: the region flattened on white, reduced and encoded as JPEG
// goes into a local page that the default browser opens and posts to the image search; when the
// page cannot be written or opened, the image goes to the clipboard and the service's home page
// opens so that the user can paste it there.
#include <unistd.h>

#include "core/base/perf_log.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/lens_addresses.h"
#include "viewer/region/lens_page.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_host.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

std::wstring WithFineNote(const char* key, bool fineAngle) {
  std::wstring text = Lang(key);
  if (fineAngle) text += L"\n" + std::wstring(Lang("Region.FineAngleRounded"));
  return text;
}

}  // namespace

// The pixels may be null or empty; that counts as a failed copy and ends in the error notice. The
// reason reaches the user only in that case, while the log gets it either way.
void SearchFallbackToClipboard(AppContext& ctx, const std::uint8_t* bgra, int width, int height, const wchar_t* reason,
                               bool fineAngle) {
  HWND hwnd = region::host::Window(ctx);
  const bool copied =
      bgra && width > 0 && height > 0 &&
      region::host::CopyPixelsToClipboard(hwnd, bgra, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                          static_cast<unsigned>(width) * 4);
  if (copied) {
    // The page opens only once the picture is on the clipboard, because without something to paste
    // it would be of no use.
    plat::OpenUrlWithDefaultHandler(kLensHomePage);
    Notification::Show(hwnd, WithFineNote("Region.FallbackClipboard", fineAngle), fineAngle ? 7500 : 6000,
                       Notification::Ordinary);
  } else {
    Notification::Show(hwnd, std::wstring(Lang("Region.ErrSearch")) + L": " + (reason ? reason : L""), 4000,
                       Notification::Ordinary);
  }
  perf::Log("region", "search fallback copied=%d %dx%d reason=%ls", copied ? 1 : 0, width, height,
            reason ? reason : L"");
}

// Takes over the pixel buffer and changes it in place, so the fallback later hands on the
// flattened and reduced picture, not the selection as it was read.
void RunVisualSearch(AppContext& ctx, std::vector<std::uint8_t>&& bgra, int width, int height, bool fineAngle) {
  HWND hwnd = region::host::Window(ctx);
  // JPEG has no alpha channel, so transparency has to be resolved before the encoding.
  FlattenOnWhite(bgra);
  DownscaleForUpload(bgra, width, height);
  std::vector<std::uint8_t> jpeg;
  // The test follows the reduction and so holds for the buffer that is encoded. The product is
  // computed in size_t: 30000 x 20000 x 4 is 2.4 billion, more than an int can hold.
  if (width <= 0 || height <= 0 || bgra.size() < static_cast<std::size_t>(width) * height * 4 ||
      !engine::EncodeJpegBgra(bgra.data(), width, height, width * 4, jpeg, 85) || jpeg.empty()) {
    Notification::Show(hwnd, Lang("Region.ErrEncode"), 3000, Notification::Ordinary);
    return;
  }
  // The purge runs before the new page is written, so it cannot take that page with it.
  const int purged = PurgeLensPages();
  const std::wstring language = foundation::CurrentId();
  std::wstring page;
  if (!WriteLensPage(jpeg, language, page)) {
    perf::Log("region", "search route=browser %dx%d %zuKB launcher-write-fail", width, height, jpeg.size() / 1024);
    SearchFallbackToClipboard(ctx, bgra.data(), width, height, Lang("Region.ErrLauncher"), fineAngle);
    return;
  }
  // After a successful launch the page stays on disk, because the browser reads it after this call
  // has returned.
  if (plat::OpenWithDefaultHandler(page, "open")) {
    Notification::Show(hwnd, WithFineNote("Region.SearchPreparing", fineAngle), fineAngle ? 4000 : 2500,
                       Notification::Ordinary);
    perf::Log("region", "search route=browser %dx%d %zuKB hl=%s purged=%d launcher=%ls", width, height,
              jpeg.size() / 1024, PageLanguage(language).c_str(), purged, page.c_str());
    return;
  }
  perf::Log("region", "search route=browser shellexec-fail rc=%zd", static_cast<std::ptrdiff_t>(0));
  // No browser has taken the page, so it is removed here before the fallback starts.
  unlink(plat::PathToOs(page).c_str());
  SearchFallbackToClipboard(ctx, bgra.data(), width, height, Lang("Region.ErrLauncher"), fineAngle);
}

}  // namespace region::search
