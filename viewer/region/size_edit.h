#pragma once
// The numeric size editor of an adjusted selection: two boxes in the bar's size row (the
// extents along the screen's x and y), typed in whole source pixels, stepped with the arrow
// keys, switched with Tab or a click, confirmed with Enter and reverted with Esc. There is no
// edit control: the window's characters and keys feed the tool's record directly.
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// The allowed range of one image dimension: the source pixels that cover 8 decoded pixels up
// to the whole bounds extent; false when the decoded extent is not positive.
bool SizeRangeOf(float sourceExtent, float decodedExtent, float boundsExtent, int* min, int* max);
bool SizeRange(app::AppContext& ctx, bool imageX, int* min, int* max);
std::wstring FormatSizeValue(long long value);
// The value of a digit text; -1 when it is empty.
int ParseSizeText(const std::wstring& text);
// The sum of the measured digit widths of the first n characters (other characters count 0).
float DigitRunWidth(const std::wstring& text, int n);

// One axis of a resize to `value`: the edge shown at the screen's left (or top) stays put;
// [lo, hi] bounds it and a span that leaves them is pushed back inside.
struct Span {
  int nearEdge = 0, farEdge = 0;
  bool pushed = false;
};
Span SizedSpan(int nearEdge, int farEdge, int lo, int hi, int screenSign, int value);

void ClickSizeBox(app::AppContext& ctx, int box);
void OpenSizeEdit(app::AppContext& ctx, int box);
void BeginSizeEditField(app::AppContext& ctx, int box);
// A key-down while the editor is open (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt); true
// when the editor took it.
bool HandleSizeEditKey(app::AppContext& ctx, unsigned vk, unsigned mods);
bool ApplySizeValue(app::AppContext& ctx, int box, int value, const char* why, bool quiet, bool* pushed);
// The image axis a box edits is x; false without a usable view matrix.
bool BoxEditsImageX(app::AppContext& ctx, int box, bool* imageX);

}  // namespace region::search
