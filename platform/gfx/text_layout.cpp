#include "platform/gfx/text_layout.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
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
    bool replaced = false;
    for (qsizetype i = 0; i < q.size(); ++i) {
      const char16_t c = q[i].unicode();
      if (c == u'\r' && i + 1 < q.size() && q[i + 1].unicode() == u'\n')
        q[i] = QChar(0x200B), replaced = true;  // \r\n is one newline: its \r stays, drawn as nothing
      else if (IsNewline(c))
        q[i] = QChar(QChar::LineSeparator), replaced = true;
    }
    const QFont font = FontOfFormat(format);
    if (!replaced && !format.trimEllipsis && OnGuiThread() && LayOutAsDrawn(font, format, maxWidth)) return;
    QTextLayout layout(q, font);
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
      const std::wstring text = plat::Utf16ToWide(part);
      const RectF box{left, top, left + l.m.width + 2, top + l.m.height};
      if (!drawn_) {
        context.DrawText(text, format_, box, brush);
        continue;
      }
      // The one line as measured: DrawText takes its shaped layout instead of shaping it again.
      const DrawnLayoutOffer offer{&text, &format_, box.Width(), &drawn_};
      OfferDrawnLayout(&offer);
      context.DrawText(text, format_, box, brush);
      OfferDrawnLayout(nullptr);
      drawn_.reset();
    }
  }

 private:
  static bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
  }

  // Lays the text out as DrawText lays out a line it draws, and takes the measures from that
  // layout, kept for the first draw; false (nothing taken) unless the text is one line so:
  // it does not wrap, or it fits the width with a pixel to spare and ends in no blank (a
  // wrapping layout then holds it whole on its first line, as its advance has nothing that a
  // line's end may leave out). Only on the GUI thread, where the layout is drawn.
  bool LayOutAsDrawn(const QFont& font, const TextFormat& format, float maxWidth) {
    if (units_.empty()) return false;
    const std::wstring whole = plat::Utf16ToWide(std::u16string(units_.begin(), units_.end()));
    const QString shown = QString::fromStdString(plat::WideToUtf8(whole));
    auto layout = MakeDrawnLayout(shown, font, 0, false);
    if (layout->lineCount() != 1) return false;
    const QTextLine line = layout->lineAt(0);
    const float advance = static_cast<float>(line.horizontalAdvance());
    if (format.wrap && (IsWhite(units_.back()) || !(advance <= maxWidth - 1))) return false;
    if (line.textStart() != 0 || line.textLength() != shown.size()) return false;
    Line l;
    l.m.length = static_cast<uint32_t>(units_.size());
    l.m.height = static_cast<float>(line.height());
    l.m.baseline = static_cast<float>(line.ascent());
    l.m.top = static_cast<float>(line.position().y());
    l.m.width = static_cast<float>(line.naturalTextWidth());
    uint32_t ws = 0;
    while (ws < l.m.length && IsWhite(units_[l.m.length - 1 - ws])) ++ws;
    l.m.trailingWhitespaceLength = ws;
    lines_.push_back(l);
    width_ = l.m.width;
    widthWs_ = advance;
    height_ = l.m.top + l.m.height;
    drawn_ = std::move(layout);
    return true;
  }

  TextFormat format_;
  float maxWidth_, maxHeight_;
  // The first line's layout as DrawText makes it, until the first draw takes it.
  mutable std::unique_ptr<QTextLayout> drawn_;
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

void WarmUpFont(const QFont& font, const std::wstring& sample, double pixelRatio) {
  if (sample.empty()) return;
  const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
  const std::unique_ptr<QTextLayout> layout =
      MakeDrawnLayout(QString::fromStdString(plat::WideToUtf8(sample)), font, 0, false);
  const QRectF bounds = layout->boundingRect();
  // The glyphs are drawn into a picture of the frames' pixel format, so that the glyph cache
  // made is the one their text uses, and at each quarter of a device pixel: a glyph is kept
  // per quarter it starts at, and centred or scaled text starts anywhere. The picture holds
  // the whole sample, since a glyph drawn outside it is not made.
  QImage target(std::clamp(static_cast<int>(std::ceil((bounds.width() + 1) * ratio)), 1, 4096),
                std::clamp(static_cast<int>(std::ceil(bounds.height() * ratio)), 1, 1024),
                QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::transparent);
  QPainter painter(&target);
  painter.setPen(Qt::black);
  for (const double quarter : {0.0, 0.25, 0.5, 0.75}) layout->draw(&painter, QPointF(quarter / ratio, 0));
}

void PrepareFontAside(const TextFormat& format, const std::wstring& sample) {
  if (format.sizePx <= 0 || sample.empty() || !QCoreApplication::instance()) return;
  // The font is made on the pool's thread: a font's engines belong to the thread that made them.
  const TextFormat f = format;
  const QString text = QString::fromStdString(plat::WideToUtf8(sample));
  QThreadPool::globalInstance()->start([f, text] {
    (void)QFontDatabase::families();
    (void)QFontMetricsF(FontOfFormat(f)).horizontalAdvance(text);
  });
}

void WarmUpText(const TextFormat& format, const std::wstring& sample) {
  if (format.sizePx > 0) WarmUpFont(FontOfFormat(format), sample, 1.0);
}

}  // namespace plat::gfx
