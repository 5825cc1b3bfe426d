// The clipboard writers of text and raw pixels, and the gate of the metadata-text copy (40151).
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/text/text.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;

namespace commands {

using metadata::ExifPanel;

namespace {

// Puts a block of `size` bytes, written by `fill`, on the open (and emptied) clipboard as
// `format`, then closes the clipboard; false, with the block freed, when it cannot be made
// or the clipboard does not take it.
template <class Fill>
bool PutAndClose(UINT format, size_t size, Fill fill) {
  // SetClipboardData needs a movable block, which has to be locked to get an address for writing.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  auto* p = block ? static_cast<std::uint8_t*>(GlobalLock(block)) : nullptr;
  if (!p) {
    if (block) GlobalFree(block);
    CloseClipboard();
    return false;
  }
  fill(p);
  GlobalUnlock(block);
  // Once this succeeds the block belongs to the clipboard and must not be freed here; only a
  // refused block is still ours.
  if (!SetClipboardData(format, block)) {
    GlobalFree(block);
    CloseClipboard();
    return false;
  }
  CloseClipboard();
  return true;
}

}  // namespace

// Another program may be holding the clipboard, so opening it is tried ten times, 15 ms apart, and
// the caller can be blocked for about 150 ms. Only the opening is retried: a failure after
// EmptyClipboard returns at once, with the old contents gone.
bool CopyTextToClipboard(HWND owner, const std::wstring& text) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!OpenClipboard(owner)) {
      usleep(15 * 1000);
      continue;
    }
    EmptyClipboard();
    const std::u16string u16 = plat::WideToUtf16(text);
    // Counted in UTF-16 units plus the terminating NUL, which c_str() supplies: "Hi" takes (2 + 1)
    // * 2 = 6 bytes.
    const size_t bytes = (u16.size() + 1) * 2;
    return PutAndClose(CF_UNICODETEXT, bytes, [&](std::uint8_t* p) { std::memcpy(p, u16.c_str(), bytes); });
  }
  return false;
}

// Expects four bytes per pixel with the top row first; stride may exceed width * 4. A busy
// clipboard is not retried here.
bool CopyPixelsToClipboard(HWND owner, const std::uint8_t* pixels, unsigned width, unsigned height, unsigned stride) {
  if (!pixels || width == 0 || height == 0 || stride < width * 4) return false;
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  const size_t row = static_cast<size_t>(width) * 4;
  // Header and pixels form one block: a 3x2 picture takes 40 + 12 * 2 = 64 bytes.
  return PutAndClose(CF_DIB, 40 + row * height, [&](std::uint8_t* p) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = static_cast<LONG>(width);
    h.biHeight = static_cast<LONG>(height);
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    std::memcpy(p, &h, 40);
    // A positive biHeight means the bottom row comes first, so the rows are copied in reverse:
    // with a height of 2, i = 0 takes source row 1. Only row bytes are copied, which drops any
    // stride padding; 32-bit rows need none in a DIB.
    for (unsigned i = 0; i < height; ++i)
      std::memcpy(p + 40 + row * i, pixels + static_cast<size_t>(height - 1 - i) * stride, row);
  });
}

// Copies nothing itself. True means the command was refused and the user has been told; false lets
// the caller go on to copy.
bool CopyExifText(AppContext& ctx, const char* at) {
  const ExifPanel& panel = commands::host::ExifPanelOf(ctx);
  if (!panel.visible) {
    commands::Toast(ctx, "Cmd.ExifPanelClosed", 2000);
    perf::Log("exif-panel", "copy refused at=%s (panel closed)", at);
    return true;
  }
  if (CurrentPath(ctx).empty()) {
    commands::Toast(ctx, "Cmd.NoExifToCopy", 1500);
    perf::Log("exif-panel", "copy refused at=%s (no current file) panel idx=%d", at, panel.shownIndex);
    return true;
  }
  if (EnsureCommandTargetShown(ctx, cmdid::kExifCopy, at)) return true;
  const int current = views::host::CurrentIndex(ctx);
  // In the strip the current page can move on while the panel still describes an earlier one; the
  // text would then belong to another picture.
  if (views::host::WebtoonViewOf(ctx).active && panel.shownIndex != current) {
    commands::Toast(ctx, "Picker.ErrMode", 2200);
    perf::Log("exif-panel", "copy refused at=%s (webtoon page idx=%d, panel idx=%d)", at, current, panel.shownIndex);
    return true;
  }
  return false;
}

}  // namespace commands
