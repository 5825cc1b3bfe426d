#pragma once
// GDI+ over QPainter. Its start and end: the drawing needs no library start-up, so a start
// succeeds and is counted and the callers keep their start-up order and their cleanup.
// Drawing: a Bitmap over the caller's 32bppPARGB memory (no copy) or its own, a Graphics on
// it, pens, solid brushes, fonts through fontconfig and string formats whose measuring and
// drawing share one text layout. GDI+ puts pixel centres on integer coordinates; the
// Graphics draws with that half-pixel offset. A failed call is kept as the Graphics' last
// status and the next call goes on.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/types.h"

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
};

struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

using REAL = float;
using INT = int;
using WCHAR = wchar_t;
using LANGID = std::uint16_t;
using ARGB = std::uint32_t;
using PixelFormat = int;
using GraphicsState = unsigned;

constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0xE200B;

enum SmoothingMode { SmoothingModeDefault = 0, SmoothingModeHighSpeed = 1, SmoothingModeHighQuality = 2,
                     SmoothingModeNone = 3, SmoothingModeAntiAlias = 4 };
enum TextRenderingHint { TextRenderingHintSystemDefault = 0, TextRenderingHintSingleBitPerPixelGridFit = 1,
                         TextRenderingHintSingleBitPerPixel = 2, TextRenderingHintAntiAliasGridFit = 3,
                         TextRenderingHintAntiAlias = 4, TextRenderingHintClearTypeGridFit = 5 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3 };
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3,
                 FontStyleUnderline = 4, FontStyleStrikeout = 8 };
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x1,
  StringFormatFlagsNoFitBlackBox = 0x4,
  StringFormatFlagsMeasureTrailingSpaces = 0x800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringTrimming { StringTrimmingNone = 0, StringTrimmingCharacter = 1, StringTrimmingWord = 2 };

class Color {
 public:
  Color() = default;
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  explicit Color(ARGB argb) : argb_(argb) {}
  ARGB GetValue() const { return argb_; }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }

 private:
  ARGB argb_ = 0xFF000000u;
};

struct PointF {
  REAL X = 0;
  REAL Y = 0;
};

// A rectangle in floating-point world units.
struct RectF {
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;
  RectF() = default;
  RectF(float x, float y, float w, float h) : X(x), Y(y), Width(w), Height(h) {}
};

class Graphics;

// 32-bit pixels: over the caller's memory (stride bytes a row, never copied) or its own.
class Bitmap {
 public:
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  Bitmap(INT width, INT height, PixelFormat format);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Status GetLastStatus() const { return status_; }
  UINT GetWidth() const;
  UINT GetHeight() const;
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
  Status status_ = Ok;
};

class Brush {
 public:
  virtual ~Brush() = default;
  virtual Color GetColor() const = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  Color GetColor() const override { return color_; }
  Status SetColor(const Color& color) {
    color_ = color;
    return Ok;
  }

 private:
  Color color_;
};

// A pen in world units: its width, caps, join and alignment (inset draws inside a shape).
class Pen {
 public:
  Pen(const Color& color, REAL width = 1.0f) : color_(color), width_(width) {}
  Status SetStartCap(LineCap cap) { return Set(startCap_, cap); }
  Status SetEndCap(LineCap cap) { return Set(endCap_, cap); }
  Status SetLineCap(LineCap start, LineCap end, int /*dash*/) {
    startCap_ = start;
    endCap_ = end;
    return Ok;
  }
  Status SetLineJoin(LineJoin join) { return Set(join_, join); }
  Status SetAlignment(PenAlignment alignment) { return Set(alignment_, alignment); }
  Color GetColor() const { return color_; }
  REAL GetWidth() const { return width_; }
  LineCap GetStartCap() const { return startCap_; }
  LineCap GetEndCap() const { return endCap_; }
  LineJoin GetLineJoin() const { return join_; }
  PenAlignment GetAlignment() const { return alignment_; }

 private:
  template <typename T>
  static Status Set(T& field, T value) {
    field = value;
    return Ok;
  }
  Color color_;
  REAL width_;
  LineCap startCap_ = LineCapFlat;
  LineCap endCap_ = LineCapFlat;
  LineJoin join_ = LineJoinMiter;
  PenAlignment alignment_ = PenAlignmentCenter;
};

