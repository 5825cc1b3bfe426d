#include "platform/gfx/text_layout.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/gfx_private.h"
#include "platform/text/text.h"

namespace plat::gfx {

namespace {

bool IsNewline(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool IsWhite(char16_t c) { return IsNewline(c) || QChar(c).isSpace(); }

struct Line {
  TextLineMetrics m;
  uint32_t start = 0;
};

class QtTextLayout final : public TextLayout {
 public:
  QtTextLayout(const std::wstring& text, const TextFormat& format, float maxWidth, float maxHeight)
      : format_(format), maxWidth_(maxWidth), maxHeight_(maxHeight) {
    format_.wrap = false;
    format_.hAlign = 0;
    format_.vAlign = 0;
    const std::u16string u = plat::WideToUtf16(text);
    units_.assign(u.begin(), u.end());
    // Qt ends a line at a line separator, not at a bare line feed: hand it separators in
    // their place (same length, so positions keep their meaning).
    QString q(reinterpret_cast<const QChar*>(units_.data()), static_cast<qsizetype>(units_.size()));
    for (qsizetype i = 0; i < q.size(); ++i) {
      const char16_t c = q[i].unicode();
      if (c == u'\r' && i + 1 < q.size() && q[i + 1].unicode() == u'\n')
        q[i] = QChar(0x200B);  // \r\n is one newline: its \r stays, drawn as nothing
      else if (IsNewline(c))
        q[i] = QChar(QChar::LineSeparator);
    }
    QTextLayout layout(q, FontOfFormat(format));
    QTextOption opt;
    opt.setWrapMode(format.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    float y = 0;
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // A line is laid out by its width; without wrapping it takes the whole paragraph.
      line.setLineWidth(format.wrap ? maxWidth : 1e7f);
      line.setPosition(QPointF(0, y));
      y += static_cast<float>(line.height());
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      const QTextLine line = layout.lineAt(i);
      Line l;
      l.start = static_cast<uint32_t>(line.textStart());
      l.m.height = static_cast<float>(line.height());
      l.m.baseline = static_cast<float>(line.ascent());
      l.m.top = static_cast<float>(line.position().y());
      l.m.width = static_cast<float>(line.naturalTextWidth());
      lines_.push_back(l);
    }
    // A line's units are all that lies between its start and the next line's, so trailing
    // white space and the newline belong to the line they end.
    for (size_t i = 0; i < lines_.size(); ++i) {
      Line& l = lines_[i];
      const uint32_t end = i + 1 < lines_.size() ? lines_[i + 1].start : static_cast<uint32_t>(units_.size());
      l.m.length = end > l.start ? end - l.start : 0;
      uint32_t nl = 0;
      while (nl < l.m.length && IsNewline(units_[l.start + l.m.length - 1 - nl])) ++nl;
      uint32_t ws = nl;
      while (ws < l.m.length && IsWhite(units_[l.start + l.m.length - 1 - ws])) ++ws;
      l.m.newlineLength = nl;
      l.m.trailingWhitespaceLength = ws;
      width_ = std::max(width_, l.m.width);
      widthWs_ = std::max(widthWs_, static_cast<float>(layout.lineAt(static_cast<int>(i)).horizontalAdvance()));
      height_ = l.m.top + l.m.height;
    }
  }

  HRESULT GetMetrics(TextMetrics* out) const override {
    if (!out) return E_INVALIDARG;
    *out = {};
    out->width = width_;
    out->widthIncludingTrailingWhitespace = std::max(width_, widthWs_);
    out->height = height_;
    out->layoutWidth = maxWidth_;
    out->layoutHeight = maxHeight_;
    out->lineCount = static_cast<uint32_t>(lines_.size());
    return S_OK;
  }

  HRESULT GetLineMetrics(TextLineMetrics* out, uint32_t maxCount, uint32_t* actualCount) const override {
    const uint32_t n = static_cast<uint32_t>(lines_.size());
    if (actualCount) *actualCount = n;
    if (!out && maxCount) return E_INVALIDARG;
    if (maxCount < n) return kInsufficientBuffer;
    for (uint32_t i = 0; i < n; ++i) out[i] = lines_[i].m;
    return S_OK;
  }

  void Draw(DeviceContext& context, float x, float y, const SolidColorBrush& brush) const override {
    for (const Line& l : lines_) {
      const uint32_t visible = l.m.length - l.m.newlineLength;
      if (visible == 0) continue;
      const std::u16string part(units_.begin() + l.start, units_.begin() + l.start + visible);
      const float left = x + l.m.left, top = y + l.m.top;
      context.DrawText(plat::Utf16ToWide(part), format_, RectF{left, top, left + l.m.width + 2, top + l.m.height},
                       brush);
    }
  }

 private:
  TextFormat format_;
  float maxWidth_, maxHeight_;
  std::vector<char16_t> units_;
  std::vector<Line> lines_;
  float width_ = 0, widthWs_ = 0, height_ = 0;
};

}  // namespace

HRESULT CreateTextLayout(const TextFactory* factory, const std::wstring& text, const TextFormat& format, float maxWidth,
                         float maxHeight, TextLayoutPtr& out) {
  out.reset();
  if (!factory || !(maxWidth > 0) || !(format.sizePx > 0)) return E_INVALIDARG;
  out = std::make_shared<QtTextLayout>(text, format, maxWidth, maxHeight);
  return S_OK;
}

}  // namespace plat::gfx
