#include "viewer/region/ocr_text.h"

#include <algorithm>

namespace region::ocr {

TileAxis SplitAxis(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  TileAxis axis;
  if (a <= b || b == 0 || c >= b) {
    axis.start = {0};
    axis.length = {a};
    axis.coreStart = {0.0f};
    axis.coreEnd = {static_cast<float>(a)};
    return axis;
  }
  axis.start.push_back(0);
  axis.length.push_back(b);
  while (axis.start.back() + axis.length.back() < a) {
    const std::uint32_t s = axis.start.back() + (b - c);
    axis.start.push_back(s);
    axis.length.push_back(std::min(a - s, b));
  }
  const std::size_t n = axis.start.size();
  const float half = static_cast<float>(c) / 2.0f;
  for (std::size_t i = 0; i < n; ++i) {
    axis.coreStart.push_back(i == 0 ? 0.0f : static_cast<float>(axis.start[i]) + half);
    axis.coreEnd.push_back(i + 1 == n ? static_cast<float>(a) : static_cast<float>(axis.start[i + 1]) + half);
  }
  return axis;
}

void UnorientPoint(int o, float x, float y, float w, float h, float& ox, float& oy) {
  switch (o) {
    case 2: ox = w - x, oy = y; break;
    case 3: ox = w - x, oy = h - y; break;
    case 4: ox = x, oy = h - y; break;
    case 5: ox = y, oy = x; break;
    case 6: ox = y, oy = h - x; break;
    case 7: ox = w - y, oy = h - x; break;
    case 8: ox = w - y, oy = x; break;
    default: ox = x, oy = y; break;
  }
}

bool IsCjk(wchar_t c) {
  const auto u = static_cast<std::uint32_t>(c);
  return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
         (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

void AppendWord(std::wstring& line, const std::wstring& word) {
  if (word.empty()) return;
  if (!line.empty() && !(IsCjk(line.back()) && IsCjk(word.front()))) line.push_back(L' ');
  line += word;
}

namespace {

bool SameRow(const SortBox& a, const SortBox& b) {
  const float overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const float smaller = std::min(a.bottom - a.top, b.bottom - b.top);
  return overlap > smaller / 2.0f;
}

bool Before(const SortBox& a, const SortBox& b) { return SameRow(a, b) ? a.left < b.left : a.top < b.top; }

}  // namespace

void SortReadingOrder(std::vector<TextLine>& lines, std::vector<SortBox>& boxes) {
  // Insertion sort: stable, and safe with a key that is not a strict weak order across rows.
  const std::size_t n = std::min(lines.size(), boxes.size());
  for (std::size_t i = 1; i < n; ++i) {
    std::size_t j = i;
    while (j > 0 && Before(boxes[j], boxes[j - 1])) {
      std::swap(boxes[j], boxes[j - 1]);
      std::swap(lines[j], lines[j - 1]);
      --j;
    }
  }
}

FlatWords Flatten(const std::vector<TextLine>& lines) {
  FlatWords flat;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t j = 0; j < lines[i].words.size(); ++j)
      flat.emplace_back(static_cast<int>(i), static_cast<int>(j));
  return flat;
}

std::wstring SelectionText(const std::vector<TextLine>& lines, const FlatWords& flat, int first, int last,
                           unsigned& lineCount) {
  lineCount = 0;
  std::wstring out, buffer;
  if (first < 0 || last < first || last >= static_cast<int>(flat.size())) return out;
  auto finish = [&] {
    if (!buffer.empty()) {
      if (!out.empty()) out += L"\r\n";
      out += buffer;
    }
    buffer.clear();
  };
  int lineOf = -1;
  for (int i = first; i <= last; ++i) {
    const auto [li, wi] = flat[static_cast<std::size_t>(i)];
    if (li != lineOf) {
      if (lineOf >= 0) finish();
      lineOf = li;
      ++lineCount;
    }
    AppendWord(buffer, lines[static_cast<std::size_t>(li)].words[static_cast<std::size_t>(wi)].text);
  }
  finish();
  return out;
}

int HitWord(const std::vector<TextLine>& lines, const FlatWords& flat, float px, float py, float t, bool nearest) {
  int best = -1;
  float bestScore = 0;
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const TextWord& w = lines[static_cast<std::size_t>(flat[i].first)].words[static_cast<std::size_t>(flat[i].second)];
    if (w.left - t <= px && px <= w.right + t && w.top - t <= py && py <= w.bottom + t) return static_cast<int>(i);
    if (!nearest) continue;
    const float dx = px < w.left ? w.left - px : px > w.right ? px - w.right : 0.0f;
    const float dy = py < w.top ? w.top - py : py > w.bottom ? py - w.bottom : 0.0f;
    const float score = 4.0f * dy + dx;
    if (best < 0 || score < bestScore) best = static_cast<int>(i), bestScore = score;
  }
  return nearest ? best : -1;
}

}  // namespace region::ocr
