/*
 * Turns one textual edit such as "crop:0,0,100,50" into a call on the editor document. ApplyOp
 * cuts the text at colons, picks a branch by the first piece and checks the others with small
 * parsers that return false on bad input. Names it does not handle itself go on to the annotation
 * builder, which refuses unknown ones. Arguments are parsed before the document is changed, so a
 * malformed op leaves it as it was.
 */
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "bench/pellavo-editdoc/editdoc.h"
#include "platform/text/text.h"

namespace editdoc {
namespace {

// Makes at most most - 1 cuts, and the last piece keeps any separators left over. The result has
// at least one piece, even for an empty string, so callers may read element 0 unchecked.
std::vector<std::string> Split(const std::string& s, char sep, std::size_t most = std::string::npos) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() + 1 < most) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string::npos) break;
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(s.substr(start));
  return out;
}

bool Long(const std::string& s, long& v) {
  // strtol would also stop at the terminator of an empty string and yield 0, so the end check
  // below cannot catch this case.
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

bool Numbers(const std::string& s, std::size_t count, std::vector<long>& out) {
  const std::vector<std::string> parts = Split(s, ',');
  // The count is exact, so after success callers may index out up to count - 1 without a check of
  // their own.
  if (parts.size() != count) return false;
  out.clear();
  for (const std::string& p : parts) {
    long v;
    if (!Long(p, v)) return false;
    out.push_back(v);
  }
  return true;
}

// RRGGBB as a COLORREF (0x00BBGGRR).
bool Colour(const std::string& s, COLORREF& c) {
  if (s.size() != 6) return false;
  char* end = nullptr;
  const unsigned long rgb = std::strtoul(s.c_str(), &end, 16);
  if (*end != '\0') return false;
  // Red and blue trade places and green stays: "FF8000" is read as 0xFF8000 and becomes 0x0080FF.
  c = static_cast<COLORREF>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
  return true;
}

// Appends to pts, so "10,20;30,40" adds two points. A trailing semicolon leaves an empty pair,
// which fails; points read before a failure stay in pts, and callers then drop the whole
// annotation.
bool Points(const std::string& s, std::vector<POINT>& pts) {
  for (const std::string& p : Split(s, ';')) {
    std::vector<long> v;
    if (!Numbers(p, 2, v)) return false;
    pts.push_back(POINT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1])});
  }
  return !pts.empty();
}

bool Byte(const std::string& s, std::uint8_t& b) {
  long v;
  // The range is checked before the narrowing cast, which would turn 256 into 0.
  if (!Long(s, v) || v < 0 || v > 255) return false;
  b = static_cast<std::uint8_t>(v);
  return true;
}

bool Annotation(CEditorDocument& doc, const std::string& name, const std::vector<std::string>& f) {
  SAnnotation a;
  long w = 0;
  if (name == "pen" || name == "hl" || name == "line" || name == "arrow") {
    a.kind = name == "pen" ? 1 : name == "hl" ? 2 : name == "line" ? 3 : 4;
    // The opacity may be left out: with four fields a.opacity keeps the default of SAnnotation,
    // and the points are the last field either way.
    if ((f.size() != 4 && f.size() != 5) || !Long(f[1], w) || !Colour(f[2], a.color)) return false;
    if (f.size() == 5 && !Byte(f[3], a.opacity)) return false;
    if (!Points(f.back(), a.points)) return false;
  } else if (name == "rect" || name == "ellipse") {
    a.kind = name == "rect" ? 5 : 6;
    if (f.size() != 7 || !Long(f[1], w) || !Colour(f[2], a.color) || !Byte(f[3], a.opacity) || !Colour(f[4], a.fillColor) ||
        !Byte(f[5], a.fillOpacity) || !Points(f[6], a.points))
      return false;
  } else if (name == "number") {
    a.kind = 7;
    long n = 0;
    if (f.size() != 5 || !Long(f[1], w) || !Colour(f[2], a.color) || !Long(f[3], n) || !Points(f[4], a.points)) return false;
    a.number = static_cast<std::int32_t>(n);
  } else {
    return false;
  }
  a.width = static_cast<std::int32_t>(w);
  doc.AddAnnotation(a);
  return true;
}

