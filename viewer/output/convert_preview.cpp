// The batch dialog's preview of one file under the resize options, its information text
// (sizes and the estimated output size) and the sample output name.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>

#include "core/decode/jpeg_decoder.h"
#include "core/decode/source.h"
#include "platform/text/text.h"
#include "platform/window/dialog.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_estimate.h"
#include "viewer/output/convert_options.h"
#include "viewer/output/convert_queue.h"

namespace output {

using foundation::Lang;

}  // namespace output

namespace output::convertdialog {
namespace {

// The preview decodes on the UI thread, so its picture is bounded; the source size comes
// from the record's source fields.
constexpr std::uint32_t kPreviewMaxSide = 2048;

// The bitmap is owned here and released by ClearPreview. Its size is that of the bounded decode
// and serves the painting; the source size is the full picture's and serves the information text.
// `path` is kept even when decoding failed, with `bitmap` null.
struct PreviewState {
  HBITMAP bitmap = nullptr;
  int bitmapWidth = 0, bitmapHeight = 0;
  int sourceWidth = 0, sourceHeight = 0;
  std::uint64_t fileSize = 0;
  std::wstring path;
};

PreviewState& State() {
  static PreviewState state;
  return state;
}

// The full sample name, kept apart from the label, which may show only a shortened form.
std::wstring& Sample() {
  static std::wstring text;
  return text;
}

// The caller owns the returned bitmap; null means an invalid picture or no memory for it. Rows are
// copied one by one because the picture's stride may be wider than the bitmap's packed rows.
HBITMAP MakeBitmap(const vrellcore::ImageData& image) {
  if (!image.IsValid() || image.stride < static_cast<std::uint64_t>(image.width) * 4) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = plat::NewTopDownDib(static_cast<int>(image.width), static_cast<int>(image.height), &bits);
  if (!bitmap) return nullptr;
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(static_cast<std::uint8_t*>(bits) + y * rowBytes, image.pixels.get() + std::size_t{y} * image.stride,
                rowBytes);
  return bitmap;
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Four strips one pixel thick, all inside `r`, since FillRect leaves out the right and bottom
// edges of its rectangle.
void Outline(HDC dc, const RECT& r, COLORREF colour) {
  Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, colour);
  Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
  Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
  Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Cuts off the fraction but never goes below 1, so a very thin picture still has something to
// draw: 0.4 gives 1 and 2.9 gives 2.
int Side(double v) {
  const int s = static_cast<int>(v);
  return s < 2 ? 1 : s;
}

void Blit(HDC dc, const PreviewState& s, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, s.bitmap);
  SetStretchBltMode(dc, HALFTONE);
  // HALFTONE stretching depends on the brush origin, so it is set again after the mode.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, x, y, w, h, memory, sx, sy, sw, sh, SRCCOPY);
  // The bitmap has to leave the memory DC before that is deleted; while selected it could not be
  // freed by ClearPreview.
  SelectObject(memory, old);
  DeleteDC(memory);
}

// The text shortened to `width` pixels of the label's font by an ellipsis in its middle.
std::wstring CompactMiddle(HWND label, const std::wstring& text) {
  RECT client{};
  if (!label || !GetClientRect(label, &client)) return text;
  const int width = client.right - client.left;
  HDC dc = GetDC(label);
  if (!dc) return text;
  // A fresh DC measures with its default font, so the label's own font is selected for the widths
  // to match what is shown.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  auto fits = [&](const std::wstring& t) {
    SIZE size{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &size);
    return size.cx <= width;
  };
  std::wstring result = text;
  if (width > 0 && !fits(text)) {
    // The longest form keeping `keep` characters around the ellipsis that fits.
    std::size_t low = 0, high = text.size();
    // Binary search over the number of kept characters. The midpoint rounds up so that `low =
    // keep` always advances; rounded down, low 4 and high 5 would loop forever. For 10 characters
    // the first try keeps 5, 2 in front and 3 behind. If nothing fits, `low` stays 0 and only the
    // ellipsis remains.
    while (low < high) {
      const std::size_t keep = (low + high + 1) / 2;
      const std::size_t head = keep / 2, tail = keep - head;
      if (fits(text.substr(0, head) + L"…" + text.substr(text.size() - tail))) low = keep;
      else high = keep - 1;
    }
    const std::size_t head = low / 2, tail = low - head;
    result = text.substr(0, head) + L"…" + text.substr(text.size() - tail);
  }
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return result;
}

}  // namespace

