// The print command of the single-image view: which file the user means, its picture at full
// resolution and upright from a decode of its own (the display copy may be smaller and carry
// its orientation still to apply), then the print dialog and the job.
#include "viewer/output/print_current.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/source.h"
#include "platform/sys/message_box.h"
#include "platform/window/modal_wait.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/hooks.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_dialog.h"
#include "viewer/output/print_host.h"
#include "viewer/output/print_job.h"
#include "viewer/output/print_layout.h"
#include "viewer/output/print_preview.h"
#include "viewer/output/print_state.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/frame_entries.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace output {

using foundation::Lang;
using views::AnimPlayer;
using views::UiState;

}  // namespace output

namespace output::printmgr {
namespace {

void Box(AppContext& ctx, const char* key) {
  MessageBoxW(views::host::Hwnd(ctx), Lang(key), Lang("Print.Title"), MB_ICONINFORMATION);
}

// A dump target: 1 to 259 characters.
const char* DumpPath(foundation::Hook hook) {
  const char* text = foundation::HookText(hook);
  if (!text) return nullptr;
  const size_t n = std::strlen(text);
  return n >= 1 && n <= 259 ? text : nullptr;
}

// Writes a header line and then twelve rows, one for each mix of two rotate values, two fit values
// and three scales. The paper and margins are fixed, so the rows vary only with the image size,
// not with the user's printer or saved options.
bool WriteLayoutDump(const char* path, std::uint32_t width, std::uint32_t height) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "src=%ux%u paper=210x297 margin=15\n", width, height);
  for (int rotate = 0; rotate <= 1; ++rotate)
    for (int fit = 0; fit <= 1; ++fit)
      for (int scale : {50, 100, 150}) {
        // These paper and margin numbers are also spelled out as text in the header line above, so
        // both must change together.
        const PageLayout l = ComputePageLayout(width, height, rotate != 0, fit != 0, scale, 210, 297, 15, 15, 15, 15);
        std::fprintf(f, "r=%d f=%d s=%d img=%.4f,%.4f,%.4f,%.4f area=%.4f,%.4f,%.4f,%.4f valid=%d\n", rotate, fit,
                     scale, l.imageX, l.imageY, l.imageWidth, l.imageHeight, l.areaX, l.areaY, l.areaWidth,
                     l.areaHeight, l.valid ? 1 : 0);
      }
  return std::fclose(f) == 0;
}

// Writes width and height as 32-bit little-endian numbers, then the pixel rows at four bytes a
// pixel. A width of 1920 (0x780) becomes the bytes 80 07 00 00.
bool WritePixelDump(const char* path, const vrellcore::ImageData& image) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const std::uint32_t size[2] = {image.width, image.height};
  unsigned char header[8];
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) header[i * 4 + b] = static_cast<unsigned char>(size[i] >> (8 * b));
  bool ok = std::fwrite(header, 1, 8, f) == 8;
  // Rows go out one at a time because the stride may be larger than width × 4 and the padding must
  // not reach the file. The first short write ends the loop.
  for (std::uint32_t y = 0; ok && y < image.height; ++y)
    ok = std::fwrite(image.pixels.get() + static_cast<size_t>(y) * image.stride, 4, image.width, f) == image.width;
  // The close comes first in the condition so that the file is closed even when a write has
  // failed.
  return std::fclose(f) == 0 && ok;
}

