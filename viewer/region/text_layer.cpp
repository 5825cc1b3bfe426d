// The text layer: the recognised lines bound to the image they were read from, what a
// recognition result does (a toast, a copy, the layer), the selection and its copy, the page
// command, the Alt-drag's end, the test commands and the state dump.
#include "viewer/region/text_layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_host.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::ocr {
namespace {

// Keeps one process-wide text layer and takes it through its life: a request leaves its id as
// pending, the matching result fills the layer, and a dismissal empties it. A result is used only
// if its id is the pending one and its list index and path are still the current entry's. A
// selection is a first and last index into a flat word list that spans the lines. Word and line
// boxes are in source pixels of the whole image, while the view's conversions count from the shown
// comic crop, so the crop's origin is added or subtracted between the two.
void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms, Notification::Category category) {
  Notification::Show(region::host::Window(ctx), text, ms, category);
}

void Repaint(AppContext& ctx) {
  if (HWND w = region::host::Window(ctx)) InvalidateRect(w, nullptr, FALSE);
}

std::wstring CopyToastText(unsigned lines) {
  wchar_t buf[512];
  std::swprintf(buf, 512, L"%ls (%u %ls)", Lang("Ocr.CopyDone"), lines, Lang("Ocr.UnitLines"));
  return buf;
}

// Index and path must both match, because after a change to the list the same index can stand for
// another file.
bool Belongs(AppContext& ctx) {
  const TextLayer& L = Layer();
  return L.listIndex == CurrentIndexNow(ctx) && L.path == CurrentPathNow(ctx);
}

}  // namespace

TextLayer& Layer() {
  static TextLayer layer;
  return layer;
}

int CurrentIndexNow(AppContext& ctx) { return region::host::CurrentIndex(ctx); }
std::wstring CurrentPathNow(AppContext& ctx) { return region::search::CurrentEntryPath(ctx); }

// Both outputs are cleared first, so callers can add or subtract the origin without asking whether
// there is a crop.
void ComicOrigin(AppContext& ctx, float& u, float& v) {
  region::host::PartRect crop, page;
  u = v = 0;
  if (region::host::ComicCrop(ctx, crop, page)) u = static_cast<float>(crop.left), v = static_cast<float>(crop.top);
}

std::uint32_t PendingRequest(AppContext&) { return Layer().pendingId; }
void SetPendingRequest(AppContext&, std::uint32_t id) { Layer().pendingId = id; }

// Also true while a request is pending, even if no layer has been installed yet.
bool LayerActive(AppContext&) { return Layer().active || Layer().pendingId != 0; }

int WordCount(AppContext&) { return static_cast<int>(Layer().words.size()); }

void Selection(AppContext&, int& first, int& last) {
  first = Layer().selFirst;
  last = Layer().selLast;
}

// The two ends may come in either order: a drag back from word 7 to word 3 is stored as [3,7]. The
// indices are not checked against the word list here, so the caller has to pass valid ones.
void SetSelection(AppContext& ctx, int a, int b) {
  TextLayer& L = Layer();
  const int first = std::min(a, b), last = std::max(a, b);
  // Mouse moves within one word arrive here again and again; an unchanged range costs no log line
  // and no repaint.
  if (first == L.selFirst && last == L.selLast) return;
  L.selFirst = first, L.selLast = last;
  perf::Log("textocr", "select [%d,%d]", first, last);
  Repaint(ctx);
}

// Words of one line sit next to each other in the flat list, so the range grows from the word in
// both directions until the line number changes. With line numbers 0,0,1,1,1,2, word 3 gives
// [2,4]. An index outside the list gives false and [-1,-1].
bool LineOfWord(AppContext&, int word, int& first, int& last) {
  const TextLayer& L = Layer();
  first = last = -1;
  if (word < 0 || word >= static_cast<int>(L.words.size())) return false;
  const int line = L.words[static_cast<std::size_t>(word)].first;
  first = last = word;
  while (first > 0 && L.words[static_cast<std::size_t>(first - 1)].first == line) --first;
  while (last + 1 < static_cast<int>(L.words.size()) && L.words[static_cast<std::size_t>(last + 1)].first == line)
    ++last;
  return true;
}

