#pragma once
// Text layout that keeps Korean words whole: the layout engine may wrap Hangul between any
// two syllables, but Korean is wrapped between words. When a layout breaks inside a word,
// the text is laid out again with U+2060 WORD JOINER between the letters that must stay
// together. The notices and the text-recognition hint box lay their texts out this way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gfx/device_context.h"
#include "platform/gfx/text_layout.h"

namespace views {

// The decision of the last layout of one box: only the decision is kept, never the layout.
struct TextLayoutCache {
  std::wstring text;
  std::wstring joinedText;           // text with word joiners inserted
  const wchar_t* fontName = nullptr;  // compared by identity, not by content
  float maxWidth = 0;
  int32_t dpi = 0;
  bool valid = false;
  bool joined = false;  // the last layout used joinedText
};

struct LineBreakStats {
  uint32_t lineCount = 0;
  uint32_t atWhitespace = 0;  // lines ended by a break at trailing white space
  uint32_t insideWord = 0;    // lines broken with no white space and no newline
  uint32_t atNewline = 0;     // lines ended by a newline
};

struct KeepAllLayoutInfo {
  bool laidFresh = false;  // a new layout was computed rather than taken from the cached decision
  bool joined = false;     // the returned layout is of the joined text
  int32_t joins = -1;      // word joiners inserted; -1 when no insertion was attempted
  LineBreakStats breaks;   // of the first, unjoined layout
};

// How the lines of a layout end. An unreadable layout counts as a break inside a word.
LineBreakStats CountLineBreakKinds(const plat::gfx::TextLayout* layout, unsigned lineCount);

// A layout of `text` (format, maxWidth, maxHeight) in which Korean breaks only between
// words; *out stays null when no layout could be made. metrics and info may be null.
void CreateKeepAllTextLayout(const plat::gfx::TextFactory* factory, const plat::gfx::TextFormat* format,
                             const wchar_t* text, float maxWidth, float maxHeight, const wchar_t* fontName, int dpi,
                             TextLayoutCache& cache, plat::gfx::TextLayoutPtr* out, plat::gfx::TextMetrics* metrics,
                             KeepAllLayoutInfo* info);

// The pieces of the keep-all rule.
int InsertWordJoiners(const wchar_t* text, size_t length, std::wstring& out);
bool NeedsWordJoiner(wchar_t prev, wchar_t next);
bool IsFreeBreakChar(wchar_t c);

}  // namespace views