// An A4 page at 150 dpi rendered the way a printer page is drawn: rotate from
// PELLAVO_PRINT_RENDER_ROTATE, no fit, scale 100, margins 15.
bool WriteRenderDump(const char* path) {
  PrintState& s = State();
  // The dump overwrites the user's options in the shared state. This copy is put back before the
  // single return, so no return may be added in between.
  const PrintOptions kept = s.current;
  const char* rotateText = foundation::HookText(foundation::Hook::PrintRenderRotate);
  bool rotate = false;
  if (rotateText && std::strlen(rotateText) >= 1 && std::strlen(rotateText) <= 7) {
    char* end = nullptr;
    const long v = std::strtol(rotateText, &end, 10);
    // The whole text has to be a number: "1" rotates, while "0" does not, and neither does "1x",
    // where parsing stops at the x.
    rotate = end && *end == '\0' && v != 0;
  }
  s.current.rotate = rotate;
  s.current.fit = false;
  s.current.scalePercent = 100;
  s.current.marginLeft = s.current.marginTop = s.current.marginRight = s.current.marginBottom = 15;
  constexpr int kWidth = 1240, kHeight = 1754;  // lround(210 / 25.4 × 150) × lround(297 / 25.4 × 150)
  bool drawn = false, written = false;
  DeletePrintBitmap();
  s.printBitmap = MakePrintBitmap(s.printSource, s.printWidth, s.printHeight);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes the bitmap top-down, so its memory can be written to the file as it
  // lies, with the top row first.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP page = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (page && bits && s.printBitmap) {
    // Fills the page with white, which remains wherever the picture does not reach.
    std::memset(bits, 0xFF, static_cast<size_t>(kWidth) * kHeight * 4);
    HDC pageDc = CreateCompatibleDC(nullptr);
    HDC pictureDc = CreateCompatibleDC(nullptr);
    SelectObject(pageDc, page);
    SelectObject(pictureDc, s.printBitmap);
    const PageLayout l = ComputePageLayout(static_cast<std::uint32_t>(s.printWidth),
                                           static_cast<std::uint32_t>(s.printHeight), rotate, false, 100, 210, 297, 15,
                                           15, 15, 15);
    // Turns millimetres into pixels at 150 dpi: a 15 mm margin is 15 / 25.4 × 150 = 88.58, so 89.
    const auto px = [](double mm) { return RoundToInt(mm / 25.4 * 150); };
    SetStretchBltMode(pageDc, HALFTONE);
    // The clip rectangle is the area inside the 15 mm margins in pixels: the right edge is 195 mm,
    // 1151.57 or 1152, and the bottom edge is 282 mm, 1665.35 or 1665. It has to be worked out
    // again if the margins, paper or resolution change.
    drawn = DrawClipped(pageDc, pictureDc, RECT{89, 89, 1152, 1665}, px(l.imageX), px(l.imageY), px(l.imageWidth),
                        px(l.imageHeight));
    // GDI may hold drawing calls back in a batch. They have to be finished before the bitmap's
    // memory is read directly.
    GdiFlush();
    // Both contexts go before the bitmaps do, because a bitmap cannot be deleted while it is
    // selected into a context.
    DeleteDC(pictureDc);
    DeleteDC(pageDc);
    if (std::FILE* f = std::fopen(path, "wb")) {
      // The same header layout as the pixel dump: 1240 is 0x4D8, giving D8 04 00 00, and 1754 is
      // 0x6DA, giving DA 06 00 00.
      const unsigned char head[8] = {kWidth & 0xFF, kWidth >> 8, 0, 0, kHeight & 0xFF, kHeight >> 8, 0, 0};
      written = std::fwrite(head, 1, 8, f) == 8 &&
                std::fwrite(bits, 4, static_cast<size_t>(kWidth) * kHeight, f) == static_cast<size_t>(kWidth) * kHeight;
      written = std::fclose(f) == 0 && written;
    }
  }
  if (page) DeleteObject(page);
  s.current = kept;
  DeletePrintBitmap();
  perf::Log("print", "render dump rot=%d drawok=%d -> %s", rotate ? 1 : 0, drawn ? 1 : 0, path);
  return written;
}

// Runs the first dump whose variable is set; false when none is.
bool RunTestDump() {
  // The layout dump comes before the pixel dump, and that before the render dump. True means a
  // dump was asked for, whether or not its file could be written, and makes PrintCurrent return
  // without opening the dialog.
  PrintState& s = State();
  if (const char* path = DumpPath(foundation::Hook::PrintLayoutDump)) {
    WriteLayoutDump(path, s.printSource.width, s.printSource.height);
    perf::Log("print", "layout dump -> %s", path);
    return true;
  }
  if (const char* path = DumpPath(foundation::Hook::PrintDump)) {
    WritePixelDump(path, s.printSource);
    perf::Log("print", "dump %ux%u -> %s", s.printSource.width, s.printSource.height, path);
    const PrintOptions& o = s.current;
    const PageLayout l = ComputePageLayout(s.printSource.width, s.printSource.height, o.rotate, o.fit, o.scalePercent,
                                           s.paperWidthMm, s.paperHeightMm, o.marginLeft, o.marginTop, o.marginRight,
                                           o.marginBottom);
    perf::Log("print", "dump layout mm img=%.2f,%.2f %.2fx%.2f area=%.2f,%.2f %.2fx%.2f", l.imageX, l.imageY,
              l.imageWidth, l.imageHeight, l.areaX, l.areaY, l.areaWidth, l.areaHeight);
    return true;
  }
  if (const char* path = DumpPath(foundation::Hook::PrintRenderDump)) {
    WriteRenderDump(path);
    return true;
  }
  return false;
}