bool Text(CEditorDocument& doc, const std::string& op) {
  // Cuts the whole op again with a limit of six, because the text itself may hold colons:
  // "text:24:FF0000:200:10,20:at 12:30" keeps "at 12:30" as its last field.
  const std::vector<std::string> f = Split(op, ':', 6);
  SAnnotation a;
  a.kind = 8;
  long size = 0, box = 0;
  if (f.size() != 6 || !Long(f[1], size) || !Colour(f[2], a.color) || !Long(f[3], box) || !Points(f[4], a.points)) return false;
  a.size = static_cast<std::int32_t>(size);
  a.boxWidth = static_cast<std::int32_t>(box);
  a.text = plat::Utf8ToWide(f[5]);
  doc.AddAnnotation(a);
  return true;
}

}  // namespace

bool ApplyOp(CEditorDocument& doc, const std::string& op) {
  const std::vector<std::string> f = Split(op, ':');
  const std::string& name = f[0];
  std::vector<long> v;
  if (name == "rot") return f.size() == 1 && doc.Rotate90();
  if (name == "fliph") return f.size() == 1 && doc.FlipHorizontal();
  if (name == "flipv") return f.size() == 1 && doc.FlipVertical();
  if (name == "undo") return f.size() == 1 && doc.Undo();
  if (name == "redo") return f.size() == 1 && doc.Redo();
  // Clearing counts as failed when the document reports that nothing was removed.
  if (name == "clear") return f.size() == 1 && doc.ClearAnnotations() > 0;
  if (name == "text") return Text(doc, op);
  if (name == "crop") return f.size() == 2 && Numbers(f[1], 4, v) && doc.Crop(RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])});
  if (name == "resize")
    return f.size() == 2 && Numbers(f[1], 2, v) && v[0] >= 0 && v[1] >= 0 &&
           doc.Resize(static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]));
  if (name == "mosaic" || name == "blur") {
    if (f.size() != 2 || !Numbers(f[1], 5, v)) return false;
    const RECT r{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
    return name == "mosaic" ? doc.Mosaic(r, static_cast<int>(v[4])) : doc.Blur(r, static_cast<int>(v[4]));
  }
  if (name == "remove") {
    long i = 0;
    // The index must name an existing annotation; the sign is tested first because the cast to
    // size_t would hide it.
    if ((f.size() != 2 && f.size() != 3) || !Long(f[1], i) || i < 0 || static_cast<std::size_t>(i) >= doc.annotations.size())
      return false;
    if (f.size() == 3 && f[2] != "chain") return false;
    doc.RemoveAnnotation(static_cast<std::size_t>(i), f.size() == 3);
    return true;
  }
  if (name == "move") {
    // Only the first number, the index, is bounded; the other three may be negative.
    if (f.size() != 2 || !Numbers(f[1], 4, v) || v[0] < 0 || static_cast<std::size_t>(v[0]) >= doc.annotations.size()) return false;
    doc.MoveAnnotation(static_cast<std::size_t>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return true;
  }
  if (name == "hit") {
    if (f.size() != 2) return false;
    std::vector<std::string> p = Split(f[1], ',');
    if (p.size() != 3) return false;
    char* e1 = nullptr;
    char* e2 = nullptr;
    char* e3 = nullptr;
    const float x = std::strtof(p[0].c_str(), &e1), y = std::strtof(p[1].c_str(), &e2), tol = std::strtof(p[2].c_str(), &e3);
    if (*e1 || *e2 || *e3) return false;
    // The op succeeds whenever its three numbers parse, whatever the hit test returns; the result
    // is only printed.
    std::printf("hit=%d\n", doc.HitTestAnnotation(x, y, tol));
    return true;
  }
  return Annotation(doc, name, f);
}

}  // namespace editdoc