// A font family by name, resolved through fontconfig; "Segoe UI" and the empty name are the
// generic sans-serif family. A name fontconfig does not hold is not available.
class FontFamily {
 public:
  FontFamily() = default;
  explicit FontFamily(const WCHAR* name);
  Status GetLastStatus() const { return status_; }
  bool IsAvailable() const { return status_ == Ok; }
  const std::wstring& Name() const { return name_; }
  static const FontFamily* GenericSansSerif();

 private:
  std::wstring name_;
  Status status_ = FontFamilyNotFound;
};

class Font {
 public:
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Status GetLastStatus() const { return status_; }
  bool IsAvailable() const { return status_ == Ok; }
  REAL GetSize() const { return size_; }
  INT GetStyle() const { return style_; }
  const std::wstring& FamilyName() const { return family_; }
  // The line spacing in pixels (graphics may be null).
  REAL GetHeight(const Graphics* graphics) const;

 private:
  void Init(const FontFamily* family, REAL emSize, INT style, Unit unit);
  std::wstring family_;
  REAL size_ = 0;
  INT style_ = 0;
  Status status_ = Ok;
};

class StringFormat {
 public:
  explicit StringFormat(INT flags = 0, LANGID language = 0) : flags_(flags), language_(language) {}
  Status SetFormatFlags(INT flags) {
    flags_ = flags;
    return Ok;
  }
  INT GetFormatFlags() const { return flags_; }
  Status SetAlignment(StringAlignment a) {
    align_ = a;
    return Ok;
  }
  StringAlignment GetAlignment() const { return align_; }
  Status SetLineAlignment(StringAlignment a) {
    lineAlign_ = a;
    return Ok;
  }
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  Status SetTrimming(StringTrimming t) {
    trimming_ = t;
    return Ok;
  }
  StringTrimming GetTrimming() const { return trimming_; }

 private:
  INT flags_;
  LANGID language_;
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment lineAlign_ = StringAlignmentNear;
  StringTrimming trimming_ = StringTrimmingCharacter;
};

// Drawing on a Bitmap. World transforms compose as GDI+'s (prepend by default).
class Graphics {
 public:
  explicit Graphics(Bitmap* bitmap);
  static Graphics* FromImage(Bitmap* bitmap) { return new Graphics(bitmap); }
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status GetLastStatus() const { return status_; }
  Status SetSmoothingMode(SmoothingMode mode);
  Status SetTextRenderingHint(TextRenderingHint hint);
  GraphicsState Save();
  Status Restore(GraphicsState state);
  Status ResetTransform();
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  void Flush();
  // The clip: a rectangle in the world coordinates in force at the call (later transforms do
  // not move it); ResetClip draws everywhere again.
  Status SetClip(const RectF& rect);
  Status ResetClip();

  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLines(const Pen* pen, const PointF* points, INT count);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode = FillModeAlternate);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  // The whole image into the rectangle (pixel units, edges on whole pixels), its alpha scaled
  // by alpha / 255.
  Status DrawImage(const Bitmap* image, INT x, INT y, INT width, INT height, BYTE alpha = 255);
  // The box the text takes in layout (its width 0: no limit), origin at the layout's.
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* bounds) const;

  struct Impl;

 private:
  Status Keep(Status s) const {
    if (s != Ok) status_ = s;
    return s;
  }
  std::unique_ptr<Impl> impl_;
  mutable Status status_ = Ok;
};

// A colour glyph run (an emoji) of the family in a new size × size premultiplied bitmap: drawn
// at 0.78 · size, made smaller when its ink would not fit, its ink centred. Null with status
// InvalidParameter for an empty text or a size outside 1..4096, OutOfMemory when no bitmap can be
// made.
Bitmap* RenderColorGlyph(const std::wstring& text, INT size, const std::wstring& family, Status* status);
// Whether fontconfig gives the family itself (not a substitute).
bool FontFamilyResolves(const std::wstring& family);

// Version 1 only; the token is handed back to GdiplusShutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

namespace plat {
// Starts without their shutdown so far (tests and diagnostics).
int GdiplusStarts();
}  // namespace plat
