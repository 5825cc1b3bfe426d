// The layout file of the test hook: the strip's items, the More button, the property controls,
// the Text tool's boxes with their texts and the popup's rows in screen pixels, written whole
// to a temporary file and renamed over the file so a reader never sees half a layout.
#include <cstdio>
#include <string>
#include <utility>

#include "editor/base/hooks.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/overflow_popup.h"
#include "editor/ui/toolbar/toolbar_items.h"
#include "platform/text/text.h"

namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void Line(std::string& out, const char* head, HWND hwnd, const RECT& r, const char* tail = "") {
  POINT p{r.left, r.top};
  if (hwnd) ClientToScreen(hwnd, &p);
  char buffer[320];
  std::snprintf(buffer, sizeof buffer, "%s %ld %ld %ld %ld%s\n", head, static_cast<long>(p.x), static_cast<long>(p.y),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top), tail);
  out += buffer;
}

}  // namespace

void CEditorToolbar::DumpLayout() const {
  const char* path = editorhooks::HookText(editorhooks::Hook::EditorTestLayout);
  if (!path || !*path || !hwnd) return;
  std::string out;
  char head[48], tail[48];
  for (int i = 0; i < kToolbarItemCount; ++i) {
    if (Empty(itemRects[i])) continue;
    std::snprintf(head, sizeof head, "item %d", i);
    std::snprintf(tail, sizeof tail, " e=%d a=%d l=%d", enabled[i] ? 1 : 0, edtoolbar::ItemActive(i, currentTool) ? 1 : 0,
                  labelShown[i] ? 1 : 0);
    Line(out, head, hwnd, itemRects[i], tail);
  }
  if (!Empty(moreRect)) Line(out, "more", hwnd, moreRect);
  auto control = [&](int id, const RECT& r) {
    if (Empty(r)) return;
    std::snprintf(head, sizeof head, "prop %d", id);
    Line(out, head, hwnd, r);
  };
  for (int i = 0; i < 9; ++i) control(i, prop.swatch[i]);
  control(100, prop.thickness);
  control(110, prop.opacity);
  for (int i = 0; i < 3; ++i) control(300 + i, prop.strength[i]);
  for (int i = 0; i < 2; ++i) control(400 + i, prop.region[i]);
  for (int i = 0; i < 2; ++i) control(402 + i, prop.fillSwitch[i]);
  for (int i = 0; i < 2; ++i) control(500 + i, prop.crop[i]);
  control(600, prop.numberReset);
  for (int i = 0; i < 16; ++i) control(700 + i, prop.emoji[i]);
  control(799, prop.emojiMore);
  for (int i = 0; i < 4; ++i) control(800 + i, prop.style[i]);
  for (int i = 0; i < 3; ++i) control(810 + i, prop.align[i]);
  control(820, prop.textBg);
  control(821, prop.textBgSwatch);
  if (!Empty(prop.fontBox)) Line(out, "font", hwnd, prop.fontBox);
  if (!Empty(prop.sizeBox)) Line(out, "size", hwnd, prop.sizeBox);
  // The boxes' own windows as they stand, in the toolbar's client pixels like the rest.
  for (const auto& box : {std::pair<const char*, HWND>{"fontbox", fontBox}, {"sizebox", sizeBox}}) {
    if (!box.second || !IsWindowVisible(box.second)) continue;
    RECT r{};
    GetWindowRect(box.second, &r);
    POINT p{r.left, r.top};
    ScreenToClient(hwnd, &p);
    wchar_t text[64] = {};
    GetWindowTextW(box.second, text, 64);
    const std::string shown = " text=" + plat::WideToUtf8(text);
    Line(out, box.first, hwnd, RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)}, shown.c_str());
  }
  if (popup && popup->Visible()) {
    for (std::size_t r = 0; r < popup->rows.size(); ++r) {
      std::snprintf(head, sizeof head, "row %zu %d", r, popup->rows[r].item);
      Line(out, head, popup->hwnd, popup->rows[r].rect);
    }
  }
  const std::string temp = std::string(path) + ".tmp";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !written) {
    std::remove(temp.c_str());
    return;
  }
  std::rename(temp.c_str(), path);
}