std::wstring BuildSelectionText(int first, int last, unsigned& lines) {
  return SelectionText(Layer().lines, Layer().words, first, last, lines);
}

// The arguments are word indices, not line numbers; the line count comes back from
// BuildSelectionText for the toast. A range without text returns false silently, whereas a failed
// copy shows an error toast.
bool CopyLines(AppContext& ctx, unsigned first, unsigned last) {
  unsigned lines = 0;
  const std::wstring text = BuildSelectionText(static_cast<int>(first), static_cast<int>(last), lines);
  if (text.empty()) return false;
  const bool ok = region::host::CopyText(ctx, text);
  if (ok) Toast(ctx, CopyToastText(lines), 2200, Notification::Ordinary);
  else Toast(ctx, Lang("Region.ErrCopy"), 2500, Notification::Ordinary);
  perf::Log("textocr", "copy range=[%u,%u] lines=%u chars=%zu ok=%d", first, last, lines, text.size(), ok ? 1 : 0);
  return ok;
}

// Moves the lines out of the result, so the caller must be done reading them, but the result
// itself remains the caller's to delete.
void InstallLayer(AppContext& ctx, OcrResult* result) {
  TextLayer& L = Layer();
  L.active = true;
  L.listIndex = result->listIndex;
  L.path = result->path;
  L.lines = std::move(result->lines);
  // Built from the moved lines, since the layer's word indices have to refer to the layer's own
  // vector.
  L.words = Flatten(L.lines);
  Gesture& g = region::host::TextGesture(ctx);
  // The old gesture may hold an anchor into the previous word list, which no longer exists.
  g = Gesture{};
  L.selFirst = L.selLast = -1;
  L.languageTag = result->languageTag;
  L.elapsedMs = result->elapsedMs, L.decodeMs = result->decodeMs;
  L.tileCount = result->tileCount, L.width = result->width, L.height = result->height;
  Repaint(ctx);
}

// Takes ownership of the result: each way out after the null test deletes it.
void OnResult(AppContext& ctx, OcrResult* result) {
  if (!result) return;
  std::size_t words = 0;
  for (const TextLine& l : result->lines) words += l.words.size();
  perf::Log("textocr",
            "done id=%u mode=%d ok=%d noEngine=%d lines=%zu words=%zu tiles=%d src=%ux%u decode=%.0fms "
            "elapsed=%.0fms lang=%ls",
            result->id, result->mode, result->ok ? 1 : 0, result->noLanguage ? 1 : 0, result->lines.size(), words,
            static_cast<int>(result->tileCount), result->width, result->height, result->decodeMs, result->elapsedMs,
            result->languageTag.c_str());
  TextLayer& L = Layer();
  // A dismissal sets pendingId to 0, so a result that arrives afterwards no longer matches and is
  // dropped. The second test also turns away a result whose own id is 0 while nothing is pending.
  if (result->id != L.pendingId || L.pendingId == 0) {
    delete result;
    return;
  }
  // Cleared before the entry is compared, so that a result for an image the user has left still
  // ends the wait and does not block the next page request with the busy toast.
  L.pendingId = 0;
  if (result->listIndex != CurrentIndexNow(ctx) || result->path != CurrentPathNow(ctx)) {
    delete result;
    return;
  }
  if (result->noLanguage) {
    Toast(ctx, Lang("Ocr.NoLanguage"), 5000, Notification::Ordinary);
  } else if (result->ok && result->lines.empty()) {
    Toast(ctx, Lang("Ocr.NoText"), 2500, Notification::Transient);
  } else if (result->ok) {
    bool install = true;
    // Mode 1 copies the whole text and also installs the layer, mode 2 only copies, and the other
    // modes install the layer and show a hint.
    if (result->mode == 1 || result->mode == 2) {
      std::wstring text;
      for (const TextLine& l : result->lines) {
        // The line break is added only once there is text before it, so empty lines at the start
        // leave no blank lines in the copy.
        if (!text.empty()) text += L"\r\n";
        text += l.text;
      }
      const bool ok = region::host::CopyText(ctx, text);
      const unsigned n = static_cast<unsigned>(result->lines.size());
      if (ok) Toast(ctx, CopyToastText(n), 2200, Notification::Ordinary);
      else Toast(ctx, Lang("Region.ErrCopy"), 2500, Notification::Ordinary);
      perf::Log("textocr", "auto-copy mode=%d lines=%u ok=%d", result->mode, n, ok ? 1 : 0);
      install = result->mode == 1;
    } else {
      Toast(ctx, Lang("Ocr.HintLayer"), 3500, Notification::Transient);
    }
    // Comes last because it moves the lines away, and both the copied text and the line count are
    // taken from them.
    if (install) InstallLayer(ctx, result);
  } else {
    Toast(ctx, Lang("Ocr.ErrRecognize"), 3500, Notification::Ordinary);
  }
  delete result;
}