// The animation's current frame as an upright picture, when the frames are held in memory.
bool CurrentAnimationFrame(AppContext& ctx, vrellcore::ImageData& out) {
  // Points rows and stride at either a stored frame or the player's canvas, then copies from there
  // into a buffer of its own. The caller's image is changed only once that copy is complete, so a
  // false result leaves it as it was.
  AnimPlayer& a = views::host::AnimPlayerOf(ctx);
  if (a.set.stream) return false;
  std::uint32_t width = 0, height = 0;
  const std::uint8_t* rows = nullptr;
  size_t stride = 0;
  if (a.fullFrames) {
    if (a.currentFrame >= a.set.frames.size()) return false;
    const vrellcore::ImageData& f = a.set.frames[a.currentFrame].image;
    if (!f.IsValid()) return false;
    width = f.width;
    height = f.height;
    rows = f.pixels.get();
    stride = f.stride;
  } else {
    // Frames that are not stored complete have to be composed onto the player's canvas first.
    if (!a.ComposeTo(a.currentFrame)) return false;
    width = a.set.canvasWidth;
    height = a.set.canvasHeight;
    // The canvas must hold the full area at four bytes a pixel before rows are read from it: 100 ×
    // 50 needs 20000 bytes.
    if (width == 0 || height == 0 || a.canvas.size() < static_cast<size_t>(width) * height * 4) return false;
    rows = a.canvas.data();
    stride = static_cast<size_t>(width) * 4;
  }
  auto pixels = vrellcore::AllocatePixels(static_cast<std::uint64_t>(width) * height * 4);
  if (!pixels) return false;
  // Copies row by row, because the source stride may include padding while the new buffer has
  // none.
  for (std::uint32_t y = 0; y < height; ++y)
    std::memcpy(pixels.get() + static_cast<size_t>(y) * width * 4, rows + y * stride, static_cast<size_t>(width) * 4);
  out = vrellcore::ImageData{};
  out.pixels = std::move(pixels);
  out.width = out.srcWidth = width;
  out.height = out.srcHeight = height;
  out.stride = width * 4;
  // The frame takes the orientation of the shown image, so that it is turned the same way.
  out.orientation = views::host::ShownOf(ctx).shownImage.orientation;
  out.ApplyOrientation();
  return true;
}

// Disables the windows for the wait and enables again those that were enabled, also when an
// exception leaves early.
struct DisabledDuringWait {
  // Each window is kept with its state before the wait, so that one already disabled stays
  // disabled afterwards.
  std::vector<std::pair<HWND, bool>> windows;
  explicit DisabledDuringWait(const std::vector<HWND>& list) {
    for (HWND w : list) {
      if (!w) continue;
      windows.emplace_back(w, IsWindowEnabled(w) != FALSE);
      EnableWindow(w, FALSE);
    }
  }
  ~DisabledDuringWait() {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if (it->second && IsWindow(it->first)) EnableWindow(it->first, TRUE);
  }
};

// Runs IndependentDecode on the block while messages are still pumped. The work holds the block by
// reference, so the block must outlive the wait. The list index is looked up here, before the work
// starts, so the decode does not touch the file list itself.
bool DecodeWhileWaiting(AppContext& ctx, IndependentDecodeBlock& block) {
  block.listIndex = views::host::FileListOf(ctx).IndexOf(block.path);
  const HWND hwnd = views::host::Hwnd(ctx), frame = views::host::FrameHwnd(ctx);
  const bool framed = views::host::Framed(ctx) && frame && IsWindow(frame);
  const HWND owner = framed ? frame : hwnd;
  // In framed mode both the view and the frame are disabled, otherwise just the view. This keeps
  // the user from starting other commands there while the decode runs.
  std::vector<HWND> guarded{hwnd};
  if (owner != hwnd) guarded.push_back(owner);
  DisabledDuringWait disabled(guarded);
  if (!plat::RunWorkPumping([&block] { IndependentDecode(block); }, guarded)) block.ok = false;
  return block.ok;
}

}  // namespace

// Walks back from the end of the path, counting units until the next character would pass 144. A
// path of 200 plain characters is cut at index 56 and gets the "..." prefix.
std::wstring ShortPathForLog(const std::wstring& path, const char*& prefix) {
  constexpr size_t kUnits = 144;
  size_t units = 0, start = path.size();
  while (start > 0) {
    // Where wchar_t is 32 bits wide, a character above 0xFFFF takes two UTF-16 units. With 143
    // already counted it no longer fits, and the cut falls after it.
    const size_t u = static_cast<std::uint32_t>(path[start - 1]) > 0xFFFF ? 2 : 1;
    if (units + u > kUnits) break;
    units += u;
    --start;
  }
  prefix = start > 0 ? "..." : "";
  return path.substr(start);
}

