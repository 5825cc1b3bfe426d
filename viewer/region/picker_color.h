#pragma once
// The colour picker's arithmetic on its own inputs: box samples of a picture and of its HDR
// plane in the picture's reference grid, half floats, the colour models, the history of
// recent colours and every text form of a colour. No state of the picker is read here.
#include <cstdint>
#include <deque>
#include <string>

#include "core/decode/image_data.h"

namespace region::colorpicker {

// A box sample, 0..255 per channel, straight (not premultiplied) colour.
struct PickedColor {
  int r = 0, g = 0, b = 0, a = 255;
};
// Linear values of the HDR plane.
struct HdrColor {
  float r = 0, g = 0, b = 0;
};

// The average of the (2·(size/2)+1)² reference pixels centred on (x, y), each read from the
// stored pixel its centre falls on (clamped into the picture), un-premultiplied; halves of the
// averages are taken upward. False without pixels, for a size below 0 or a reference size
// that is not above 0.
bool SampleBox(const vrellcore::ImageData& image, float refW, float refH, int x, int y, int size, PickedColor& out);
// The same over the HDR plane (its own width and height); false without a plane.
bool SampleHdrBox(const vrellcore::ImageData& image, float refW, float refH, int x, int y, int size, HdrColor& out);
// A half float as a float; a NaN is 0 and an infinity ±65504.
float HalfToFloat(std::uint16_t half);

void ToHsl(const PickedColor& c, float& h, float& s, float& l);
void ToHsv(const PickedColor& c, float& h, float& s, float& v);
void ToCmyk(const PickedColor& c, int& cyan, int& magenta, int& yellow, int& key);

// 0x00RRGGBB.
inline std::uint32_t Packed(const PickedColor& c) {
  return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b);
}
// The colour moved (or put) to the front of the history, which keeps at most 5 entries.
void PushRecent(std::deque<std::uint32_t>& recent, std::uint32_t rgb);
constexpr std::size_t kRecentColours = 5;

// "#RRGGBB" and "rgb(r, g, b)".
std::wstring HexText(const PickedColor& c);
std::wstring RgbFunctionText(const PickedColor& c);

// The state of the file's own value beside the displayed one.
enum class SourceState : std::int32_t { None = 0, DisplayIsSource = 1, Loading = 2, Ready = 3, Oversize = 4, Failed = 5 };

// The source label, with " (sRGB)" when the source is ready and has no embedded profile.
std::wstring SourceLabel(SourceState state, bool hasIcc);
// The source line of the full text (long form) or of the panel (short form); empty for None.
std::wstring SourceLine(SourceState state, bool hasIcc, const PickedColor& display, const PickedColor& source,
                        bool sourceOk, bool longForm);

// What the full text and the panel lines are made of.
struct ColourTexts {
  PickedColor display;
  int x = 0, y = 0, sampleSize = 1;
  bool pinned = false;
  SourceState sourceState = SourceState::None;
  bool hasIcc = false;
  PickedColor source;
  bool sourceOk = false;
  HdrColor hdr;
  bool hdrOk = false;
};
// The copied full text: its lines joined by CR LF, none after the last.
std::wstring FullText(const ColourTexts& t);
// The panel's lines: RGB, HSL, HSV, CMYK, position, then the source and HDR lines when present.
std::deque<std::wstring> PanelLines(const ColourTexts& t);

}  // namespace region::colorpicker