// Drops the layer, the pending id and the running gesture together, and returns early when none of
// the three is there, so it can be called at any time.
void DismissLayer(AppContext& ctx) {
  TextLayer& L = Layer();
  Gesture& g = region::host::TextGesture(ctx);
  if (!L.active && L.pendingId == 0 && g.kind == 0) return;
  // Has to happen before the gesture is reset below, which sets the kind back to its default.
  if (g.kind != 0) ReleaseCapture();
  const bool was = L.active;
  L.active = false;
  L.listIndex = -1;
  L.path.clear();
  L.lines.clear();
  L.words.clear();
  L.selFirst = L.selLast = -1;
  // The recognition itself is not stopped here; its result is discarded by OnResult because the id
  // no longer matches.
  L.pendingId = 0;
  g = Gesture{};
  Notification::DismissTransient(region::host::Window(ctx));
  if (was) perf::Log("textocr", "layer dismiss");
  Repaint(ctx);
}

// True means that a layer is up and belongs to the current entry. False means there was none or
// that it has just been dismissed, so callers can use the answer as their test for a usable layer.
bool DismissLayerIfStale(AppContext& ctx) {
  if (!Layer().active) return false;
  if (Belongs(ctx)) return true;
  DismissLayer(ctx);
  return false;
}

// Works as a toggle: with a current layer up it closes that layer and stops, and otherwise it
// starts a recognition. While a request is pending it only shows the busy toast.
void RecognizeComicPage(AppContext& ctx) {
  TextLayer& L = Layer();
  if (L.pendingId != 0) {
    Toast(ctx, Lang("Ocr.Busy"), 2500, Notification::Ordinary);
    return;
  }
  if (DismissLayerIfStale(ctx)) {
    DismissLayer(ctx);
    return;
  }
  region::host::PartRect crop, page;
  std::uint32_t id = 0;
  // A comic crop limits the request to the page's rectangle; without one the region flag is false
  // and the zeros are just fillers.
  if (region::host::ComicCrop(ctx, crop, page)) {
    perf::Log("textocr", "full comic-page page=(%.1f,%.1f,%.1f,%.1f) origin=(%.2f,%.2f)", page.left, page.top,
              page.right, page.bottom, crop.left, crop.top);
    id = RequestRecognition(ctx, 0, true, static_cast<float>(page.left), static_cast<float>(page.top),
                            static_cast<float>(page.right), static_cast<float>(page.bottom));
  } else {
    id = RequestRecognition(ctx, 0, false, 0, 0, 0, 0);
  }
  // Zero is the layer's mark for nothing pending, so a returned 0 leaves the field untouched.
  if (id != 0) L.pendingId = id;
}

