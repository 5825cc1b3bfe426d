// GDI+ fonts and strings over fontconfig and QTextLayout: measuring and drawing lay a string
// out the same way, so the box measured is the box drawn.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/gdiplus/gdiplus_private.h"

namespace Gdiplus {
namespace {

// Fonts need the toolkit's font database, which lives with the GUI application.
bool FontsAtHand() { return QGuiApplication::instance() != nullptr; }

// FontFamily accepts these names without a lookup and ToQFont turns them into sans-serif, so both
// have to use this one test. The comparison is case-sensitive; another spelling goes through the
// font database.
bool IsGenericName(const std::wstring& name) {
  return name.empty() || name == L"Segoe UI" || name == L"sans-serif" || name == L"Microsoft Sans Serif";
}

// The laid-out lines of a string in a layout rectangle, positioned by the format's
// alignments; the size is the lines' extent.
struct Laid {
  // Owns the lines and their positions, so DrawString has to keep the Laid until it has drawn.
  std::unique_ptr<QTextLayout> layout;
  REAL width = 0;
  REAL height = 0;
};

// Works in two passes: the first breaks the text into lines stacked from y = 0, the second shifts
// them for alignment, which needs the total height. Positions are relative to the layout
// rectangle's corner.
bool LayOut(const WCHAR* text, INT length, const Font& font, const RectF& rect, const StringFormat* format, Laid& out) {
  if (!text) return false;
  // A negative length means the text ends at its terminating zero; otherwise exactly length
  // characters are read, so the caller must have that many.
  std::wstring s = length < 0 ? std::wstring(text) : std::wstring(text, static_cast<std::size_t>(length));
  QString q = QString::fromStdWString(s);
  // Carriage returns are dropped first so that "a\r\nb" breaks once. The newline becomes a line
  // separator because QTextLayout does not break at a plain newline.
  q.replace(QLatin1Char('\r'), QString());
  q.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  const INT flags = format ? format->GetFormatFlags() : 0;
  const bool noWrap = (flags & StringFormatFlagsNoWrap) != 0 || rect.Width <= 0;
  QTextOption option;
  // A word wider than the rectangle is broken inside instead of running over the edge.
  option.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Makes naturalTextWidth count trailing spaces, which changes both the measured width and the
  // centred or far alignment.
  if (flags & StringFormatFlagsMeasureTrailingSpaces) option.setFlags(QTextOption::IncludeTrailingSpaces);
  out.layout = std::make_unique<QTextLayout>(q, ToQFont(font));
  out.layout->setTextOption(option);
  const qreal lineWidth = rect.Width > 0 ? rect.Width : 1.0e7;
  out.layout->beginLayout();
  qreal y = 0, widest = 0;
  for (;;) {
    QTextLine line = out.layout->createLine();
    if (!line.isValid()) break;
    // The width decides how much text the line takes, so it has to be set before the height is
    // read and the next line is created.
    line.setLineWidth(lineWidth);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  out.layout->endLayout();
  const StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
  const StringAlignment lineAlign = format ? format->GetLineAlignment() : StringAlignmentNear;
  // Alignment within the layout width; a width of 0 aligns about the layout's x.
  const qreal box = rect.Width > 0 ? rect.Width : 0;
  qreal dy = 0;
  // With a height of 100 and three lines of 20, centring shifts by (100 - 60) / 2 = 20 and far by
  // 40. Text taller than the rectangle gives a negative shift, so centred text runs over at the
  // top and the bottom alike.
  if (rect.Height > 0 && lineAlign == StringAlignmentCenter) dy = (rect.Height - y) / 2;
  if (rect.Height > 0 && lineAlign == StringAlignmentFar) dy = rect.Height - y;
  for (int i = 0; i < out.layout->lineCount(); ++i) {
    QTextLine line = out.layout->lineAt(i);
    const qreal w = line.naturalTextWidth();
    qreal x = 0;
    if (align == StringAlignmentCenter) x = (box - w) / 2;
    if (align == StringAlignmentFar) x = box - w;
    line.setPosition(QPointF(x, line.position().y() + dy));
  }
  out.width = static_cast<REAL>(widest);
  out.height = static_cast<REAL>(y);
  return true;
}

}  // namespace

QFont ToQFont(const Font& font) {
  QFont f(IsGenericName(font.FamilyName()) ? QStringLiteral("sans-serif") : QString::fromStdWString(font.FamilyName()));
  if (IsGenericName(font.FamilyName())) f.setStyleHint(QFont::SansSerif);
  // Qt takes whole pixel sizes above zero: 13.33 becomes 13, and 0.4 rounds to 0 and is raised to
  // 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.GetSize()))));
  const INT style = font.GetStyle();
  f.setBold((style & FontStyleBold) != 0);
  f.setItalic((style & FontStyleItalic) != 0);
  f.setUnderline((style & FontStyleUnderline) != 0);
  f.setStrikeOut((style & FontStyleStrikeout) != 0);
  // Unhinted glyphs keep their outlines instead of being fitted to the pixel grid.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

FontFamily::FontFamily(const WCHAR* name) : name_(name ? name : L"") {
  // Tested before the generic names, so without a GUI application even those report GenericError.
  if (!FontsAtHand()) {
    status_ = GenericError;
    return;
  }
  if (IsGenericName(name_)) {
    status_ = Ok;
    return;
  }
  const QString wanted = QString::fromStdWString(name_);
  for (const QString& family : QFontDatabase::families()) {
    // The whole name has to match apart from case, so a substitute does not count as the family.
    // name_ keeps the caller's spelling.
    if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
      status_ = Ok;
      return;
    }
  }
  status_ = FontFamilyNotFound;
}

const FontFamily* FontFamily::GenericSansSerif() {
  // Made on the first call and kept for the life of the process, so callers do not delete it. Its
  // status is fixed then too, which is why the GUI application has to exist by that time.
  static const FontFamily* family = new FontFamily(L"sans-serif");
  return family;
}

Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit) { Init(family, emSize, style, unit); }

Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit) {
  // The temporary family can go out of scope after Init, which copies its name and keeps no
  // pointer to it.
  const FontFamily family(familyName);
  Init(&family, emSize, style, unit);
}

