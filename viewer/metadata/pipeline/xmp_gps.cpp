// GPS properties inside an image's XMP packets, counted or blanked with spaces of the same
// length so that no offset in the file moves.
#include <algorithm>
#include <string>

#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace metadata {

namespace {

bool IsAlnum(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsPrefixChar(std::uint8_t c) { return IsAlnum(c) || c == '-' || c == '_'; }
bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// One forward scan goes from one ":GPS" to the next, then finds the property's prefix to the left
// and its end to the right. Overwrites enter the plan as properties are found, so a later -1
// leaves the earlier ones there; BlankXmpGps turns that into a refusal, and RunEdit then skips the
// commit.
int FindXmpGpsProperties(const std::uint8_t* file, std::size_t fileSize, const XmpPiece& piece, EditPlan* plan) {
  if (piece.offset > fileSize || piece.length > fileSize - piece.offset) return -1;
  const std::uint8_t* d = file + piece.offset;
  const std::size_t n = static_cast<std::size_t>(piece.length);
  bool checked = false;
  int count = 0;
  std::size_t i = 1;
  while (i + 3 <= n) {
    if (!(d[i] == 'G' && d[i + 1] == 'P' && d[i + 2] == 'S' && d[i - 1] == ':')) {
      ++i;
      continue;
    }
    std::size_t k = i;
    while (k < n && IsAlnum(d[k])) ++k;
    std::size_t s = i - 1;
    while (s > 0 && IsPrefixChar(d[s - 1])) --s;
    if (s == i - 1) {
      ++i;
      continue;
    }
    // The byte before the prefix decides the form; at the piece's start it is the file's.
    int before = -1;
    if (s > 0) before = d[s - 1];
    else if (piece.offset > 0) before = file[piece.offset - 1];
    const bool attribute = before >= 0 && IsSpace(static_cast<std::uint8_t>(before));
    const bool element = before == '<';
    // A name after anything but white space or '<' starts no property: in a closing tag, for one,
    // the byte before the prefix is '/'.
    if (!attribute && !element) {
      ++i;
      continue;
    }
    std::size_t rangeBegin = 0, rangeEnd = 0;
    if (attribute) {
      std::size_t j = k;
      while (j < n && IsSpace(d[j])) ++j;
      // Without an equals sign the name is just a word in running text, so the scan goes on
      // instead of failing.
      if (j >= n || d[j] != '=') {
        ++i;
        continue;
      }
      if (!checked) {
        for (std::size_t x = 0; x < n; ++x)
          if (d[x] == 0x00 || d[x] == 0xFF) return -1;
        checked = true;
      }
      ++j;
      while (j < n && IsSpace(d[j])) ++j;
      if (j >= n || (d[j] != '"' && d[j] != '\'')) return -1;
      const std::uint8_t quote = d[j];
      std::size_t close = j + 1;
      while (close < n && d[close] != quote) ++close;
      if (close >= n) return -1;
      // For a piece that starts with a space and then exif:GPSLatitude="1,2N", s is 1, k is 17 and
      // close is 23: the range from 1 up to 24 covers name, equals sign and both quotes, 23 bytes.
      rangeBegin = s;
      rangeEnd = close + 1;
    } else {
      if (!checked) {
        for (std::size_t x = 0; x < n; ++x)
          if (d[x] == 0x00 || d[x] == 0xFF) return -1;
        checked = true;
      }
      std::size_t gt = k;
      while (gt < n && d[gt] != '>') ++gt;
      if (gt >= n) return -1;
      rangeBegin = s - 1;
      if (d[gt - 1] == '/') {
        rangeEnd = gt + 1;
      } else {
        const std::string closing = "</" + std::string(d + s, d + k) + "";
        std::size_t at = gt + 1;
        bool found = false;
        for (; at + closing.size() <= n; ++at) {
          if (std::equal(closing.begin(), closing.end(), d + at)) {
            found = true;
            break;
          }
        }
        if (!found) return -1;
        std::size_t end = at + closing.size();
        while (end < n && d[end] != '>') ++end;
        if (end >= n) return -1;
        rangeEnd = end + 1;
      }
    }
    ++count;
    if (plan) plan->AddOverwrite(piece.offset + rangeBegin, Bytes(rangeEnd - rangeBegin, 0x20));
    // Resumes behind the range, so GPS names nested in an element already covered are not counted
    // or overwritten again.
    i = rangeEnd;
  }
  return count;
}

}  // namespace metadata