void OnAltDragEnd(AppContext& ctx) {
  const Gesture& g = region::host::TextGesture(ctx);
  // Done ahead of the early returns, so a drag that is too small or can't be converted still gets
  // its repaint.
  Repaint(ctx);
  const POINT a = g.altStart, b = g.altEnd;
  // Both sides must reach 4 client pixels: a drag of 200 by 3 is ignored.
  if (std::abs(b.x - a.x) < 4 || std::abs(b.y - a.y) < 4) return;
  float x0, y0, x1, y1;
  if (!region::host::ClientToImage(ctx, static_cast<float>(a.x), static_cast<float>(a.y), x0, y0) ||
      !region::host::ClientToImage(ctx, static_cast<float>(b.x), static_cast<float>(b.y), x1, y1))
    return;
  // Sorted after the conversion, because a rotated or mirrored view can swap which corner is left
  // or top in the image.
  float l = std::min(x0, x1), t = std::min(y0, y1), r = std::max(x0, x1), bt = std::max(y0, y1);
  region::host::PartRect crop, page;
  if (region::host::ComicCrop(ctx, crop, page)) {
    const float u = static_cast<float>(crop.left), v = static_cast<float>(crop.top);
    // Moves the rectangle from crop-relative to source pixels, the space the page's edges are in.
    // With a crop at 150 and a page from 100 to 900, a drag from -80 to 300 becomes 70 to 450 and
    // is then clamped to 100 to 450.
    l += u, r += u, t += v, bt += v;
    const float pl = static_cast<float>(page.left), pr = static_cast<float>(page.right);
    const float pt = static_cast<float>(page.top), pb = static_cast<float>(page.bottom);
    const float cl = std::clamp(l, pl, pr), cr = std::clamp(r, pl, pr);
    const float ct = std::clamp(t, pt, pb), cb = std::clamp(bt, pt, pb);
    const bool clamped = cl != l || cr != r || ct != t || cb != bt;
    l = cl, r = cr, t = ct, bt = cb;
    perf::Log("textocr", "altdrag comic-page origin=(%.2f,%.2f) region=(%.1f,%.1f,%.1f,%.1f) clamped=%d", u, v, l, t,
              r, bt, clamped ? 1 : 0);
  }
  // With mode 2, OnResult copies the text and installs no layer.
  const std::uint32_t id = RequestRecognition(ctx, 2, true, l, t, r, bt);
  if (id != 0) Layer().pendingId = id;
}

bool ImageToClientScale(AppContext& ctx, Affine& m, float& scale) {
  const region::host::ViewAffine va = region::host::Matrix(ctx);
  if (!va.valid) return false;
  m = Affine{va.m11, va.m12, va.m21, va.m22, va.dx, va.dy};
  float u, v;
  ComicOrigin(ctx, u, v);
  // Makes the matrix accept whole-image coordinates by taking the transformed origin off the
  // offset. At scale 2 with u=100 and dx=50, dx becomes -150, and image x 100 still lands on
  // 2*100-150=50.
  m.dx -= m.m11 * u + m.m21 * v;
  m.dy -= m.m12 * u + m.m22 * v;
  // The root of the determinant's size gives the scale under rotation and mirroring too: a quarter
  // turn at scale 2 has m11=m22=0, yet the determinant is 4 and the scale 2.
  scale = std::sqrt(std::fabs(m.m11 * m.m22 - m.m12 * m.m21));
  // A scale near zero is refused because WordAtPoint divides by it.
  return scale > 1e-6f;
}

bool ImageRectToClient(AppContext& ctx, float left, float top, float right, float bottom, plat::gfx::RectF& out) {
  float u, v;
  ComicOrigin(ctx, u, v);
  // All four corners are converted, since under rotation any of them can become an extreme; the
  // result is the upright box around them.
  const float xs[4] = {left - u, right - u, left - u, right - u};
  const float ys[4] = {top - v, top - v, bottom - v, bottom - v};
  for (int i = 0; i < 4; ++i) {
    float cx, cy;
    if (!region::host::ImageToClient(ctx, xs[i], ys[i], cx, cy)) return false;
    if (i == 0) out = plat::gfx::RectF{cx, cy, cx, cy};
    out.left = std::min(out.left, cx), out.top = std::min(out.top, cy);
    out.right = std::max(out.right, cx), out.bottom = std::max(out.bottom, cy);
  }
  return true;
}

// The tolerance is given in client pixels and divided by the scale, so the reach on screen is the
// same at each zoom: 8 pixels at scale 2 are 4 image pixels. Returns -1 if there are no words or
// the point can't be converted.
int WordAtPoint(AppContext& ctx, int x, int y, float tolerance, bool nearest) {
  float px, py;
  if (!region::host::ClientToImage(ctx, static_cast<float>(x), static_cast<float>(y), px, py)) return -1;
  float u, v;
  ComicOrigin(ctx, u, v);
  px += u, py += v;
  Affine m;
  float s = 1;
  if (!ImageToClientScale(ctx, m, s)) return -1;
  const TextLayer& L = Layer();
  if (L.words.empty()) return -1;
  return HitWord(L.lines, L.words, px, py, tolerance / s, nearest);
}

