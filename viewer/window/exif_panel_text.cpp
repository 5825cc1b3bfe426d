// The metadata panel's text utilities: the preview of a long value and a titled section.
#include "viewer/metadata/exif_panel.h"

using metadata::ExifPanel;

// Cuts a value to at most three lines and 140 characters before the ellipsis, and builds a
// section's rows only when it has something to show; the two functions share no state.
std::wstring ExifPanel::PreviewText(const std::wstring& text) {
  size_t breakAt = text.size();
  int feeds = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && ++feeds == 3) {
      breakAt = i;
      break;
    }
  }
  std::wstring preview;
  bool cut = false;
  if (breakAt < 141) {
    preview = text.substr(0, breakAt);
    cut = breakAt < text.size();
  } else {
    cut = true;
    // Index 140 is searched too, so a word ending exactly at the limit stays whole; with the last
    // space at 90, the cut falls at 140, inside the word.
    const size_t space = text.substr(0, 141).rfind(L' ');
    if (space != std::wstring::npos && space >= 101 && space <= 140)
      preview = text.substr(0, space);
    else
      preview = text.substr(0, 140);
  }
  // Uncut text is trimmed too: "a, " becomes "a" without an ellipsis.
  while (!preview.empty()) {
    const wchar_t c = preview.back();
    if (c != L' ' && c != L'\n' && c != L'\r' && c != L'\t' && c != L',') break;
    preview.pop_back();
  }
  if (cut && !preview.empty()) preview += L" \u2026";
  return preview;
}

void ExifPanel::AppendSection(std::vector<Row>& rows, const std::wstring& title,
                              const std::vector<std::pair<std::wstring, const std::wstring*>>& entries) {
  // Null and empty values count as absent; checking them first avoids a header without rows.
  bool any = false;
  for (const auto& e : entries) any = any || (e.second && !e.second->empty());
  if (!any) return;
  rows.push_back(Row{.label = L"\u2501\u2501 " + title + L" \u2501\u2501", .value = L"", .isHeader = true});
  for (const auto& e : entries) {
    if (e.second && !e.second->empty()) rows.push_back(Row{e.first, *e.second});
  }
  rows.push_back(Row{L" ", L""});
}
