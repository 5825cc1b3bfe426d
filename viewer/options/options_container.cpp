// The options dialog: the page list on the left, the shown page on the right, pages made on
// first show, OK saving by difference, Cancel and OK remembering the page.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "platform/registry/registry.h"
#include "platform/sys/metrics.h"
#include "platform/sys/process.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/gdi.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/integration/app_registration.h"
#include "viewer/options/options_container.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_memory.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/options_templates.h"

using output::MusicTrack;

namespace options {

using foundation::DialogCtlColor;
using foundation::Lang;
using integration::RefreshRegistrationIfRegistered;
using views::Notification;

namespace {

constexpr const wchar_t* kLastPageValue = L"OptionsLastPageId";
// Room for 63 UTF-16 units. A longer value makes the query fail, and the reader then returns an
// empty id.
constexpr DWORD kLastPageMaxBytes = 126;

// Null until WM_INITDIALOG has stored the pointer, so callers must test the result.
DialogState* StateOf(HWND dialog) { return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)); }

// GetWindowRect answers in screen coordinates; both corners are mapped so that the result can be
// used with SetWindowPos on the dialog's children.
RECT ClientRectOf(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

}  // namespace

// Gives an empty string when the key or value is missing, too long or not a REG_SZ; Init then
// picks its default page.
std::wstring ReadLastPageId() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, regsettings::kProductKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  BYTE data[kLastPageMaxBytes] = {};
  DWORD size = sizeof data;
  DWORD type = REG_NONE;
  const LSTATUS status = RegQueryValueExW(key, kLastPageValue, nullptr, &type, data, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // Clearing the low bit drops a stray odd byte, so 11 bytes are read as 10. Registry strings may
  // be stored with or without a terminator, hence the trimming of trailing nulls afterwards.
  std::wstring id = plat::RegBytesToString(data, size & ~1u);
  while (!id.empty() && id.back() == L'\0') id.pop_back();
  return id;
}

// Stores the page's id rather than its row, so a changed page order still reopens the same page.
void DialogState::WriteLastPage() {
  if (shownPage < 0 || shownPage >= static_cast<int>(pages.size())) return;
  regsettings::WriteString(kLastPageValue, pages[static_cast<size_t>(shownPage)]->PageId());
}

