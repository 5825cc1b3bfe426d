// The playlist manager's look: the two views and nine owner-drawn buttons with tinted icons,
// the transient status label, the font at the window's DPI, the layout that follows the
// window's size, and the drawing of buttons, label and missing entries in one dark scheme.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "core/decode/image_data.h"
#include "core/decode/source.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell.h"
#include "platform/sys/metrics.h"
#include "platform/window/tree_view.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/playlist_manager.h"
#include "viewer/shellitems/shell_paths.h"

namespace output {

using shellitems::EnsureSysImageList;
using shellitems::ItemDisplayName;
using shellitems::LowerExtension;
using foundation::Lang;

}  // namespace output

namespace output::playlistmgr {

namespace {

// The position in this table is the button's number everywhere: in kIconFiles, in s.buttons and
// s.icons, and in the control id kFirstButton + i. Layout puts 0 to 2 above the lists and 3 to 8
// above the entries, so a new order must be made in all of these places.
const char* const kButtonKeys[kButtonCount] = {"Playlist.NewList", "Playlist.Rename",     "Playlist.Delete",
                                               "Playlist.Play",    "Playlist.AddFiles",   "Playlist.RemoveItem",
                                               "Playlist.MoveUp",  "Playlist.MoveDown",   "Playlist.CleanBroken"};
const wchar_t* const kIconFiles[kButtonCount] = {L"add.svg",      L"rename.svg",     L"delete.svg",
                                                 L"play.svg",     L"document_add.svg", L"subtract.svg",
                                                 L"arrow_up.svg", L"arrow_down.svg", L"broom.svg"};

// Linear search over the nine handles; -1 tells DrawButton that the control is not one of them.
int ButtonIndex(HWND hwnd) {
  const State& s = S();
  for (int i = 0; i < kButtonCount; ++i)
    if (s.buttons[i] == hwnd) return i;
  return -1;
}

SIZE TextSize(HWND hwnd, const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = GetDC(hwnd);
  if (!dc) return size;
  // A DC fresh from GetDC holds the system font, so the window's font is selected or the measured
  // width would not fit the drawn text.
  HGDIOBJ old = S().font ? SelectObject(dc, S().font) : nullptr;
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size;
}

std::wstring WindowText(HWND hwnd, int limit) {
  // One character more than the limit, for the terminator that GetWindowTextW writes; longer text
  // is cut at the limit.
  std::wstring text(static_cast<size_t>(limit) + 1, L'\0');
  const int n = GetWindowTextW(hwnd, text.data(), limit + 1);
  text.resize(static_cast<size_t>(std::max(0, n)));
  return text;
}

// A face with elliptical corners and the outline, as the buttons and the label have.
void DrawFace(HDC dc, const RECT& rc, COLORREF face) {
  HBRUSH brush = CreateSolidBrush(face);
  HPEN pen = CreatePen(PS_SOLID, 1, kOutline);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  int r = Px(4);
  // Px(4) gives 4 at 96 DPI; results under 3 become a radius of 2. RoundRect takes the full width
  // and height of the corner ellipse, hence twice the radius.
  if (r < 3) r = 2;
  RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 2 * r, 2 * r);
  // The old objects go back first, because a brush or pen must not be deleted while a DC still has
  // it selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

void Fill(HDC dc, const RECT& rc, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

HWND MakeView(int id, DWORD style) {
  State& s = S();
  // The 10 by 10 size is a placeholder until Layout runs. For a child window the menu argument
  // carries the control id.
  return CreateWindowExW(0, L"SysListView32", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | style, 0, 0,
                         10, 10, s.window, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, nullptr);
}

void AddColumn(HWND view, int index, const wchar_t* title, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_WIDTH | (title ? LVCF_TEXT : 0u);
  col.cx = width;
  // pszText is a pointer to writable text, so the title is copied. Without a title the mask leaves
  // the text out and the empty string goes unused.
  std::wstring text = title ? title : L"";
  col.pszText = text.data();
  SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

void DarkView(HWND view) {
  SetWindowTheme(view, L"DarkMode_Explorer", nullptr);
  SendMessageW(view, LVM_SETBKCOLOR, 0, kBack);
  SendMessageW(view, LVM_SETTEXTBKCOLOR, 0, kBack);
  SendMessageW(view, LVM_SETTEXTCOLOR, 0, kText);
  // A zero wParam applies the whole style value instead of a masked part of it.
  SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
}

}  // namespace

// Scales a length given for 96 DPI and rounds to the nearest pixel: 8 becomes 12 at 144 DPI, and
// 250 becomes 313 at 120 DPI. The added half rounds correctly for positive lengths, which is what
// the callers here pass.
int Px(double dip) { return static_cast<int>(S().dpi * dip / 96.0 + 0.5); }

void CreateControls() {
  State& s = S();
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0x00000001 /* list views */};
  InitCommonControlsEx(&icc);
  EnsureSysImageList();
  SHFILEINFOW info{};
  // With SHGFI_USEFILEATTRIBUTES the file x.jpg need not exist. The return value is the handle of
  // the system's small image list, to which the indices from SysIconIndexFor refer.
  const DWORD_PTR imageList = SHGetFileInfoW(L"x.jpg", FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                             SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON);
  s.sysImages = imageList != 0;
  s.lists = MakeView(kListsViewId, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER);
  AddColumn(s.lists, 0, nullptr, Px(250));
  s.items = MakeView(kItemsViewId, LVS_REPORT | LVS_SHOWSELALWAYS);
  AddColumn(s.items, 0, Lang("Playlist.ColName"), Px(280));
  AddColumn(s.items, 1, Lang("Playlist.ColFolder"), Px(280));
  if (s.sysImages) SendMessageW(s.items, LVM_SETIMAGELIST, LVSIL_SMALL, static_cast<LPARAM>(imageList));
  DarkView(s.lists);
  DarkView(s.items);
  for (int i = 0; i < kButtonCount; ++i) {
    s.buttons[i] = CreateWindowExW(0, L"BUTTON", Lang(kButtonKeys[i]), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                   0, 0, 10, 10, s.window,
                                   reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kFirstButton + i)), nullptr, nullptr);
    // The subclass reports when the pointer enters or leaves a button, which DrawButton needs for
    // its hot face.
    if (s.buttons[i]) SetWindowSubclass(s.buttons[i], ButtonHoverProc, 1, 0);
  }
  // Created without WS_VISIBLE, so the label stays hidden until ShowStatus places and shows it.
  s.status = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_OWNERDRAW, 0, 0, 10, 10, s.window,
                             reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kStatusId)), nullptr, nullptr);
}

