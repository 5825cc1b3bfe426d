#pragma once
// The recognised text as the worker hands it to the text layer, and the rules both share: how
// a tall bitmap is cut into tiles, how an oriented point goes back to the stored layout, how
// words join into a line, the reading order of lines, a selection's text and the word hit test.
// Rectangles are in image space: the shown image's stored layout, in source pixels.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace region::ocr {

struct TextWord {
  std::wstring text;
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct TextLine {
  std::wstring text;
  float left = 0, top = 0, right = 0, bottom = 0;  // the union of its words
  std::vector<TextWord> words;
};

// A recognition's outcome, made by the worker and freed by the window's handler.
struct OcrResult {
  bool ok = false;
  bool noLanguage = false;
  int mode = 0;  // 0 show the layer, 1 copy and show, 2 copy only
  std::uint32_t id = 0;
  int listIndex = -1;
  std::wstring path;
  std::wstring languageTag;
  double elapsedMs = 0;
  double decodeMs = 0;
  std::uint32_t tileCount = 0;
  std::uint32_t width = 0, height = 0;  // the recognised bitmap, cropped and oriented
  std::vector<TextLine> lines;
};

// One axis cut into tiles: each tile's start and length, and the core range that owns the words
// whose centre lies in it.
struct TileAxis {
  std::vector<std::uint32_t> start, length;
  std::vector<float> coreStart, coreEnd;
};
TileAxis SplitAxis(std::uint32_t extent, std::uint32_t tile, std::uint32_t overlap);

// A point of the bitmap oriented by EXIF orientation o, back in the stored layout of a W x H image.
void UnorientPoint(int o, float x, float y, float w, float h, float& outX, float& outY);

// CJK ideographs, kana and full-width forms run together; Hangul and Latin do not.
bool IsCjk(wchar_t c);
// Appends a word to a line: a space between, unless both sides are CJK.
void AppendWord(std::wstring& line, const std::wstring& word);

// A line's box in oriented-bitmap pixels, the key of the reading order.
struct SortBox {
  float left = 0, top = 0, right = 0, bottom = 0;
};
// Sorts lines (and their boxes alongside) stably: lines sharing a row left to right, rows top
// to bottom. Two lines share a row when their vertical overlap is over half the smaller height.
void SortReadingOrder(std::vector<TextLine>& lines, std::vector<SortBox>& boxes);

// Every word as (line, word in line), in line order.
using FlatWords = std::vector<std::pair<int, int>>;
FlatWords Flatten(const std::vector<TextLine>& lines);
// The text of words first..last, lines joined by CR LF; lines is the number of lines touched.
std::wstring SelectionText(const std::vector<TextLine>& lines, const FlatWords& flat, int first, int last,
                           unsigned& lineCount);
// The first word whose rectangle grown by t holds (px, py); else with nearest the word of the
// smallest 4·dy + dx (the first wins ties); else -1.
int HitWord(const std::vector<TextLine>& lines, const FlatWords& flat, float px, float py, float t, bool nearest);

}  // namespace region::ocr