// Called at start and again on a language change, since the interface font can differ by language;
// it replaces the list's font and frees the previous one.
void DialogState::BuildListFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW lf{};
  // The message font at the dialog's DPI, as its other controls are drawn: the system's (96 dpi
  // here) would make the page titles small on a 144-dpi screen.
  const UINT dpi = dialog ? GetDpiForWindow(dialog) : 0;
  // A zero DPI or a failed per-DPI query falls through to the plain system query. If that fails
  // too, lf stays zeroed and the font mapper chooses a default.
  if ((dpi && SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) ||
      SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    lf = metrics.lfMessageFont;
  const wchar_t* face = foundation::UiFontName();
  if (face && *face) {
    // The face name holds 32 units. Clearing it first and copying at most 31 keeps it terminated
    // and leaves nothing of a longer earlier name.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    for (int i = 0; i < 31 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    lf.lfCharSet = DEFAULT_CHARSET;
  }
  HFONT font = CreateFontIndirectW(&lf);
  // The list takes the new font before the old one is deleted, so it never draws with a dead
  // handle.
  if (listWindow) SendMessageW(listWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (listFont) DeleteObject(listFont);
  listFont = font;
  // The cached widths were measured with the old font.
  titleWidths.clear();
}

void DialogState::FillList() {
  if (!listWindow) return;
  // Resetting the content loses the selection, so it is read first and set again after the titles
  // are added; LB_ERR is negative and is skipped.
  const LRESULT selected = SendMessageW(listWindow, LB_GETCURSEL, 0, 0);
  SendMessageW(listWindow, LB_RESETCONTENT, 0, 0);
  titleWidths.clear();
  // Rows are added in page order, so a row number can be used directly as an index into pages.
  for (const auto& page : pages) SendMessageW(listWindow, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Lang(page->TitleKey())));
  if (selected >= 0) SendMessageW(listWindow, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  InvalidateRect(listWindow, nullptr, TRUE);
}

// Sets up everything that needs a live dialog: scale, font, list subclass, start page, and the
// distances Layout later keeps. The font and list come before the first page is shown, and the
// distances are read while the controls still stand where the template put them.
void DialogState::Init(HWND hwnd) {
  const double t0 = ElapsedMs(*memory);
  const unsigned f0 = PageFaultCount();
  perf::Log("options", "init: begin +%.0f ms user=%u", t0, UserObjectCount());
  dialog = hwnd;
  // 144 dpi gives 1.5, which makes the 46-unit list rows 69 pixels high.
  scale = static_cast<float>(GetDpiForWindow(hwnd)) / 96.0f;
  if (scale <= 0) scale = 1.0f;
  foundation::LocalizeDialog(hwnd, kContainerDialog);
  windowBrush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  listWindow = GetDlgItem(hwnd, kPageList);
  BuildListFont();
  if (listWindow) {
    previousListProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(listWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageListProc)));
    // The state pointer is set only after previousListProc is filled, because PageListProc
    // forwards to that procedure as soon as it finds a state.
    SetWindowLongPtrW(listWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // A fixed-height owner-drawn list asks for its row height before WM_INITDIALOG, when the
    // dialog has no state to answer with, so the height is set here.
    SendMessageW(listWindow, LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(46 * scale));
  }
  // This control only marks where pages go; its rectangle is taken and it is hidden so that it
  // does not lie under them.
  if (HWND area = GetDlgItem(hwnd, kPageArea)) {
    pageArea = ClientRectOf(hwnd, area);
    ShowWindow(area, SW_HIDE);
  }
  pageRect = pageArea;
  FillList();

  const std::wstring lastId = ReadLastPageId();
  // The start page is the remembered one, else the one with the id "decor", else the first. Each
  // loop stops once start is set, so an unknown remembered id simply moves on to the next choice.
  int start = -1;
  for (size_t i = 0; i < pages.size() && start < 0; ++i)
    if (!lastId.empty() && lastId == pages[i]->PageId()) start = static_cast<int>(i);
  for (size_t i = 0; i < pages.size() && start < 0; ++i)
    if (std::wstring(pages[i]->PageId()) == L"decor") start = static_cast<int>(i);
  if (start < 0) start = 0;
  // The start page is left out because ShowPage creates and loads it just below; the others get
  // the settings now, without a window.
  for (size_t i = 0; i < pages.size(); ++i)
    if (static_cast<int>(i) != start) pages[i]->Prepare(*settings);
  // LB_SETCURSEL sends no LBN_SELCHANGE, so the page has to be shown by an explicit call.
  if (listWindow) SendMessageW(listWindow, LB_SETCURSEL, static_cast<WPARAM>(start), 0);
  ShowPage(start);

  RECT window{};
  GetWindowRect(hwnd, &window);
  // The size the dialog opens with is also the smallest it can be dragged to, through
  // WM_GETMINMAXINFO.
  minimumSize = SIZE{window.right - window.left, window.bottom - window.top};
  RECT client{};
  GetClientRect(hwnd, &client);
  if (listWindow) {
    const RECT list = ClientRectOf(hwnd, listWindow);
    listWidth = list.right - list.left;
  }
  HWND ok = GetDlgItem(hwnd, IDOK);
  HWND cancel = GetDlgItem(hwnd, IDCANCEL);
  if (ok && cancel) {
    const RECT o = ClientRectOf(hwnd, ok), c = ClientRectOf(hwnd, cancel);
    // Distances from the client edges and between controls, not positions, so Layout can apply
    // them at any size. With a client width of 800 and Cancel ending at 788 the right margin is
    // 12.
    rightMargin = client.right - std::max(o.right, c.right);
    bottomMargin = client.bottom - std::max(o.bottom, c.bottom);
    okCancelGap = c.left - o.right;
    pageButtonGap = std::min(o.top, c.top) - pageArea.bottom;
    buttonHeight = o.bottom - o.top;
  }
  perf::Log("options", "init: end total=%.0f ms faults+%u user=%u +%.0f ms", ElapsedMs(*memory) - t0,
            PageFaultCount() - f0, UserObjectCount(), ElapsedMs(*memory));
}