void DumpState(AppContext& ctx) {
  const TextLayer& L = Layer();
  std::string text = "\xEF\xBB\xBF";
  char buf[1024];
  std::snprintf(buf, sizeof buf,
                "active=%d\npending=%u\nbusy=%d\nlines=%zu\nwords=%zu\nlang=%s\nelapsedMs=%.1f\ndecodeMs=%.1f\n"
                "tiles=%d\nsrcW=%u\nsrcH=%u\nselA=%d\nselB=%d\n",
                L.active ? 1 : 0, L.pendingId, Worker().busy.load() ? 1 : 0, L.lines.size(), L.words.size(),
                plat::WideToUtf8(L.languageTag).c_str(), L.elapsedMs, L.decodeMs, static_cast<int>(L.tileCount),
                L.width, L.height, L.selFirst, L.selLast);
  text += buf;
  for (std::size_t i = 0; i < L.lines.size(); ++i) {
    const TextLine& line = L.lines[i];
    plat::gfx::RectF r;
    // These stay at -1 in the dump when the view can't convert the line's box.
    int c[4] = {-1, -1, -1, -1};
    if (ImageRectToClient(ctx, line.left, line.top, line.right, line.bottom, r))
      c[0] = static_cast<int>(r.left), c[1] = static_cast<int>(r.top), c[2] = static_cast<int>(r.right),
      c[3] = static_cast<int>(r.bottom);
    std::snprintf(buf, sizeof buf, "line%zu=%.1f,%.1f,%.1f,%.1f|%d,%d,%d,%d|", i, line.left, line.top, line.right,
                  line.bottom, c[0], c[1], c[2], c[3]);
    text += buf;
    // Appended directly instead of through buf, so a long line is not cut at the buffer's size.
    text += plat::WideToUtf8(line.text);
    text += "\n";
  }
  const std::wstring path = region::host::TestDumpPath(L"xq-ocr-state.txt");
  if (path.empty()) return;
  // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and 0600 gives
  // a newly created file to its owner alone.
  const int fd = open(plat::WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop goes on from where it stopped; an error
  // ends it, and the log shows the bytes that got out.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  perf::Log("textocr", "verify dump lines=%zu words=%zu bytes=%u", L.lines.size(), L.words.size(),
            static_cast<unsigned>(done));
}

void HandleTestCommand(AppContext& ctx, unsigned command) {
  TextLayer& L = Layer();
  switch (command) {
    case 0:
      // Without this, RecognizeComicPage would take its toggle path and merely close the layer
      // that is up.
      if (L.active) DismissLayer(ctx);
      RecognizeComicPage(ctx);
      break;
    case 1: DumpState(ctx); break;
    case 2:
      if (DismissLayerIfStale(ctx) && !L.words.empty()) {
        SetSelection(ctx, 0, static_cast<int>(L.words.size()) - 1);
        CopyLines(ctx, static_cast<unsigned>(L.selFirst), static_cast<unsigned>(L.selLast));
      }
      break;
    case 3: {
      const vrellcore::ImageData& image = region::host::ShownImage(ctx);
      if (!image.IsValid()) break;
      region::host::PartRect crop, page;
      float l = 0, t = 0;
      // The source size is preferred over the size of the decoded pixels, which serves only when
      // the source size is 0.
      float r = static_cast<float>(image.srcWidth ? image.srcWidth : image.width);
      float b = static_cast<float>(image.srcHeight ? image.srcHeight : image.height);
      if (region::host::ComicCrop(ctx, crop, page)) {
        perf::Log("textocr", "verify-altdrag comic-page page=(%.1f,%.1f,%.1f,%.1f) origin=(%.2f,%.2f)", page.left,
                  page.top, page.right, page.bottom, crop.left, crop.top);
        l = static_cast<float>(page.left), t = static_cast<float>(page.top);
        r = static_cast<float>(page.right), b = static_cast<float>(page.bottom);
      }
      const std::uint32_t id = RequestRecognition(ctx, 2, true, l, t, r, b);
      if (id != 0) L.pendingId = id;
      break;
    }
    case 4: DismissLayer(ctx); break;
    default: break;
  }
}

}  // namespace region::ocr
