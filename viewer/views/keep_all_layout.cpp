// The keep-all layout: one layout, a look at how its lines end, and a second layout with
// word joiners when a Korean word was split. The cache keeps the decision per box so the
// repaints of a notice's life only repeat it.
#include <cstring>
#include <memory>
#include <vector>

#include "viewer/views/keep_all_layout.h"

namespace views {

using namespace plat::gfx;

// Sorts the line ends by cause. The last line is not counted, as its end is no break: three lines
// ending in a newline, a space and the end of the text give one atNewline and one atWhitespace.
LineBreakStats CountLineBreakKinds(const TextLayout* layout, unsigned lineCount) {
  LineBreakStats s;
  s.lineCount = lineCount;
  if (!layout || lineCount < 2) return s;
  constexpr unsigned kStackLines = 16;
  TextLineMetrics stackBuf[kStackLines];
  std::unique_ptr<TextLineMetrics[]> heapBuf;
  TextLineMetrics* lines = stackBuf;
  // Up to 16 lines need no allocation; for more, heapBuf owns the array until return.
  if (lineCount > kStackLines) {
    heapBuf.reset(new TextLineMetrics[lineCount]);
    lines = heapBuf.get();
  }
  uint32_t reported = 0;
  const HRESULT hr = layout->GetLineMetrics(lines, lineCount, &reported);
  if (FAILED(hr) || reported == 0) {
    // Unknown line ends count as a split word, so the caller tries the joiners rather than miss a
    // split.
    s.insideWord = 1;
    return s;
  }
  const uint32_t n = reported < lineCount ? reported : lineCount;
  for (uint32_t i = 0; i + 1 < n; ++i) {
    // The newline is tested first, so a line that also has trailing whitespace counts as ended by
    // its newline.
    if (lines[i].newlineLength > 0) ++s.atNewline;
    else if (lines[i].trailingWhitespaceLength > 0) ++s.atWhitespace;
    else ++s.insideWord;
  }
  return s;
}

namespace {

bool Same(const std::wstring& a, const wchar_t* b, size_t n) {
  return a.size() == n && (n == 0 || std::wmemcmp(a.data(), b, n) == 0);
}

// Failure comes back as a null layout, so callers test only the pointer.
TextLayoutPtr Lay(const TextFactory* factory, const std::wstring& text, const TextFormat& format, float maxWidth,
                  float maxHeight) {
  TextLayoutPtr layout;
  if (FAILED(CreateTextLayout(factory, text, format, maxWidth, maxHeight, layout))) layout.reset();
  return layout;
}

}  // namespace

void CreateKeepAllTextLayout(const TextFactory* factory, const TextFormat* format, const wchar_t* text, float maxWidth,
                             float maxHeight, const wchar_t* fontName, int dpi, TextLayoutCache& cache,
                             TextLayoutPtr* out, TextMetrics* metrics, KeepAllLayoutInfo* info) {
  // The outputs are cleared before the arguments are checked, so after an early return none holds
  // an old result.
  if (out) out->reset();
  if (metrics) *metrics = {};
  if (info) *info = {};
  KeepAllLayoutInfo local;
  KeepAllLayoutInfo& inf = info ? *info : local;
  if (!factory || !format || !text || !out) return;
  const size_t length = std::wcslen(text);
  TextMetrics m;
  // A cached decision: lay the text out the way it was decided last time.
  if (cache.valid && cache.dpi == dpi && cache.maxWidth == maxWidth && cache.fontName == fontName &&
      Same(cache.text, text, length)) {
    TextLayoutPtr layout;
    // If the joined text cannot be laid out, the plain text is used and inf.joined tells the
    // caller so.
    if (cache.joined) {
      layout = Lay(factory, cache.joinedText, *format, maxWidth, maxHeight);
      inf.joined = layout != nullptr;
    }
    if (!layout) layout = Lay(factory, std::wstring(text, length), *format, maxWidth, maxHeight);
    if (!layout) return;
    layout->GetMetrics(&m);
    if (metrics) *metrics = m;
    *out = std::move(layout);
    return;
  }
  const std::wstring plain(text, length);
  TextLayoutPtr layout = Lay(factory, plain, *format, maxWidth, maxHeight);
  if (!layout) return;
  layout->GetMetrics(&m);
  // The cache is written only once the plain layout exists; a failure above leaves the previous
  // entry intact.
  cache.text = plain;
  cache.fontName = fontName;
  cache.maxWidth = maxWidth;
  cache.dpi = dpi;
  cache.valid = true;
  // joinedText may still hold an earlier text, so it counts only while this flag is set.
  cache.joined = false;
  inf.laidFresh = true;
  inf.breaks = CountLineBreakKinds(layout.get(), m.lineCount);
  if (inf.breaks.insideWord > 0) {
    // No joins means the split was not one that joiners can prevent, and the plain layout stands.
    // A three-syllable Korean word gets two joiners.
    inf.joins = InsertWordJoiners(text, length, cache.joinedText);
    if (inf.joins > 0) {
      // Layout, metrics and flags change together only on success; otherwise the plain layout and
      // its metrics are handed out. inf.breaks describes the plain layout in either case.
      if (TextLayoutPtr joined = Lay(factory, cache.joinedText, *format, maxWidth, maxHeight)) {
        joined->GetMetrics(&m);
        layout = std::move(joined);
        cache.joined = true;
        inf.joined = true;
      }
    }
  }
  if (metrics) *metrics = m;
  *out = std::move(layout);
}

}  // namespace views