void Font::Init(const FontFamily* family, REAL emSize, INT style, Unit unit) {
  // Stored before the checks, so a font that fails still reports the size and style it was given.
  // A size in points is converted at the end: 12 becomes 16 pixels.
  size_ = emSize;
  style_ = style;
  if (!family || !std::isfinite(emSize) || emSize <= 0 || (unit != UnitPixel && unit != UnitWorld && unit != UnitPoint)) {
    status_ = InvalidParameter;
    return;
  }
  if (!family->IsAvailable()) {
    // Passes on the family's own reason, so a missing GUI application stays distinct from an
    // unknown name.
    status_ = family->GetLastStatus() == Ok ? FontFamilyNotFound : family->GetLastStatus();
    return;
  }
  family_ = family->Name();
  // A point is 4/3 pixel at the layer's 96 dpi.
  if (unit == UnitPoint) size_ = emSize * 96.0f / 72.0f;
}

REAL Font::GetHeight(const Graphics*) const {
  if (status_ != Ok || !FontsAtHand()) return 0;
  // The height of one laid-out line, as the layout gives each line.
  QTextLayout layout(QStringLiteral("x"), ToQFont(*this));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // The line has no height until it has been given a width; this one is ample for a single letter.
  if (line.isValid()) line.setLineWidth(1.0e7);
  const qreal h = line.isValid() ? line.height() : 0;
  layout.endLayout();
  return static_cast<REAL>(h);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                            const Brush* brush) {
  if (!text || !font || !brush) return Keep(InvalidParameter);
  if (font->GetLastStatus() != Ok) return Keep(InvalidParameter);
  if (!impl_->active || !FontsAtHand()) return Keep(WrongState);
  try {
    Laid laid;
    if (!LayOut(text, length, *font, layout, format, laid)) return Keep(InvalidParameter);
    QPainter& p = impl_->painter;
    // Paired with the restore below, so the text's clip and pen do not carry over to the next
    // drawing call.
    p.save();
    const INT flags = format ? format->GetFormatFlags() : 0;
    if (!(flags & StringFormatFlagsNoClip) && layout.Width > 0 && layout.Height > 0)
      p.setClipRect(QRectF(layout.X, layout.Y, layout.Width, layout.Height), Qt::IntersectClip);
    const Color c = brush->GetColor();
    p.setPen(QColor(c.GetR(), c.GetG(), c.GetB(), c.GetA()));
    // The lines' own positions already hold the alignment, so the layout's corner is the one
    // offset to add here.
    laid.layout->draw(&p, QPointF(layout.X, layout.Y));
    p.restore();
  } catch (const std::bad_alloc&) {
    return Keep(OutOfMemory);
  }
  return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounds) const {
  if (!text || !font || !bounds) return Keep(InvalidParameter);
  if (font->GetLastStatus() != Ok) return Keep(InvalidParameter);
  // Measuring needs fonts but no painter, so it works on a Graphics that could not start. bounds
  // is written on success alone.
  if (!FontsAtHand()) return Keep(WrongState);
  try {
    Laid laid;
    if (!LayOut(text, length, *font, layout, format, laid)) return Keep(InvalidParameter);
    *bounds = RectF(layout.X, layout.Y, laid.width, laid.height);
  } catch (const std::bad_alloc&) {
    return Keep(OutOfMemory);
  }
  return Ok;
}

}  // namespace Gdiplus
