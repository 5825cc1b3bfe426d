// The decor page: the welcome message (saved with the dialog) and the title-bar and canvas
// colours, picked from a strip of swatches and applied at once: into the live settings, the
// registry and the viewer window, whatever button then closes the dialog.
#include <iterator>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/color_dialog.h"
#include "viewer/foundation/welcome_text.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

namespace {

constexpr int kDialog = 142;
constexpr int kShowWelcome = 1018, kWelcome = 2660, kTitleStrip = 2005, kCanvasStrip = 2007;
// The longest text in characters; the buffer in Save adds one for the terminator.
constexpr int kWelcomeMax = 1023;
// Cell 0 is the default colour, cells 1 to 18 are the palette and cell 19 opens the colour dialog.
// SelectedCell, CellColour, DrawSwatches and PickColour all rely on this layout, so a change to
// the palette's length must reach each of them.
constexpr int kCells = 20;

constexpr std::int32_t kPalette[18] = {0x8EC9EB, 0xF48FB1, 0xF2D437, 0xA5D653, 0x6FDCC3, 0xF9A845,
                                       0xF2635F, 0xEC3F8E, 0x3FC964, 0xA675F0, 0x3F97F0, 0x9F9FE8,
                                       0xC9BCA8, 0x5A6339, 0x4A5548, 0x56636E, 0x4A4A4A, 0x000000};

// The settings keep red in the high byte while a COLORREF keeps it in the low one, so 0xF2635F
// becomes 0x5F63F2. FromColorRef turns it back.
COLORREF ToColorRef(std::int32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
std::int32_t FromColorRef(COLORREF c) {
  return static_cast<std::int32_t>(GetRValue(c)) << 16 | static_cast<std::int32_t>(GetGValue(c)) << 8 | GetBValue(c);
}

// The colour painted for a stored -1, which stands for the default and has no colour parts of its
// own.
std::int32_t DefaultColour(int control) { return control == kTitleStrip ? 0x262626 : 0x202020; }

void Fill(HDC dc, const RECT& r, std::int32_t rgb) {
  HBRUSH brush = CreateSolidBrush(ToColorRef(rgb));
  // FillRect leaves out the right and bottom edges, so neighbouring rectangles that share an edge
  // value do not overlap.
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// A one-pixel frame just inside `r`.
void Frame(HDC dc, const RECT& r, HBRUSH brush) {
  const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                         {r.left, r.bottom - 1, r.right, r.bottom},
                         {r.left, r.top, r.left + 1, r.bottom},
                         {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& side : sides) FillRect(dc, &side, brush);
}

}  // namespace

// Maps a stored value to its cell: -1 to the default cell, a palette colour to its place plus one,
// anything else to the last cell. A dialog colour that equals a palette entry therefore marks the
// palette cell.
int DecorPage::SelectedCell(std::int32_t value) {
  if (value == -1) return 0;
  for (int i = 0; i < 18; ++i)
    if (kPalette[i] == value) return i + 1;
  return kCells - 1;
}

// The inverse of SelectedCell for cells 0 to 18. The last cell gives -2, which PickColour replaces
// with the dialog's colour before anything is stored.
std::int32_t DecorPage::CellColour(int cell) { return cell <= 0 ? -1 : cell <= 18 ? kPalette[cell - 1] : -2; }

bool DecorPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  return CreatePageDialog(container, instance, area, kDialog);
}

// Only the welcome controls are filled here; the strips read their colours from the live settings
// when they are drawn.
void DecorPage::Load(const vrellcore::Settings& settings) {
  options::SetChecked(window_, kShowWelcome, settings.values.ShowWelcomeMsg);
  SetDlgItemTextW(window_, kWelcome, foundation::ShownWelcomeText(settings.values.WelcomeMsg).c_str());
}

void DecorPage::Save(vrellcore::Settings& settings) {
  settings.values.ShowWelcomeMsg = options::Checked(window_, kShowWelcome);
  // The buffer starts zeroed, so a failed read looks like an empty field and the stored text is
  // kept.
  wchar_t text[kWelcomeMax + 1] = {};
  GetDlgItemTextW(window_, kWelcome, text, kWelcomeMax + 1);
  // An empty field keeps the stored text.
  if (text[0]) settings.values.WelcomeMsg = foundation::StoredWelcomeText(text);
}

void DecorPage::Relocalize() { RelocalizeOwnRows(); }

std::int32_t DecorPage::ColourOf(int control) const {
  return control == kTitleStrip ? live_.values.TitleBarColor : live_.values.CanvasColor;
}

// Paints in layers: cell colours with their upright grey sides, then the grey rows, then the red
// frame of the selected cell. The red must come last, or the grey lines would cover its outer
// ring.
void DecorPage::DrawSwatches(const DRAWITEMSTRUCT& dis) {
  const int control = static_cast<int>(dis.CtlID);
  const std::int32_t value = ColourOf(control);
  const RECT& r = dis.rcItem;
  const int width = r.right - r.left;
  const int selected = SelectedCell(value);
  HBRUSH grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  // The cells' grey frames: their top and bottom sides meet end to end, so each row of them is
  // one fill across the strip; the upright sides go with each cell.
  const RECT rows[2] = {{r.left, r.top, r.right, r.top + 1}, {r.left, r.bottom - 1, r.right, r.bottom}};
  for (int i = 0; i < kCells; ++i) {
    // Both edges come from the whole width, so each cell ends where the next begins and the
    // rounding is spread. At width 205 the first edges are 0, 10, 20, 30 and 41, which makes the
    // fourth cell 11 pixels wide.
    const RECT cell{r.left + width * i / kCells, r.top, r.left + width * (i + 1) / kCells, r.bottom};
    if (i == 0) {
      Fill(dis.hDC, cell, DefaultColour(control));
    } else if (i <= 18) {
      Fill(dis.hDC, cell, kPalette[i - 1]);
    } else {
      // The last cell is split at its middle into four colours to show that it stands for a free
      // choice.
      const int mx = (cell.left + cell.right) / 2, my = (cell.top + cell.bottom) / 2;
      Fill(dis.hDC, RECT{cell.left, cell.top, mx, my}, 0xF2635F);
      Fill(dis.hDC, RECT{mx, cell.top, cell.right, my}, 0xF2D437);
      Fill(dis.hDC, RECT{cell.left, my, mx, cell.bottom}, 0x3FC964);
      Fill(dis.hDC, RECT{mx, my, cell.right, cell.bottom}, 0x3F97F0);
    }
    const RECT sides[2] = {{cell.left, cell.top, cell.left + 1, cell.bottom}, {cell.right - 1, cell.top, cell.right, cell.bottom}};
    for (const RECT& side : sides) FillRect(dis.hDC, &side, grey);
  }
  for (const RECT& row : rows) FillRect(dis.hDC, &row, grey);
  if (selected >= 0 && selected < kCells) {
    HBRUSH red = CreateSolidBrush(RGB(224, 32, 32));
    RECT inner{r.left + width * selected / kCells, r.top, r.left + width * (selected + 1) / kCells, r.bottom};
    // Two frames, the second one pixel further in, give a red border two pixels thick.
    for (int k = 0; k < 2; ++k) {
      Frame(dis.hDC, inner, red);
      inner.left += 1;
      inner.top += 1;
      inner.right -= 1;
      inner.bottom -= 1;
    }
    DeleteObject(red);
  }
}

void DecorPage::PickColour(int control) {
  HWND strip = GetDlgItem(window_, control);
  if (!strip) return;
  POINT at{};
  // The click message carries no position, so the cursor is asked and its point converted to the
  // strip's coordinates.
  GetCursorPos(&at);
  ScreenToClient(strip, &at);
  RECT client{};
  GetClientRect(strip, &client);
  const int width = client.right - client.left;
  if (width <= 0) return;
  // Uses the same even split as the drawing: at width 200, x = 57 gives 1140 / 200, cell 5. The
  // result is then clamped, because the cursor may have left the strip since the click.
  int index = static_cast<int>(static_cast<long long>(at.x) * kCells / width);
  index = index < 0 ? 0 : index > kCells - 1 ? kCells - 1 : index;
  std::int32_t colour = CellColour(index);
  if (index == kCells - 1) {
    const std::int32_t current = ColourOf(control);
    CHOOSECOLORW cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = window_;
    // A stored -1 is no real colour, so the dialog opens on the default shown in cell 0.
    cc.rgbResult = ToColorRef(current == -1 ? DefaultColour(control) : current);
    cc.lpCustColors = customColors_;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    // Cancelling the dialog leaves the stored colour as it was.
    if (!ChooseColorW(&cc)) return;
    colour = FromColorRef(cc.rgbResult);
  }
  SetColour(control, colour);
}

// The new value goes into the live settings before the windows are invalidated, since the strip
// reads it from there when it repaints.
void DecorPage::SetColour(int control, std::int32_t colour) {
  if (control == kTitleStrip) live_.values.TitleBarColor = colour;
  else live_.values.CanvasColor = colour;
  live_.Save();
  perf::Log("shell", "decor %s=0x%06X", control == kTitleStrip ? "title-color" : "canvas-color",
            static_cast<unsigned>(colour) & 0xFFFFFFu);
  if (owner_) InvalidateRect(owner_, nullptr, FALSE);
  if (HWND strip = GetDlgItem(window_, control)) InvalidateRect(strip, nullptr, TRUE);
}

bool DecorPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_DRAWITEM) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // Both strips are static controls; a draw request from any other control is left to the caller
    // by returning false.
    if (!dis || dis->CtlType != ODT_STATIC || (dis->CtlID != kTitleStrip && dis->CtlID != kCanvasStrip)) return false;
    DrawSwatches(*dis);
    result = TRUE;
    return true;
  }
  // For a static control the notification code 0 is STN_CLICKED.
  if (msg == WM_COMMAND && HIWORD(wParam) == 0 && (LOWORD(wParam) == kTitleStrip || LOWORD(wParam) == kCanvasStrip)) {
    PickColour(LOWORD(wParam));
    result = 0;
    return true;
  }
  return false;
}

}  // namespace options
