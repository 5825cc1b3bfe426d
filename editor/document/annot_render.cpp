// The annotation renderer: pens, highlighters, lines, arrows, boxes, ellipses, badges, text
// and emoji drawn by kind through GDI+.
#include "editor/document/annot_render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/document/emoji_cache.h"

namespace annot {
namespace {

using Gdiplus::Color;
using Gdiplus::PointF;
using Gdiplus::REAL;

// A COLORREF holds red in its lowest byte and blue in its third, while Color takes alpha, red,
// green, blue: 0x000000FF becomes pure red.
Color Argb(COLORREF c, std::uint8_t alpha) {
  return Color(alpha, static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF), static_cast<BYTE>((c >> 16) & 0xFF));
}

PointF At(const POINT& p) { return PointF{static_cast<REAL>(p.x), static_cast<REAL>(p.y)}; }

// Strokes take a fixed alpha by kind, 0x6E for the highlighter and full for the pen; the
// annotation's opacity plays no part.
void DrawStroke(Gdiplus::Graphics& g, const SAnnotation& a, bool highlighter) {
  const Color color = Argb(a.color, highlighter ? 0x6E : 0xFF);
  const REAL width = static_cast<REAL>(highlighter ? 3 * a.width : a.width);
  // A single point makes no line, so it becomes a dot as wide as the pen.
  if (a.points.size() == 1) {
    const Gdiplus::SolidBrush brush(color);
    const PointF c = At(a.points[0]);
    g.FillEllipse(&brush, c.X - width / 2, c.Y - width / 2, width, width);
    return;
  }
  std::vector<PointF> pts;
  try {
    pts.reserve(a.points.size());
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const POINT& p : a.points) pts.push_back(At(p));
  Gdiplus::Pen pen(color, width);
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  // The whole path goes out in one call, so a translucent stroke blends once and does not darken
  // at its joints, as separate segments with round caps would.
  g.DrawLines(&pen, pts.data(), static_cast<int>(pts.size()));
}

void DrawLineKind(Gdiplus::Graphics& g, const SAnnotation& a) {
  Gdiplus::Pen pen(Argb(a.color, a.opacity), static_cast<REAL>(a.width));
  pen.SetStartCap(Gdiplus::LineCapRound);
  pen.SetEndCap(Gdiplus::LineCapRound);
  const PointF p0 = At(a.points.front()), p1 = At(a.points.back());
  g.DrawLine(&pen, p0.X, p0.Y, p1.X, p1.Y);
}

void DrawArrow(Gdiplus::Graphics& g, const SAnnotation& a) {
  const PointF p0 = At(a.points.front()), p1 = At(a.points.back());
  const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
  const double len = std::sqrt(dx * dx + dy * dy);
  // The points are whole pixels, so this turns away arrows whose ends coincide, which have no
  // direction to divide by.
  if (!(len >= 0.5)) return;
  const double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
  const double head = 4.0 + 3.0 * a.width;
  const Color color = Argb(a.color, a.opacity);
  Gdiplus::Pen pen(color, static_cast<REAL>(a.width));
  pen.SetStartCap(Gdiplus::LineCapRound);
  // The shaft stops 0.6 head lengths before the tip, inside the triangle, so its square end stays
  // hidden. At width 4 the head is 16 long and the line ends 9.6 short, where the head is 9.6
  // wide.
  g.DrawLine(&pen, p0.X, p0.Y, static_cast<REAL>(p1.X - 0.6 * head * ux), static_cast<REAL>(p1.Y - 0.6 * head * uy));
  // The base centre lies one head length back from the tip; the other two corners sit half a head
  // to either side along the normal. ArrowHeadHit builds the same triangle.
  const double bx = p1.X - head * ux, by = p1.Y - head * uy;
  const PointF tri[3] = {p1, {static_cast<REAL>(bx + head / 2 * nx), static_cast<REAL>(by + head / 2 * ny)},
                         {static_cast<REAL>(bx - head / 2 * nx), static_cast<REAL>(by - head / 2 * ny)}};
  const Gdiplus::SolidBrush brush(color);
  g.FillPolygon(&brush, tri, 3, Gdiplus::FillModeAlternate);
}

void DrawBox(Gdiplus::Graphics& g, const SAnnotation& a, bool ellipse) {
  const PointF p0 = At(a.points.front()), p1 = At(a.points.back());
  const REAL x = std::min(p0.X, p1.X), y = std::min(p0.Y, p1.Y);
  const REAL w = std::fabs(p1.X - p0.X), h = std::fabs(p1.Y - p0.Y);
  if (a.fillOpacity != 0) {
    // Under a translucent outline the fill shrinks by half the pen width, so the inner half of the
    // stroke does not blend over it. A 100 x 50 box with width 6 is filled as 94 x 44. An opaque
    // outline covers the overlap and an absent one has none, so both keep the full fill.
    const REAL m = a.opacity >= 1 && a.opacity <= 254 ? static_cast<REAL>(a.width) / 2 : 0;
    if (w - 2 * m > 0 && h - 2 * m > 0) {
      const Gdiplus::SolidBrush brush(Argb(a.fillColor, a.fillOpacity));
      if (ellipse) g.FillEllipse(&brush, x + m, y + m, w - 2 * m, h - 2 * m);
      else g.FillRectangle(&brush, x + m, y + m, w - 2 * m, h - 2 * m);
    }
  }
  // Drawn after the fill, so that the outline lies on top where the two meet.
  if (a.opacity != 0) {
    Gdiplus::Pen pen(Argb(a.color, a.opacity), static_cast<REAL>(a.width));
    if (ellipse) {
      g.DrawEllipse(&pen, x, y, w, h);
    } else {
      pen.SetLineJoin(Gdiplus::LineJoinRound);
      g.DrawRectangle(&pen, x, y, w, h);
    }
  }
}

// The badge font: Segoe UI bold, else the generic sans-serif bold.
std::unique_ptr<Gdiplus::Font> BadgeFont(REAL em) {
  auto font = std::make_unique<Gdiplus::Font>(L"Segoe UI", em, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
  // GDI+ constructors report failure through the status and not by throwing, so each font is
  // checked before it is used.
  if (font->GetLastStatus() == Gdiplus::Ok) return font;
  font = std::make_unique<Gdiplus::Font>(Gdiplus::FontFamily::GenericSansSerif(), em, Gdiplus::FontStyleBold,
                                         Gdiplus::UnitPixel);
  return font->GetLastStatus() == Gdiplus::Ok ? std::move(font) : nullptr;
}

void DrawNumber(Gdiplus::Graphics& g, const SAnnotation& a) {
  // The badge grows with the width: 4 gives a radius of 17, which is also the font's em size in
  // pixels. HitTest repeats the 13.
  const REAL r = static_cast<REAL>(a.width + 13);
  const PointF c = At(a.points.front());
  const Gdiplus::SolidBrush disc(Argb(a.color, 0xFF));
  g.FillEllipse(&disc, c.X - r, c.Y - r, 2 * r, 2 * r);
  if (r <= 0) return;
  const std::unique_ptr<Gdiplus::Font> font = BadgeFont(r);
  if (!font) return;
  Gdiplus::StringFormat format;
  format.SetAlignment(Gdiplus::StringAlignmentCenter);
  format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  const std::wstring digits = std::to_wstring(a.number);
  const Gdiplus::SolidBrush white(Color(0xFF, 0xFF, 0xFF, 0xFF));
  g.DrawString(digits.c_str(), static_cast<int>(digits.size()), font.get(), Gdiplus::RectF(c.X - r, c.Y - r, 2 * r, 2 * r),
               &format, &white);
}

// Sizes below 1 fall back to 16 pixels; drawing and measuring both come through here, so they
// agree on the text's size.
float EmSize(const SAnnotation& a) { return static_cast<float>(a.size < 1 ? 16 : a.size); }

void DrawText(Gdiplus::Graphics& g, const SAnnotation& a) {
  if (a.text.empty()) return;
  const std::unique_ptr<Gdiplus::Font> font = CreateTextFont(a);
  if (!font) return;
  Gdiplus::StringFormat format;
  ApplyTextFormat(a, format);
  // Measured with the transform reset, so the box comes out in image pixels whatever zoom or
  // offset g carries; the first Restore brings that transform back for the drawing. MeasureTextBox
  // gives HitTest the box by the same steps.
  const Gdiplus::GraphicsState measured = g.Save();
  g.ResetTransform();
  const Gdiplus::RectF box = MeasureTextBoxWith(a, font.get(), EmSize(a), format, &g);
  g.Restore(measured);
  const Gdiplus::GraphicsState state = g.Save();
  if (a.angle != 0) {
    const REAL cx = box.X + box.Width / 2, cy = box.Y + box.Height / 2;
    // Each call is applied ahead of the ones before it, so a point is first moved by -centre, then
    // turned, then moved back: a rotation about the centre of the box. HitTest turns about the
    // same centre.
    g.TranslateTransform(cx, cy);
    g.RotateTransform(a.angle);
    g.TranslateTransform(-cx, -cy);
  }
  if (a.background) {
    // Here a fill opacity of 0 means fully opaque, unlike in DrawBox, where it means no fill.
    const Gdiplus::SolidBrush fill(Argb(a.fillColor, a.fillOpacity == 0 ? 255 : a.fillOpacity));
    g.FillRectangle(&fill, box.X, box.Y, box.Width, box.Height);
  }
  const Gdiplus::SolidBrush ink(Argb(a.color, a.opacity));
  g.DrawString(a.text.c_str(), static_cast<int>(a.text.size()), font.get(), box, &format, &ink);
  g.Restore(state);
}

void DrawEmoji(Gdiplus::Graphics& g, const SAnnotation& a) {
  if (a.text.empty()) return;
  const int s = a.size <= 0 ? 32 : a.size;
  const POINT p = a.points.front();
  const Gdiplus::GraphicsState state = g.Save();
  if (a.angle != 0) {
    // The centre of the square of side s, so the emoji turns in place.
    const REAL cx = static_cast<REAL>(p.x) + static_cast<REAL>(s) / 2, cy = static_cast<REAL>(p.y) + static_cast<REAL>(s) / 2;
    g.TranslateTransform(cx, cy);
    g.RotateTransform(a.angle);
    g.TranslateTransform(-cx, -cy);
  }
  EmojiCache::Draw(g, a.text, p.x, p.y, s, a.opacity);
  g.Restore(state);
}

}  // namespace

MeasureContext::~MeasureContext() {
  // The graphics draws on the bitmap, so it has to go first.
  delete graphics_;
  delete bitmap_;
}

Gdiplus::Graphics* MeasureContext::Graphics() {
  // A failure is remembered: later calls return null at once and do not try again. The pointer
  // handed out stays owned by this object and lives as long as it.
  if (graphics_ || failed_) return graphics_;
  bitmap_ = new (std::nothrow) Gdiplus::Bitmap(1, 1, Gdiplus::PixelFormat32bppARGB);
  if (bitmap_ && bitmap_->GetLastStatus() == Gdiplus::Ok) {
    graphics_ = new (std::nothrow) Gdiplus::Graphics(bitmap_);
    if (graphics_ && graphics_->GetLastStatus() != Gdiplus::Ok) {
      delete graphics_;
      graphics_ = nullptr;
    }
  }
  // Leaves either both objects or neither, so a bitmap without a graphics never remains.
  if (!graphics_) {
    delete bitmap_;
    bitmap_ = nullptr;
    failed_ = true;
    return nullptr;
  }
  graphics_->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  return graphics_;
}

// The kind numbers must match those in SAnnotation::HitTest, or a shape could be seen but not
// picked. The list of points is checked here because the drawing functions take front() without a
// check of their own.
void DrawAnnotation(Gdiplus::Graphics& g, const SAnnotation& a) {
  if (a.points.empty()) return;
  switch (a.kind) {
    case 1: DrawStroke(g, a, false); break;
    case 2: DrawStroke(g, a, true); break;
    case 3: DrawLineKind(g, a); break;
    case 4: DrawArrow(g, a); break;
    case 5: DrawBox(g, a, false); break;
    case 6: DrawBox(g, a, true); break;
    case 7: DrawNumber(g, a); break;
    case 8: DrawText(g, a); break;
    case 10: DrawEmoji(g, a); break;
    default: break;
  }
}

// Tries the named font, Segoe UI in the wanted style, Segoe UI regular, then the generic
// sans-serif styled and regular; the first that GDI+ accepts is returned. Null remains possible,
// and callers must be ready for it.
std::unique_ptr<Gdiplus::Font> CreateTextFont(const SAnnotation& a) {
  const float em = EmSize(a);
  const int style = (a.bold ? Gdiplus::FontStyleBold : 0) | (a.italic ? Gdiplus::FontStyleItalic : 0) |
                    (a.underline ? Gdiplus::FontStyleUnderline : 0) | (a.strikeout ? Gdiplus::FontStyleStrikeout : 0);
  auto made = [&](const Gdiplus::FontFamily* family, int s) -> std::unique_ptr<Gdiplus::Font> {
    auto font = std::make_unique<Gdiplus::Font>(family, em, s, Gdiplus::UnitPixel);
    if (font->GetLastStatus() != Gdiplus::Ok) return nullptr;
    return font;
  };
  if (!a.fontName.empty() && a.fontName != L"Segoe UI") {
    const Gdiplus::FontFamily named(a.fontName.c_str());
    if (auto f = made(&named, style)) return f;
  }
  const Gdiplus::FontFamily segoe(L"Segoe UI");
  if (auto f = made(&segoe, style)) return f;
  if (auto f = made(&segoe, Gdiplus::FontStyleRegular)) return f;
  if (auto f = made(Gdiplus::FontFamily::GenericSansSerif(), style)) return f;
  return made(Gdiplus::FontFamily::GenericSansSerif(), Gdiplus::FontStyleRegular);
}

void ApplyTextFormat(const SAnnotation& a, Gdiplus::StringFormat& format) {
  int flags = Gdiplus::StringFormatFlagsNoClip | Gdiplus::StringFormatFlagsMeasureTrailingSpaces;
  // Without a box width the text breaks at its own line feeds alone; with one, it wraps to that
  // width.
  if (a.boxWidth <= 0) flags |= Gdiplus::StringFormatFlagsNoWrap;
  format.SetFormatFlags(flags);
  format.SetAlignment(a.align == 1   ? Gdiplus::StringAlignmentCenter
                      : a.align == 2 ? Gdiplus::StringAlignmentFar
                                     : Gdiplus::StringAlignmentNear);
  format.SetLineAlignment(Gdiplus::StringAlignmentNear);
  format.SetTrimming(Gdiplus::StringTrimmingNone);
}

// The width is the fixed boxWidth or else the measured one, while boxHeight is a lower limit that
// longer text exceeds: 40 with text 52.3 high gives 53. Without a graphics or a font, or when
// measuring fails, the size is estimated from the characters.
Gdiplus::RectF MeasureTextBoxWith(const SAnnotation& a, const Gdiplus::Font* font, float size,
                                  Gdiplus::StringFormat& format, Gdiplus::Graphics* graphics) {
  Gdiplus::RectF box;
  if (!a.points.empty()) {
    box.X = static_cast<float>(a.points[0].x);
    box.Y = static_cast<float>(a.points[0].y);
  }
  float w = 0, h = 0;
  bool measured = false;
  if (graphics && font) {
    const Gdiplus::StringAlignment align = format.GetAlignment();
    // Measured as left-aligned, then set back below, because DrawText goes on to draw with this
    // same format.
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    if (a.text.empty()) {
      // Empty text still gets the height of one line, so its box does not collapse.
      h = font->GetHeight(graphics);
      measured = h > 0;
    } else {
      Gdiplus::RectF bounds;
      // A width or height of 0 in the layout means no limit in GDI+.
      const Gdiplus::RectF layout(0, 0, a.boxWidth > 0 ? static_cast<float>(a.boxWidth) : 0.0f, 0);
      if (graphics->MeasureString(a.text.c_str(), static_cast<int>(a.text.size()), font, layout, &format, &bounds) ==
          Gdiplus::Ok) {
        w = bounds.Width;
        h = bounds.Height;
        measured = true;
      }
    }
    format.SetAlignment(align);
  }
  if (!measured) {
    const float x = font ? font->GetSize() : size;
    std::size_t longest = 0, current = 0, lines = 1;
    for (wchar_t c : a.text) {
      if (c == L'\n') {
        ++lines;
        current = 0;
      } else {
        longest = std::max(longest, ++current);
      }
    }
    // The longest line at 0.6 em a character and 1.4 em a line: "ab", line feed, "cde" at 16
    // pixels gives 28.8 x 44.8, rounded up to 29 x 45.
    w = 0.6f * x * static_cast<float>(longest);
    h = 1.4f * x * static_cast<float>(lines);
  }
  box.Width = a.boxWidth > 0 ? static_cast<float>(a.boxWidth) : std::ceil(w);
  box.Height = std::max(static_cast<float>(a.boxHeight), std::ceil(h));
  return box;
}

Gdiplus::RectF MeasureTextBox(const SAnnotation& a, Gdiplus::Graphics* graphics) {
  const std::unique_ptr<Gdiplus::Font> font = CreateTextFont(a);
  Gdiplus::StringFormat format;
  ApplyTextFormat(a, format);
  if (graphics) return MeasureTextBoxWith(a, font.get(), EmSize(a), format, graphics);
  // Lives until the box has been returned by value, and takes its bitmap and graphics with it.
  MeasureContext fresh;
  return MeasureTextBoxWith(a, font.get(), EmSize(a), format, fresh.Graphics());
}

}  // namespace annot