// Switches the decode context's colour mode for this one load, and sets it to ToTarget afterwards,
// not to whatever it was before. Exceptions are caught here, so that reset also runs after a
// failed decode and the caller sees just ok == false.
void IndependentDecode(IndependentDecodeBlock& block) {
  vrellcore::DecodeThreadContext& dc = vrellcore::ThreadDecodeContext();
  dc.colorMode = vrellcore::SrgbArtifact;
  dc.stashedIcc.clear();
  block.stats.decoder = "wic";
  try {
    block.ok = vrellcore::LoadImageFromPath(block.path, 0, 0, vrellcore::ScaleMode::Cover, block.image, &block.stats,
                                            nullptr, block.listIndex, nullptr) &&
               block.image.IsValid();
    if (block.ok) {
      block.image.ApplyOrientation();
      // The preview is taken after the turn, so it is upright as well and needs no orientation
      // step of its own.
      block.preview = block.image;
      block.preview.DownscaleToMaxSide(1024);
    }
  } catch (...) {
    block.ok = false;
    // Drops both images, so that a failure halfway leaves no partial picture in the block.
    block.image = block.preview = vrellcore::ImageData{};
  }
  dc.colorMode = vrellcore::ToTarget;
  dc.stashedIcc.clear();
}

namespace {

// What is printed: the list's current entry, else the document, and whether it must be decoded
// afresh because the window shows another image.
struct PrintTarget {
  // listPath is empty when the list has no current entry. The target then comes from the document
  // and may be empty too.
  std::wstring listPath, target;
  bool redecode = false;
};

// False when the target is the load-error page: nothing of that file is displayed to print.
bool ChoosePrintTarget(AppContext& ctx, PrintTarget& t) {
  const int current = views::host::CurrentIndex(ctx);
  t.listPath = current >= 0 ? views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(current)) : std::wstring();
  t.target = t.listPath.empty() ? output::host::DocPath(ctx) : t.listPath;
  // Paths are compared exactly: names that differ only in case are other files here.
  const std::wstring& errorPage = output::host::ErrorPagePath(ctx);
  // The checks for empty paths matter: without them two empty strings would compare equal and
  // block printing.
  if (!errorPage.empty() && !t.target.empty() && errorPage == t.target) {
    perf::Log("print", "blocked: load-error page (nothing displayed for the current file)");
    Box(ctx, "Misc.ImageOpenFailed");
    return false;
  }
  const char* reason = "";
  const HWND frame = views::host::FrameHwnd(ctx);
  const bool framed = views::host::Framed(ctx) && frame && IsWindow(frame);
  const std::wstring& shownPath = views::host::ShownPath(ctx);
  if (framed && explorer::CurrentState(ctx) == UiState::List) {
    // In the list view the current entry can differ from the image last shown, and the entry is
    // what the user means.
    t.redecode = !t.listPath.empty() && t.listPath != shownPath;
    reason = "list";
  } else {
    const HWND browser = output::host::BrowserFrame(ctx);
    // Outside the list view a fresh decode is chosen just while the browser window is the active
    // one. An archive file itself is excluded.
    t.redecode = browser && GetActiveWindow() == browser && !t.target.empty() && t.target != shownPath &&
                 !commands::IsArchiveFilePath(t.target);
    reason = "browser";
  }
  if (t.redecode) {
    const char* prefix = "";
    const std::wstring shortTarget = ShortPathForLog(t.target, prefix);
    perf::Log("print", "target not shown -> redecode from=%s %s%ls", reason, prefix, shortTarget.c_str());
  }
  return true;
}

// An animation prints the frame on screen; false when there is none to take.
bool TakeAnimationFrame(AppContext& ctx, PrintState& s) {
  // False covers both no animation and a frame that cannot be taken. In either case
  // TakePrintSource goes on to decode the file.
  const AnimPlayer& anim = views::host::AnimPlayerOf(ctx);
  if (anim.frameCount == 0) return false;
  vrellcore::ImageData frame;
  if (!CurrentAnimationFrame(ctx, frame)) {
    perf::Log("print", "anim snapshot unavailable — first frame");
    return false;
  }
  s.printSource = std::move(frame);
  perf::Log("print", "anim frame %zu %ux%u (current frame — no redecode)", anim.currentFrame + 1,
            s.printSource.width, s.printSource.height);
  return true;
}