// Switches to a page, creating its window on the first visit. A page whose creation failed still
// has no window, so the next visit tries again.
void DialogState::ShowPage(int index) {
  if (index < 0 || index >= static_cast<int>(pages.size())) return;
  OptionsPage& page = *pages[static_cast<size_t>(index)];
  if (!page.Window()) {
    const double a = perf::NowMs();
    const double cpu0 = ThreadCpuMs();
    const unsigned users = UserObjectCount();
    // pageRect is the area Layout last worked out, so a page first opened after a resize is given
    // the present area and not the template's.
    page.Create(dialog, instance, &pageRect);
    const double b = perf::NowMs();
    if (page.Window()) page.Load(*settings);
    const double c = perf::NowMs();
    // The new page stays hidden until the old one has been hidden below, so the two do not overlap
    // on screen.
    if (page.Window()) ShowWindow(page.Window(), SW_HIDE);
    const unsigned usersAfter = UserObjectCount();
    perf::Log("options", "page %ls create=%.1f load=%.1f ms cyc=%.1fM user+%u +%.0f ms", page.PageId(), b - a, c - b,
              ThreadCpuMs() - cpu0, usersAfter > users ? usersAfter - users : 0u, ElapsedMs(*memory));
  }
  if (shownPage >= 0 && shownPage < static_cast<int>(pages.size()))
    if (HWND old = pages[static_cast<size_t>(shownPage)]->Window()) ShowWindow(old, SW_HIDE);
  if (page.Window()) ShowWindow(page.Window(), SW_SHOW);
  shownPage = index;
  // Choices made on other open pages but not yet confirmed are gathered in a copy. The shown page
  // can take them into account while the real settings stay untouched until OK.
  vrellcore::Settings scratch = *settings;
  for (size_t i = 0; i < pages.size(); ++i)
    if (static_cast<int>(i) != index && pages[i]->Window()) pages[i]->ExportPending(scratch);
  page.OnShown(scratch);
}