PreviewFacts Preview() {
  const PreviewState& s = State();
  return PreviewFacts{s.path, s.bitmap != nullptr, s.bitmapWidth, s.bitmapHeight, s.sourceWidth, s.sourceHeight,
                      s.fileSize};
}

const std::wstring& SampleText() { return Sample(); }

// Resetting the whole state also forgets the path, so the next UpdatePreview decodes even for the
// same file.
void ClearPreview() {
  PreviewState& s = State();
  if (s.bitmap) DeleteObject(s.bitmap);
  s = PreviewState{};
}

void UpdatePreview(HWND dlg, const std::wstring& path) {
  PreviewState& s = State();
  // The same picture needs no new decode, but the options may have changed, so the text is
  // rebuilt. A path whose decode failed has no bitmap and is tried again.
  if (path == s.path && s.bitmap) {
    UpdateInfo(dlg);
    return;
  }
  ClearPreview();
  s.path = path;
  if (path.empty()) {
    UpdateInfo(dlg);
    return;
  }
  // An archive entry has no file of its own to ask, so its size stays 0.
  if (path.find(L"::") == std::wstring::npos) {
    struct stat st;
    if (::stat(plat::PathToOs(path).c_str(), &st) == 0) s.fileSize = static_cast<std::uint64_t>(st.st_size);
  }
  vrellcore::ImageData image;
  // A picture bounded to the preview's side needs no more than its DC coefficients once
  // JPEG scaling reaches 1/8; that decode reads the entropy data on the band pool.
  const vrellcore::JpegEighthFromDcScope fromDc;
  if (vrellcore::LoadImageFromPath(path, kPreviewMaxSide, kPreviewMaxSide, vrellcore::ScaleMode::Within, image, nullptr,
                                   nullptr, -1, nullptr) &&
      image.IsValid()) {
    s.bitmap = MakeBitmap(image);
    if (s.bitmap) {
      s.bitmapWidth = static_cast<int>(image.width);
      s.bitmapHeight = static_cast<int>(image.height);
      // The decoder may leave the source size at 0; the decoded size then stands in for it.
      s.sourceWidth = static_cast<int>(image.srcWidth ? image.srcWidth : image.width);
      s.sourceHeight = static_cast<int>(image.srcHeight ? image.srcHeight : image.height);
    }
  }
  UpdateInfo(dlg);
  InvalidateRect(GetDlgItem(dlg, kPreview), nullptr, TRUE);
}

void UpdateInfo(HWND dlg) {
  const PreviewState& s = State();
  std::wstring text;
  if (!s.bitmap || s.sourceWidth == 0) {
    text = Lang("Convert.PreviewHint");
  } else {
    const output::ConvertOptions& o = BatchConvertOptions();
    // Computed from the full source size rather than the bounded bitmap, so the figures hold for
    // pictures larger than the preview.
    const PixelSize out = ConvertOutputSize(s.sourceWidth, s.sourceHeight, o);
    const std::uint64_t estimate = EstimatedOutputBytes(out, o);
    wchar_t buffer[512];
    std::swprintf(buffer, 512, L"%ls: %u x %u\r\n%ls: %ls\r\n%ls: %u x %u\r\n%ls: %ls", Lang("Convert.InfoSource"),
                  static_cast<unsigned>(s.sourceWidth), static_cast<unsigned>(s.sourceHeight),
                  Lang("Convert.InfoFileSize"), FormatSize(s.fileSize).c_str(), Lang("Convert.InfoOutputDim"),
                  static_cast<unsigned>(out.width), static_cast<unsigned>(out.height),
                  Lang("Convert.InfoEstimatedSize"), FormatSize(estimate).c_str());
    text = buffer;
  }
  SetDlgItemTextW(dlg, kInfoText, text.c_str());
}