// Fills s.printSource: the animation's frame, a decode of the file of its own, or else the
// displayed image upright. False when there is nothing to print.
bool TakePrintSource(AppContext& ctx, PrintState& s, const PrintTarget& t, const vrellcore::ImageData& display) {
  // The displayed image is put in place first as the fallback for a failed decode. When another
  // file is meant the source starts empty, so a failed decode ends in an error message instead of
  // printing the wrong picture.
  s.printSource = t.redecode ? vrellcore::ImageData{} : display;
  s.previewImage = vrellcore::ImageData{};
  const bool haveSource = !t.redecode && TakeAnimationFrame(ctx, s);
  std::wstring decodePath = t.redecode ? t.target : views::host::ShownPath(ctx);
  // The shown path is preferred, then the list's entry, then the document.
  if (decodePath.empty()) decodePath = t.listPath;
  if (decodePath.empty()) decodePath = output::host::DocPath(ctx);

  bool decoded = haveSource;
  if (!haveSource && !decodePath.empty()) {
    IndependentDecodeBlock block;
    block.path = decodePath;
    const char* prefix = "";
    const std::wstring shortPath = ShortPathForLog(decodePath, prefix);
    if (DecodeWhileWaiting(ctx, block)) {
      s.printSource = std::move(block.image);
      s.previewImage = std::move(block.preview);
      decoded = true;
      perf::Log("print", "indep decode %ux%u [%s] %s%ls", s.printSource.width, s.printSource.height,
                block.stats.decoder ? block.stats.decoder : "", prefix, shortPath.c_str());
    } else {
      perf::Log("print", "indep decode FAIL — display snapshot fallback %s%ls", prefix, shortPath.c_str());
    }
  }
  // An animation frame or a fresh decode is upright already. Only the displayed copy still needs
  // its orientation applied, and the value is read before the turn for the log.
  if (!decoded) {
    if (!s.printSource.IsValid()) {
      Box(ctx, "Misc.ImageOpenFailed");
      return false;
    }
    const int orientation = static_cast<int>(s.printSource.orientation);
    s.printSource.ApplyOrientation();
    perf::Log("print", "snapshot fallback %ux%u exif=%d", s.printSource.width, s.printSource.height, orientation);
  }
  return true;
}

// The preview is released before the job starts, since only the full picture is needed from then
// on. A result other than OK or Cancel, such as a dialog that failed to open, saves no options.
void RunDialogAndPrint(AppContext& ctx) {
  PrintState& s = State();
  const INT_PTR result = RunPrintDialog(views::host::Hwnd(ctx));
  DeletePreviewBitmap();
  s.previewImage = vrellcore::ImageData{};
  if (result == IDOK) {
    const bool printed = RunSingleJob(views::host::Hwnd(ctx));
    SaveOptions(printed ? DialogEnd::Printed : DialogEnd::NotPrinted);
  } else if (result == IDCANCEL) {
    SaveOptions(DialogEnd::Closed);
  }
}

}  // namespace

void PrintCurrent(AppContext& ctx) {
  PrintState& s = State();
  // Both the decode wait and the dialog pump messages, so a second print command can arrive while
  // the first is still on this stack.
  if (s.inProgress) {
    perf::Log("print", "reentry ignored (print already in progress)");
    return;
  }
  if (commands::EnsureCommandTargetShown(ctx, static_cast<int>(cmdid::kPrint), "print")) return;
  PrintTarget t;
  if (!ChoosePrintTarget(ctx, t)) return;
  // This refers to the live shown image. TakePrintSource takes it into the print state before its
  // wait, during which messages are handled, and nothing below reads it afterwards.
  const vrellcore::ImageData& display = views::host::ShownOf(ctx).shownImage;
  if (!t.redecode && !display.IsValid()) {
    Box(ctx, "Print.ErrNoDisplayedImage");
    return;
  }

  // Set after the checks above, so their early returns have nothing to undo. From here on Cleanup
  // resets the flag and releases the pictures on every way out, exceptions included.
  s.inProgress = true;
  struct Cleanup {
    PrintState& s;
    ~Cleanup() {
      DeletePreviewBitmap();
      DeletePrintBitmap();
      s.printSource = vrellcore::ImageData{};
      s.previewImage = vrellcore::ImageData{};
      s.previewLayoutWidth = s.previewLayoutHeight = 0;
      s.sourceFolder.clear();
      s.inProgress = false;
    }
  } cleanup{s};
  s.sourceFolder = archivepath::ContainingFolder(t.target.empty() ? views::host::ShownPath(ctx) : t.target);

  if (!TakePrintSource(ctx, s, t, display)) return;
  // The layout uses the size of the full picture, not that of the smaller preview, so the preview
  // shows the proportions that will be printed.
  s.previewLayoutWidth = s.printSource.width;
  s.previewLayoutHeight = s.printSource.height;
  if (RunTestDump()) return;
  RunDialogAndPrint(ctx);
}

}  // namespace output::printmgr