// Does nothing while minimised, or before Init has measured the buttons, when buttonHeight is
// still zero.
void DialogState::Layout() {
  if (IsIconic(dialog) || !listWindow || buttonHeight <= 0) return;
  RECT client{};
  GetClientRect(dialog, &client);
  const int w = client.right, h = client.bottom;
  // The bottom edge shared by the list and the page. With a height of 600, a button gap of 10, a
  // bottom margin of 12 and buttons 24 high, it is 554 and the buttons start at 564.
  const int y = h - pageButtonGap - bottomMargin - buttonHeight;
  const RECT list = ClientRectOf(dialog, listWindow);
  SetWindowPos(listWindow, nullptr, list.left, list.top, listWidth, std::max(0, static_cast<int>(y - list.top)),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The left and top corner stays put and the other edges follow the window; the max calls keep a
  // very small window from giving a negative size.
  pageRect = RECT{pageArea.left, pageArea.top, pageArea.left + std::max(0, static_cast<int>(w - rightMargin - pageArea.left)),
                  pageArea.top + std::max(0, static_cast<int>(y - pageArea.top))};
  // Hidden pages are resized too, so they fit at once when shown; pages without a window pick up
  // pageRect on creation.
  for (const auto& page : pages)
    if (HWND pw = page->Window())
      SetWindowPos(pw, nullptr, pageRect.left, pageRect.top, pageRect.right - pageRect.left,
                   pageRect.bottom - pageRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  const int buttonY = h - buttonHeight - bottomMargin;
  if (HWND reset = GetDlgItem(dialog, kResetAll))
    SetWindowPos(reset, nullptr, list.left, buttonY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  if (ok && cancel) {
    const RECT o = ClientRectOf(dialog, ok), c = ClientRectOf(dialog, cancel);
    // The buttons are placed from the right edge inwards. At a width of 800 with a margin of 12, a
    // gap of 8 and buttons 90 wide, Cancel goes to 698 and OK to 600.
    const int cancelX = w - rightMargin - (c.right - c.left);
    SetWindowPos(cancel, nullptr, cancelX, buttonY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(ok, nullptr, cancelX - okCancelGap - (o.right - o.left), buttonY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(dialog, nullptr, TRUE);
}

void DialogState::DrawListItem(const DRAWITEMSTRUCT& dis) {
  // An owner-drawn list sends item -1 when it has no rows to draw.
  if (static_cast<int>(dis.itemID) < 0 || dis.itemID >= pages.size()) return;
  HDC dc = dis.hDC;
  FillRect(dc, &dis.rcItem, windowBrush);
  const int dx = static_cast<int>(6 * scale), dy = static_cast<int>(3 * scale);
  RECT inner{dis.rcItem.left + dx, dis.rcItem.top + dy, dis.rcItem.right - dx, dis.rcItem.bottom - dy};
  const bool selected = (dis.itemState & ODS_SELECTED) != 0;
  // Selection wins over hover, so a selected row under the pointer keeps its selected colour.
  const bool hot = static_cast<int>(dis.itemID) == hotRow && !selected;
  const COLORREF fill = selected ? RGB(255, 240, 180) : hot ? RGB(229, 243, 255) : GetSysColor(COLOR_WINDOW);
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc, &inner, brush);
  DeleteObject(brush);
  // The one-pixel frame as four filled sides: the same pixels as a stroked outline, at a
  // fraction of a stroke's cost on every row of every paint.
  HBRUSH frameBrush = CreateSolidBrush(RGB(180, 180, 180));
  // FillRect leaves out the right and bottom edges, so each side is exactly one pixel thick and
  // lies inside the row's inner box.
  const RECT sides[4] = {{inner.left, inner.top, inner.right, inner.top + 1},
                         {inner.left, inner.bottom - 1, inner.right, inner.bottom},
                         {inner.left, inner.top, inner.left + 1, inner.bottom},
                         {inner.right - 1, inner.top, inner.right, inner.bottom}};
  for (const RECT& side : sides) FillRect(dc, &side, frameBrush);
  DeleteObject(frameBrush);
  HGDIOBJ oldFont = listFont ? SelectObject(dc, listFont) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, selected ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT));
  const wchar_t* title = Lang(pages[dis.itemID]->TitleKey());
  // New entries start at -1, meaning not measured yet, while known widths are kept. Measuring is
  // then done once per title until the font or the titles change.
  titleWidths.resize(pages.size(), -1);
  int& titleWidth = titleWidths[dis.itemID];
  if (titleWidth < 0) {
    RECT measure = inner;
    DrawTextW(dc, title, -1, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    titleWidth = measure.right - measure.left;
  }
  if (titleWidth <= inner.right - inner.left) {
    DrawTextW(dc, title, -1, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else {
    // DT_VCENTER works only on single lines, so a title that is too wide is measured with wrapping
    // and centred by hand. In a box 40 high, text 30 high starts 5 pixels down; text taller than
    // the box starts at its top.
    RECT wrapped = inner;
    DrawTextW(dc, title, -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int height = wrapped.bottom - wrapped.top;
    RECT at = inner;
    at.top = inner.top + std::max(0, static_cast<int>((inner.bottom - inner.top - height) / 2));
    DrawTextW(dc, title, -1, &at, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
  }
  // The font must leave the device context before it can be deleted by a later BuildListFont.
  if (oldFont) SelectObject(dc, oldFont);
}

// Every page writes into the settings object before the single Save: opened pages from their
// controls, unopened ones through SaveUnopened.
void DialogState::Ok() {
  for (const auto& page : pages) {
    if (page->Window()) page->Save(*settings);
    else page->SaveUnopened(*settings);
  }
  settings->Save();
  WriteLastPage();
  // Once OK has saved, the copy from before an import is no longer wanted.
  importUndo.Forget();
  EndDialog(dialog, IDOK);
}

// Also runs for WM_CLOSE, so closing the window undoes an import just as the button does.
void DialogState::Cancel() {
  WriteLastPage();
  if (importUndo.Kept()) {
    // An import is taken back: the registry and the live settings are what they were before it.
    const int error = importUndo.Restore();
    perf::Log("options", "settings import undone (%d)", error);
    // The settings are read again only when the store was put back; after a failure the live ones
    // stay as they are.
    if (error == 0) settings->Load();
  }
  EndDialog(dialog, IDCANCEL);
}

// Clears the settings and restarts the program; it acts at once and does not wait for OK.
void DialogState::ResetAll() {
  if (MessageBoxW(dialog, Lang("Options.ResetAllConfirm"), Lang("Options.ResetAll"),
                  MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
    return;
  // Writes are stopped before the reset, so that nothing this instance still does can store old
  // values over the cleared ones.
  regsettings::SuppressWrites();
  regsettings::ResetAllSettings();
  perf::Log("shell", "settings reset-all (restart)");
  const std::wstring program = plat::Utf8ToWide(plat::StartExecutable());
  // The new instance is started before this one is told to close; if the start fails, the owner
  // gets no WM_CLOSE and the person still has a running program.
  const bool started = !program.empty() && plat::StartDetachedProgram(program, {});
  if (!started) {
    // This instance stays the only one: it keeps running, still writing nothing.
    perf::Log("shell", "settings reset-all restart failed");
    MessageBoxW(dialog, Lang("Options.ResetAllRestartFail"), Lang("Options.ResetAll"), MB_OK | MB_ICONWARNING);
    EndDialog(dialog, IDCANCEL);
    return;
  }
  EndDialog(dialog, IDCANCEL);
  // EndDialog only marks the dialog for closing, so its handle is still good here. Posting lets
  // the modal loop end before the owner handles the close.
  if (HWND owner = GetParent(dialog)) PostMessageW(owner, WM_CLOSE, 0, 0);
}

// The font is rebuilt before the list is refilled, and each page then renews its own texts. The
// owner is told by a posted message, which it handles after this work is done.
void DialogState::LanguageChanged() {
  RefreshRegistrationIfRegistered();
  foundation::LocalizeDialog(dialog, kContainerDialog);
  BuildListFont();
  FillList();
  for (const auto& page : pages) page->Relocalize();
  if (HWND owner = GetParent(dialog)) PostMessageW(owner, kMsgLanguageChanged, 0, 0);
}

// Brings the pages in line with settings that changed underneath them. Open pages reload their
// controls, which replaces choices not yet confirmed; the others only prepare again.
void DialogState::ReloadPages() {
  for (const auto& page : pages) {
    if (page->Window()) page->Load(*settings);
    else page->Prepare(*settings);
  }
}

// Subclass procedure of the page list that tracks the row under the pointer for the hover colour.
// Messages still go on to the list's own procedure at the end.
LRESULT PageListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(list, GWLP_USERDATA));
  if (!state) return DefWindowProcW(list, msg, wParam, lParam);
  // Row -1 stands for no row and is skipped, so callers can pass an old or new hover row
  // unchecked.
  auto invalidateRow = [list](int row) {
    RECT r{};
    if (row >= 0 && SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
      InvalidateRect(list, &r, FALSE);
  };
  if (msg == WM_MOUSEMOVE) {
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
    // A nonzero high word means the point is outside the client area; the low word then names just
    // the nearest row and must not count as hovered.
    const int row = HIWORD(static_cast<std::uintptr_t>(hit)) ? -1 : LOWORD(static_cast<std::uintptr_t>(hit));
    if (row != state->hotRow) {
      // hotRow is updated before the rows are invalidated, so their repaint sees the new value;
      // only the row left and the row entered are redrawn.
      const int old = std::exchange(state->hotRow, row);
      invalidateRow(old);
      invalidateRow(row);
    }
  } else if (msg == WM_MOUSELEAVE && state->hotRow >= 0) {
    invalidateRow(std::exchange(state->hotRow, -1));
  }
  return CallWindowProcW(state->previousListProc, list, msg, wParam, lParam);
}

INT_PTR ContainerDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // lParam is the DialogState that Show passed to DialogBoxParamW; storing it lets later
    // messages find it.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
    if (auto* state = reinterpret_cast<DialogState*>(lParam)) state->Init(dialog);
    return FALSE;
  }
  DialogState* state = StateOf(dialog);
  // Some messages arrive before WM_INITDIALOG, when there is no state, and are left to the default
  // handling.
  if (!state) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: state->Ok(); return TRUE;
        case IDCANCEL: state->Cancel(); return TRUE;
        case kPageList:
          if (HIWORD(wParam) == LBN_SELCHANGE) {
            const LRESULT row = SendMessageW(state->listWindow, LB_GETCURSEL, 0, 0);
            // Choosing the row already shown does nothing, which avoids hiding and showing the
            // same page.
            if (row >= 0 && row != state->shownPage) state->ShowPage(static_cast<int>(row));
          }
          return TRUE;
        case kResetAll:
          if (HIWORD(wParam) == BN_CLICKED) state->ResetAll();
          return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE: state->Cancel(); return TRUE;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) state->Layout();
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The minimum is zero until Init has measured the window, and the system's own limits apply
      // until then.
      if (info && state->minimumSize.cx > 0) {
        info->ptMinTrackSize.x = state->minimumSize.cx;
        info->ptMinTrackSize.y = state->minimumSize.cy;
      }
      return TRUE;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (mis && mis->CtlID == static_cast<UINT>(kPageList)) mis->itemHeight = static_cast<UINT>(46 * state->scale);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (dis && dis->CtlID == static_cast<UINT>(kPageList)) {
        state->DrawListItem(*dis);
        return TRUE;
      }
      return FALSE;
    }
    case WM_PAINT:
      if (!state->firstPaintSeen) {
        state->firstPaintSeen = true;
        perf::Log("options", "first-paint +%.0f ms", ElapsedMs(*state->memory));
      }
      // Only the time of the first paint is logged; FALSE leaves the painting itself to the dialog
      // manager.
      return FALSE;
    case WM_SHOWWINDOW:
      if (wParam) perf::Log("options", "visible +%.0f ms", ElapsedMs(*state->memory));
      return FALSE;
    case kMsgLanguageChanged: state->LanguageChanged(); return TRUE;
    // Control-colour messages expect the brush itself as the return value of a dialog procedure,
    // hence the cast instead of TRUE.
    default: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  }
}

// Runs the dialog and returns true when the caller should treat settings as changed. The state can
// live on the stack because DialogBoxParamW returns only after the dialog has closed.
bool Show(HWND owner, vrellcore::Settings& settings, engine::Engine* engine, Notification* notification,
          OptionsMemory& memory) {
  perf::Log("options", "show: enter +%.0f ms", ElapsedMs(memory));
  EnsureOptionsTemplates();
  DialogState state;
  state.settings = &settings;
  state.memory = &memory;
  state.pages = MakePages(state, owner, settings, engine, notification, memory);
  perf::Log("options", "show: DialogBoxParamW +%.0f ms", ElapsedMs(memory));
  const INT_PTR rc = DialogBoxParamW(state.instance, MAKEINTRESOURCEW(kContainerDialog), owner, &ContainerDialogProc,
                                     reinterpret_cast<LPARAM>(&state));
  perf::Log("options", "closed rc=%lld +%.0f ms", static_cast<long long>(rc), ElapsedMs(memory));
  // A page can set changed through its callback, so the result can be true even after Cancel.
  const bool result = rc == IDOK || state.changed;
  // The pages go first, while the state their callbacks refer to still exists and before the
  // shared brush and font are freed.
  state.pages.clear();
  if (state.windowBrush) DeleteObject(state.windowBrush);
  if (state.listFont) DeleteObject(state.listFont);
  return result;
}

// For callers that keep no OptionsMemory: a temporary one serves this single showing, so what
// pages put in it is lost on return.
bool Show(HWND owner, vrellcore::Settings& settings, engine::Engine* engine, Notification* notification) {
  OptionsMemory memory;
  memory.dispatchMs = perf::NowMs();
  return Show(owner, settings, engine, notification, memory);
}

// The order here is the order of the list rows, and the same index serves pages, rows and title
// widths. No windows are made yet; ShowPage does that.
std::vector<std::unique_ptr<OptionsPage>> MakePages(DialogState& state, HWND owner, vrellcore::Settings& settings,
                                                    engine::Engine* engine, Notification* notification,
                                                    OptionsMemory& memory) {
  std::vector<std::unique_ptr<OptionsPage>> pages;
  pages.push_back(std::make_unique<GeneralPage>());
  pages.push_back(std::make_unique<NavPage>(notification, owner));
  pages.push_back(std::make_unique<ImageProcPage>());
  pages.push_back(std::make_unique<ViewPage>(0x808080u, memory.viewCustomColors));
  pages.push_back(std::make_unique<ViewModePage>(std::vector<MusicTrack>()));
  pages.push_back(std::make_unique<ExplorerPage>());
  pages.push_back(std::make_unique<MousePage>());
  pages.push_back(std::make_unique<HotkeyPage>());
  pages.push_back(std::make_unique<PerformancePage>(std::make_shared<PerformancePage::CacheState>(), engine,
                                                    notification, owner));
  pages.push_back(std::make_unique<FileAssocPage>(memory));
  pages.push_back(std::make_unique<ShellPage>());
  pages.push_back(std::make_unique<DecorPage>(settings, owner, memory.decorCustomColors));
  // Both callbacks hold the state by reference and the page also gets a pointer to its importUndo,
  // so the state must outlive the pages.
  pages.push_back(std::make_unique<OtherPage>(
      notification, owner, settings, [&state] { state.ReloadPages(); }, [&state] { state.changed = true; },
      &state.importUndo, memory.pictureFolder));
  pages.push_back(std::make_unique<DeveloperPage>());
  return pages;
}

}  // namespace options