void PaintPreview(const DRAWITEMSTRUCT& item) {
  const PreviewState& s = State();
  const output::ConvertOptions& o = BatchConvertOptions();
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  // Filled before any early return, so the area is painted even without a picture.
  Fill(dc, r, RGB(0x3C, 0x3C, 0x3C));
  if (!s.bitmap || s.bitmapWidth <= 0 || s.bitmapHeight <= 0) return;
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  // Leaves a margin of 4 pixels on each side; an item of 8 pixels or less has no room left and
  // shows only the background.
  const int uw = rw - 8, uh = rh - 8;
  if (uw <= 0 || uh <= 0) return;
  // The canvas size is a divisor below, so a side of 0 or less falls back to the plain view.
  const bool canvas = (o.resizeMode == output::kResizePadCanvas || o.resizeMode == output::kResizeCropCanvas) &&
                      o.width > 0 && o.height > 0;
  if (!canvas) {
    // Small pictures are enlarged to fill the area, up to 1000 times. A 100x50 bitmap in a 408x208
    // item has 400x200 to use, giving scale 4.
    const double scale = std::min({1000.0, double(uh) / s.bitmapHeight, double(uw) / s.bitmapWidth});
    const int w = Side(s.bitmapWidth * scale), h = Side(s.bitmapHeight * scale);
    Blit(dc, s, r.left + (rw - w) / 2, r.top + (rh - h) / 2, w, h, 0, 0, s.bitmapWidth, s.bitmapHeight);
    return;
  }
  // `c` takes canvas pixels to screen pixels. A 1920x1080 canvas in a 488x278 item has 480x270 to
  // use, so `c` is 0.25 and the frame 480x270.
  const double c = std::min(double(uh) / o.height, double(uw) / o.width);
  const int fw = Side(o.width * c), fh = Side(o.height * c);
  const RECT frame{r.left + (rw - fw) / 2, r.top + (rh - fh) / 2, r.left + (rw - fw) / 2 + fw, r.top + (rh - fh) / 2 + fh};
  if (o.resizeMode == output::kResizePadCanvas) {
    if (o.transparentPad && o.keepAlpha && FormatCarriesAlpha(o.format)) {
      Fill(dc, frame, RGB(0xCC, 0xCC, 0xCC));
      HBRUSH dark = CreateSolidBrush(RGB(0x99, 0x99, 0x99));
      // A checkerboard of 8-pixel squares stands for transparency: odd rows start 8 pixels further
      // right, and squares at the edge are clipped to the frame.
      for (int y = frame.top, row = 0; y < frame.bottom; y += 8, ++row)
        for (int x = frame.left + (row % 2 ? 8 : 0); x < frame.right; x += 16) {
          const RECT square{x, y, std::min<int>(x + 8, frame.right), std::min<int>(y + 8, frame.bottom)};
          FillRect(dc, &square, dark);
        }
      DeleteObject(dark);
    } else {
      Fill(dc, frame, static_cast<COLORREF>(o.background & 0xFFFFFF));
    }
    // The fit inside the canvas is capped at 1.0, as in FitAndPad, then brought to the screen by
    // `c`. With `c` at 0.25, a 960x540 bitmap on a 1920x1080 canvas is drawn 240x135.
    const double k = std::min({1.0, double(o.height) / s.bitmapHeight, double(o.width) / s.bitmapWidth}) * c;
    const int w = Side(s.bitmapWidth * k), h = Side(s.bitmapHeight * k);
    Blit(dc, s, frame.left + (fw - w) / 2, frame.top + (fh - h) / 2, w, h, 0, 0, s.bitmapWidth, s.bitmapHeight);
  } else {
    // The larger ratio makes the picture cover the canvas; dividing the canvas by it gives the
    // part of the bitmap that stays visible. A 2000x1000 bitmap on a 1000x1000 canvas has `m` = 1,
    // so a 1000x1000 piece is taken from x = 500, centred as in FillAndCrop.
    const double m = std::max(double(o.height) / s.bitmapHeight, double(o.width) / s.bitmapWidth);
    const int sw = std::max(1, std::min(s.bitmapWidth, static_cast<int>(o.width / m)));
    const int sh = std::max(1, std::min(s.bitmapHeight, static_cast<int>(o.height / m)));
    Blit(dc, s, frame.left, frame.top, fw, fh, (s.bitmapWidth - sw) / 2, (s.bitmapHeight - sh) / 2, sw, sh);
  }
  // Drawn last, or the picture would cover the frame's edge.
  Outline(dc, frame, RGB(0x6E, 0x6E, 0x6E));
}

void UpdateSampleName(HWND dlg) {
  // Stored before the label is looked up, so SampleText is current even when the dialog has no
  // label.
  Sample() = SampleOutputName(BatchQueue().paths, BatchConvertOptions());
  HWND label = GetDlgItem(dlg, kSampleLabel);
  if (!label) return;
  const std::wstring shown = CompactMiddle(label, Sample());
  SetWindowTextW(label, shown.c_str());
}

}  // namespace output::convertdialog