// Fetches the message font for the window's DPI and gives it to both views and the buttons. When
// that fails the old font stays, but the icons are still reloaded, since their size depends on the
// DPI as well.
void UpdateFont() {
  State& s = S();
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 504;
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, s.dpi)) {
    LoadIcons();
    return;
  }
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  if (!font) {
    LoadIcons();
    return;
  }
  SendMessageW(s.lists, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendMessageW(s.items, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  for (HWND b : s.buttons)
    if (b) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // Deleted after the controls have received the new font; they keep the handle without owning it
  // and would otherwise draw with a deleted one.
  if (s.font) DeleteObject(s.font);
  s.font = font;
  LoadIcons();
}

// Clearing each handle makes repeated calls harmless, and drawing and layout treat a null icon as
// a button with text alone.
void FreeIcons() {
  State& s = S();
  for (auto& pair : s.icons)
    for (HBITMAP& b : pair) {
      if (b) DeleteObject(b);
      b = nullptr;
    }
  s.iconSize = 0;
}

void LoadIcons() {
  State& s = S();
  FreeIcons();
  s.iconSize = Px(16);
  const std::wstring folder = foundation::ProgramIconsFolder();
  vrellcore::DecodeThreadContext& tc = vrellcore::ThreadDecodeContext();
  // The colour mode belongs to the thread's decode context, not to one load, so it is set to
  // ToTarget after the loop. Leaving the loop body by return would skip that and let the icon mode
  // reach later decodes on this thread.
  tc.colorMode = vrellcore::SrgbArtifact;
  for (int i = 0; i < kButtonCount; ++i) {
    const std::wstring path = folder + L"/" + kIconFiles[i];
    vrellcore::ImageData image;
    const bool ok = vrellcore::LoadImageFromPath(path, static_cast<uint32_t>(s.iconSize),
                                                 static_cast<uint32_t>(s.iconSize), vrellcore::ScaleMode::Cover, image,
                                                 nullptr, nullptr, -1, nullptr);
    if (!ok || !image.pixels || image.width == 0 || image.height == 0) {
      perf::Log("playlist", "mgr icon load failed: %ls", kIconFiles[i]);
      // The pair stays null after FreeIcons, so this button is drawn with centred text and no
      // icon.
      continue;
    }
    // Slot 0 is for the enabled state and slot 1 for the disabled one, the order in which
    // DrawButton picks them.
    s.icons[i][0] = MakeTintedIcon(image, kText);
    s.icons[i][1] = MakeTintedIcon(image, kDimText);
  }
  tc.colorMode = vrellcore::ToTarget;
}

// Uses the picture's alpha as a stencil and ignores its colours, so one file serves both tints.
// The caller owns the returned bitmap; those kept in s.icons are deleted by FreeIcons.
HBITMAP MakeTintedIcon(const vrellcore::ImageData& image, COLORREF tint) {
  if (!image.pixels || image.width == 0 || image.height == 0) return nullptr;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = static_cast<LONG>(image.width);
  // A negative height makes the bitmap top-down, so its row y matches row y of the picture instead
  // of coming out upside down.
  bmi.bmiHeader.biHeight = -static_cast<LONG>(image.height);
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  const unsigned tr = GetRValue(tint), tg = GetGValue(tint), tb = GetBValue(tint);
  auto* out = static_cast<std::uint8_t*>(bits);
  for (uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.pixels.get() + static_cast<size_t>(y) * image.stride;
    // Rows of 32-bit pixels need no padding in a DIB, so the target stride is width times 4, while
    // the source keeps its own.
    std::uint8_t* dst = out + static_cast<size_t>(y) * image.width * 4;
    for (uint32_t x = 0; x < image.width; ++x) {
      const unsigned a = src[x * 4 + 3];
      // Colours are multiplied by alpha, as AlphaBlend expects for a source with per-pixel alpha.
      // Adding 127 rounds to the nearest value: tint 200 at alpha 128 gives 25727 / 255 = 100.
      dst[x * 4 + 0] = static_cast<std::uint8_t>((tb * a + 127) / 255);
      dst[x * 4 + 1] = static_cast<std::uint8_t>((tg * a + 127) / 255);
      dst[x * 4 + 2] = static_cast<std::uint8_t>((tr * a + 127) / 255);
      dst[x * 4 + 3] = static_cast<std::uint8_t>(a);
    }
  }
  return bitmap;
}

// Asks the shell once per extension and remembers the answer, so a long playlist does not cost one
// query per entry. The lookup uses an invented name, so the icon of a missing file is found too. A
// failed query is remembered as index 0.
int SysIconIndexFor(const std::wstring& path) {
  State& s = S();
  const std::wstring ext = LowerExtension(ItemDisplayName(path));
  const auto it = s.iconIndex.find(ext);
  if (it != s.iconIndex.end()) return it->second;
  EnsureSysImageList();
  SHFILEINFOW info{};
  const std::wstring probe = L"x." + ext;
  const int index = SHGetFileInfoW(probe.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                                   SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON)
                        ? info.iIcon
                        : 0;
  s.iconIndex.emplace(ext, index);
  return index;
}

// Sets buttons from left to right, starts a new line when the next one would not fit, and returns
// the y where the view below may begin. At 96 DPI, with x0 8, width 250 and buttons of 100, 90 and
// 80, the first two stand at 8 and 114. The third would end at 290, beyond 258, so it wraps to y
// 40 and the result is 72.
int LayoutButtonRow(int first, int count, int x0, int width) {
  State& s = S();
  const int m = Px(8), h = Px(26), g = Px(6);
  int y = m, x = x0;
  for (int i = first; i < first + count && i < kButtonCount; ++i) {
    HWND b = s.buttons[i];
    if (!b) continue;
    // Text, then icon and gap if there is an icon, then 16 units of padding on each side. The
    // icons and the font must therefore be loaded before the layout is computed.
    int w = TextSize(b, WindowText(b, 128)).cx + (s.icons[i][0] ? Px(6) + s.iconSize : 0) + 2 * Px(16);
    w = std::min(w, width);
    // A button at the start of a line never wraps, so one as wide as the row does not leave an
    // empty line above it.
    if (x > x0 && x + w > x0 + width) {
      y += h + g;
      x = x0;
    }
    MoveWindow(b, x, y, w, h, TRUE);
    x += w + g;
  }
  return y + h + g;
}

void Layout() {
  State& s = S();
  if (!s.window) return;
  // The label was placed against the old position of the entries view, so it is hidden rather than
  // left in the wrong spot.
  HideStatus();
  RECT client{};
  GetClientRect(s.window, &client);
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  const int m = Px(8), left = Px(250);
  const int rightX = left + 2 * m;
  // At 96 DPI and a client width of 900 this is 900 - 266 - 8 = 626; the lower bound keeps a
  // usable width in a very narrow window.
  const int right = std::max(Px(120), cw - rightX - m);
  const int leftY = LayoutButtonRow(0, 3, m, left);
  const int rightY = LayoutButtonRow(3, 6, rightX, right);
  const int scroll = GetSystemMetricsForDpi(SM_CXVSCROLL, S().dpi);
  MoveWindow(s.lists, m, leftY, left, std::max(Px(40), ch - m - leftY), TRUE);
  // Room for a vertical scroll bar is left out of the column, so that its appearance does not
  // bring a horizontal one as well.
  SendMessageW(s.lists, LVM_SETCOLUMNWIDTH, 0, left - Px(4) - scroll);
  MoveWindow(s.items, rightX, rightY, right, std::max(Px(40), ch - m - rightY), TRUE);
  const int nameWidth = static_cast<int>(SendMessageW(s.items, LVM_GETCOLUMNWIDTH, 0, 0));
  // The folder column takes what the name column leaves, and the name width is read back so that a
  // width dragged by the user survives. With 626 in all, 280 for the name and a 17 pixel scroll
  // bar, 325 remain.
  SendMessageW(s.items, LVM_SETCOLUMNWIDTH, 1, std::max(Px(120), right - Px(4) - nameWidth - scroll));
}

bool DrawButton(DRAWITEMSTRUCT& dis) {
  State& s = S();
  const int index = ButtonIndex(dis.hwndItem);
  if (index < 0) return false;
  HDC dc = dis.hDC;
  const RECT rc = dis.rcItem;
  const bool disabled = (dis.itemState & ODS_DISABLED) != 0;
  const bool pressed = (dis.itemState & ODS_SELECTED) != 0;
  const bool hot = s.hot == dis.hwndItem;
  // Painted first because the rounded face leaves the corners of the rectangle uncovered, and an
  // idle button has no face at all.
  Fill(dc, rc, kBack);
  if (!disabled && (hot || pressed)) DrawFace(dc, rc, pressed ? kPressedFace : kHotFace);
  const std::wstring text = WindowText(dis.hwndItem, 128);
  HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, disabled ? kDimText : kText);
  HBITMAP icon = s.icons[index][disabled ? 1 : 0];
  if (icon) {
    SIZE ts{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ts);
    const int iw = s.iconSize, ih = s.iconSize, gap = Px(6);
    const int content = iw + gap + ts.cx;
    // Centres icon, gap and text as one group: in a button 120 wide, 16 + 6 + 50 = 72 starts 24
    // from the left edge.
    const int x0 = rc.left + ((rc.right - rc.left) - content) / 2;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = SelectObject(mem, icon);
    // AC_SRC_ALPHA relies on the premultiplied colours that MakeTintedIcon writes; the constant
    // 255 adds no further fading.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x0, rc.top + ((rc.bottom - rc.top) - ih) / 2, iw, ih, mem, 0, 0, iw, ih, blend);
    // Takes the icon out of the memory DC before that is deleted; the bitmap stays in s.icons for
    // the next drawing.
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    RECT tr{x0 + iw + gap, rc.top, rc.right, rc.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  } else {
    RECT tr = rc;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (oldFont) SelectObject(dc, oldFont);
  if ((dis.itemState & ODS_FOCUS) && !disabled) {
    RECT focus{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    DrawFocusRect(dc, &focus);
  }
  return true;
}

bool DrawStatus(DRAWITEMSTRUCT& dis) {
  State& s = S();
  if (dis.hwndItem != s.status) return false;
  HDC dc = dis.hDC;
  Fill(dc, dis.rcItem, kBack);
  DrawFace(dc, dis.rcItem, kPressedFace);
  const std::wstring text = WindowText(dis.hwndItem, 256);
  HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kText);
  RECT tr = dis.rcItem;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);
  return true;
}

void ShowStatus(const wchar_t* text) {
  State& s = S();
  if (!s.status || !s.items || !text) return;
  SetWindowTextW(s.status, text);
  const int w = TextSize(s.status, text).cx + 2 * Px(16), h = Px(26);
  RECT view{};
  // The rectangle comes in screen coordinates, while the label is a child placed in the window's
  // client coordinates, hence the two conversions below.
  GetWindowRect(s.items, &view);
  POINT topLeft{view.left, view.top}, bottomRight{view.right, view.bottom};
  ScreenToClient(s.window, &topLeft);
  ScreenToClient(s.window, &bottomRight);
  // Aligned 12 units inside the right edge of the entries view, but never left of that view's own
  // left edge when the text is wide.
  const int x = std::max(static_cast<int>(topLeft.x), static_cast<int>(bottomRight.x) - Px(12) - w);
  SetWindowPos(s.status, HWND_TOP, x, topLeft.y + Px(12), w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(s.status, nullptr, TRUE);
  // Setting the timer again under the same id restarts it, so a new message gets its full 1.5
  // seconds even when an earlier one is still showing.
  SetTimer(s.window, kStatusTimer, 1500, nullptr);
}

void HideStatus() {
  State& s = S();
  if (!s.status || !IsWindowVisible(s.status)) return;
  ShowWindow(s.status, SW_HIDE);
  KillTimer(s.window, kStatusTimer);
}

LRESULT ButtonHoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  State& s = S();
  switch (msg) {
    case WM_MOUSEMOVE:
      if (s.hot != hwnd) {
        HWND previous = s.hot;
        s.hot = hwnd;
        // The button that was hot before is repainted as well, since its own leave message may
        // arrive later and then finds itself no longer hot.
        if (previous) InvalidateRect(previous, nullptr, FALSE);
        InvalidateRect(hwnd, nullptr, FALSE);
        // Windows sends WM_MOUSELEAVE once per request, so tracking is asked for anew each time
        // the pointer enters a button.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
      }
      break;
    case WM_MOUSELEAVE:
      if (s.hot == hwnd) {
        s.hot = nullptr;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      break;
    case WM_NCDESTROY:
      // Drops the handle of a button that is going away, so that s.hot does not outlive it; the
      // subclass is removed in this last message too.
      if (s.hot == hwnd) s.hot = nullptr;
      RemoveWindowSubclass(hwnd, ButtonHoverProc, id);
      break;
    default: break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void ApplyMinTrackSize(MINMAXINFO& info) {
  // 700 by 380 at 96 DPI, which makes 1050 by 570 at 144 DPI.
  info.ptMinTrackSize.x = MulDiv(700, static_cast<int>(S().dpi), 96);
  info.ptMinTrackSize.y = MulDiv(380, static_cast<int>(S().dpi), 96);
}

LRESULT ItemCustomDraw(NMLVCUSTOMDRAW& cd) {
  const State& s = S();
  // Asks the list view for a notification per row; without this answer the row stage below would
  // not be reached.
  if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (cd.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const size_t row = cd.nmcd.dwItemSpec;
  // A row beyond the known states is drawn as a normal entry, which also keeps the index inside
  // the vector.
  cd.clrText = row < s.states.size() && s.states[row] == kMissing ? kDimText : kText;
  // Selected and hot rows keep the background chosen by the control, so their highlight stays
  // visible.
  if (!(cd.nmcd.uItemState & (0x0001 /* selected */ | 0x0040 /* hot */))) cd.clrTextBk = kBack;
  return CDRF_DODEFAULT;
}

}  // namespace output::playlistmgr
