// The about box (dialog 210): its template, its procedure, the layout of its three tabs and
// the commands of its buttons and link.
#include "viewer/options/about_dialog.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/base/perf_log.h"
#include "platform/clipboard/clipboard.h"
#include "platform/folders/folders.h"
#include "platform/sys/shell_launch.h"
#include "platform/text/text.h"
#include "platform/window/link_control.h"
#include "platform/window/tab_control.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/relocalize.h"
#include "viewer/integration/assoc_types.h"
#include "viewer/options/update_build.h"
#include "viewer/options/update_checker.h"

namespace options {

using foundation::DialogCtlColor;
using foundation::Lang;
using integration::GetAssocTypes;

namespace {

// Runs the about box from its template to its teardown. ShowAboutBox registers the template and
// enters the modal loop; WM_INITDIALOG allocates the AboutState, stores it in the dialog and fills
// the controls, and WM_DESTROY frees it. In between, DlgProc passes tab changes to ShowAboutTab,
// which starts and stops the roll timer, and hands timer, drawing and wheel messages to the
// credits functions. The handlers use State and MutableState without a null check because DlgProc
// first turns away messages that come while there is no state.
constexpr const char* kTag = "about";
// Index of the notices font in AboutState::fonts; it has to match the slot CreateAboutFonts fills.
constexpr int kNoticesFont = 4;

// Rounds to the nearest pixel, halves upwards for these positive lengths: 5 at 144 DPI is 7.5 and
// gives 8.
int Px(UINT dpi, int px96) { return static_cast<int>(std::lround(px96 * static_cast<double>(dpi) / 96.0)); }

size_t FormatCount() {
  size_t count = 0;
  // Only the count is wanted, so the returned table is ignored.
  GetAssocTypes(&count);
  return count;
}

// Puts `text` on the clipboard as Unicode text; false when the clipboard does not take it.
bool PutTextOnClipboard(HWND owner, const std::wstring& text) {
  if (!OpenClipboard(owner)) return false;
  // Emptying also makes `owner` the clipboard's owner, which has to come before SetClipboardData.
  EmptyClipboard();
  // CF_UNICODETEXT is made of 16-bit units, whatever the width of wchar_t.
  const std::u16string u16 = plat::WideToUtf16(text);
  // Counts the terminating zero, which the format requires: three units take 8 bytes.
  const size_t bytes = (u16.size() + 1) * 2;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  void* p = block ? GlobalLock(block) : nullptr;
  if (!p) {
    // Each way out after opening closes the clipboard; left open, it would be blocked for other
    // programs.
    if (block) GlobalFree(block);
    CloseClipboard();
    return false;
  }
  std::memcpy(p, u16.c_str(), bytes);
  GlobalUnlock(block);
  const bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  // Once SetClipboardData succeeds the system owns the block, so it is freed here only on failure.
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

// The first existing file of the program folder's `leaf`, read into `control`; the file
// missing or empty shows "About.FileMissing".
void ShowTextFile(HWND dialog, int control, const char* leaf) {
  // Trailing slashes are then dropped, so a folder given with or without one leads to the same
  // path; a lone "/" is kept.
  std::wstring folder = plat::ProgramFolder();
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  const std::wstring path = folder + L"/" + plat::Utf8ToWide(leaf);
  std::wstring text = ReadUtf8TextFile(path);
  // Logged before the fallback text is put in, so the entry appears only when the file gave text.
  if (!text.empty()) perf::Log(kTag, "license-file %s", plat::WideToUtf8(path).c_str());
  if (text.empty()) text = Lang("About.FileMissing");
  SetDlgItemTextW(dialog, control, text.c_str());
}

void FillSystemInfo(HWND dialog) {
  AboutState& s = MutableState(dialog);
  const GpuInfo gpu = QueryGpuInfo(dialog);
  const size_t formats = FormatCount();
  const std::wstring lines[] = {
      L"OS:  " + OsVersionText(Lang("About.Build")),
      L"GPU:  " + (gpu.adapter.empty() ? std::wstring(L"-") : gpu.adapter),
      std::wstring(Lang("Menu.PopupHdrOutput")) + L": " + Lang(gpu.hdr ? "About.HdrAvail" : "About.HdrNotAvail") +
          L"   \u00B7   DPI: " + DpiText(s.dpi),
      std::wstring(Lang("About.SysFormats")) + L": " + std::to_wstring(formats)};
  // Relies on the four line controls having consecutive ids from kInfoFirst.
  for (int i = 0; i < 4; ++i) SetDlgItemTextW(dialog, kInfoFirst + i, lines[i].c_str());
  SetDlgItemTextW(dialog, kCheckButton, Lang("Menu.CheckUpdate"));
  SetDlgItemTextW(dialog, kCopyButton, Lang("About.BtnCopyInfo"));
  SetDlgItemTextW(dialog, kDataButton, Lang("About.BtnDataFolder"));
  // Built now from the same values as the lines above, so the copy button later gives what the box
  // shows without asking the system again.
  s.copyText = CopyInfoText(IsExplorerExecutable(), gpu, s.dpi, formats);
}

RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its parent's
  // client coordinates.
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

void Place(HWND dialog, int id, int x, int y, int w, int h) {
  // SWP_NOZORDER makes the null insert-after handle ignored, so the controls keep their stacking
  // and tab order.
  SetWindowPos(GetDlgItem(dialog, id), nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayoutAboutDialog(HWND dialog) {
  HWND tabs = GetDlgItem(dialog, kTabs);
  const char* names[] = {"About.TabInfo", "About.TabLicense", "Cmd.AboutLicenses"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // A named string, because pszText wants a writable pointer that stays valid during the
    // SendMessageW call.
    std::wstring text = Lang(names[i]);
    item.pszText = text.data();
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  RECT area = ChildRect(dialog, kTabs);
  // Turns the tab control's rectangle into the area inside it. The tabs must be inserted before
  // this, as the height of their row is taken off.
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  const UINT dpi = State(dialog).dpi;
  const int margin = Px(dpi, 4), buttonW = Px(dpi, 170), buttonH = Px(dpi, 24), gap = Px(dpi, 5), lineH = Px(dpi, 15);
  for (int id : {kLicenseEdit, kNoticesEdit})
    Place(dialog, id, area.left + margin, area.top + margin, area.right - area.left - 2 * margin,
          area.bottom - area.top - 2 * margin);
  // The lower block is sized by the three buttons: 3 * 24 + 2 * 5 = 82 px at 96 DPI. It sits at
  // the bottom of the area, and the credits panel takes what is left above it.
  const int blockH = 3 * buttonH + 2 * gap;
  const int blockTop = area.bottom - blockH - margin;
  const int buttonX = area.right - margin - buttonW;
  // The check, copy and data buttons are addressed as kCheckButton + i, so their ids must stay
  // consecutive and in that order.
  for (int i = 0; i < 3; ++i) Place(dialog, kCheckButton + i, buttonX, blockTop + i * (buttonH + gap), buttonW, buttonH);
  const int panelTop = area.top + margin;
  Place(dialog, kCredits, area.left + margin, panelTop, area.right - area.left - 2 * margin,
        blockTop - Px(dpi, 6) - panelTop);
  const int infoX = area.left + margin;
  // Centres the four text lines beside the buttons: (82 - 60) / 2 puts them 11 px below the
  // block's top at 96 DPI.
  const int infoTop = blockTop + (blockH - 4 * lineH) / 2;
  for (int i = 0; i < 4; ++i)
    Place(dialog, kInfoFirst + i, infoX, infoTop + i * lineH, buttonX - Px(dpi, 10) - infoX, lineH);
}

void ShowAboutTab(HWND dialog, int tab, bool log) {
  AboutState& s = MutableState(dialog);
  const bool info = tab == 0;
  const int infoIds[] = {kCredits, kInfoFirst, kInfoFirst + 1, kInfoFirst + 2, kInfoLast, kCopyButton, kDataButton};
  for (int id : infoIds) ShowWindow(GetDlgItem(dialog, id), info ? SW_SHOW : SW_HIDE);
  // The explorer's box has no update button, even on the first tab.
  ShowWindow(GetDlgItem(dialog, kCheckButton), info && !IsExplorerExecutable() ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kLicenseEdit), tab == 1 ? SW_SHOW : SW_HIDE);
  ShowWindow(GetDlgItem(dialog, kNoticesEdit), tab == 2 ? SW_SHOW : SW_HIDE);
  // The timer runs only while the credits are on show. `rolling` records whether it does, so
  // choosing the same tab again neither restarts nor stops it.
  if (!info && s.rolling) {
    KillTimer(dialog, kRollTimer);
    s.rolling = false;
  } else if (info && !s.rolling) {
    // Without a fresh start time the next step would count the time spent on another tab: 10
    // seconds away would make the roll jump 260 px at 96 DPI.
    s.lastTick = GetTickCount();
    // The interval sets how smooth the roll is, not its speed, since each step is measured by the
    // time elapsed.
    SetTimer(dialog, kRollTimer, kRollMs, nullptr);
    s.rolling = true;
  }
  s.tab = tab;
  if (log) perf::Log(kTag, "tab=%d", tab);
}

void InitAboutDialog(HWND dialog) {
  AboutState& s = *new AboutState;
  // Has to come before the calls below: the layout, the system lines and the tab switch all fetch
  // the state from the dialog.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&s));
  const UINT dpi = GetDpiForWindow(dialog);
  // The DPI must be settled before the fonts and the layout, which both scale by it; 96 stands in
  // when the window reports 0.
  s.dpi = dpi ? dpi : 96;
  foundation::LocalizeDialog(dialog, kDialogId);
  // Set after LocalizeDialog, so that the explorer's title is the one that remains.
  if (IsExplorerExecutable()) SetWindowTextW(dialog, Lang("About.TitleExplorer"));
  CreateAboutFonts(s);
  s.credits = BuildCredits();
  LayoutAboutDialog(dialog);
  // A limit of 0 means the largest the edit control allows, which gives long licence texts room.
  SendDlgItemMessageW(dialog, kLicenseEdit, EM_LIMITTEXT, 0, 0);
  SendDlgItemMessageW(dialog, kNoticesEdit, EM_LIMITTEXT, 0, 0);
  ShowTextFile(dialog, kLicenseEdit, "License.txt");
  SendDlgItemMessageW(dialog, kNoticesEdit, WM_SETFONT, reinterpret_cast<WPARAM>(s.fonts[kNoticesFont]), TRUE);
  ShowTextFile(dialog, kNoticesEdit, "licenses/THIRD-PARTY-NOTICES-FULL.txt");
  FillSystemInfo(dialog);
  const std::wstring version = std::wstring(Lang("Cmd.AboutVersion")) + L" " +
                               plat::Utf8ToWide(options::FileVersion()) + L" (x64)  \u00B7  " + options::Copyright();
  SetDlgItemTextW(dialog, kVersionLine, version.c_str());
  const std::wstring home = options::Homepage();
  const std::wstring link = L"<a href=\"" + home + L"\">" + home + L"</a>";
  SetDlgItemTextW(dialog, kHomeLink, link.c_str());
  // Also starts the roll, as `rolling` is still false at this point.
  ShowAboutTab(dialog, 0, false);
  perf::Log(kTag, "tab=%d", 0);
  perf::Log(kTag, "open ver=%s", options::FileVersion());
  SetFocus(GetDlgItem(dialog, IDOK));
}

void OpenDataFolder() {
  const std::wstring folder = plat::AppDataDir();
  if (folder.empty()) return;
  // Created before it is opened, as the folder may not exist yet.
  plat::CreateFolders(folder);
  perf::Log(kTag, "open-datadir %s", plat::WideToUtf8(folder).c_str());
  plat::OpenWithDefaultHandler(folder, "open");
}

void CheckForUpdates(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  UpdateChecker& checker = UpdateChecker::Instance();
  // The box's owner is preferred because it remains when the box closes; the dialog itself serves
  // only when there is no owner.
  checker.SetOwner(owner ? owner : dialog);
  checker.StartCheck(false, L"U");
  perf::Log(kTag, "check-update");
}

void CopyInformation(HWND dialog) {
  const AboutState& s = State(dialog);
  if (PutTextOnClipboard(dialog, s.copyText)) {
    SetDlgItemTextW(dialog, kCopyButton, Lang("About.Copied"));
    // The timer brings the button's usual label back after 1.5 seconds. A second click within that
    // time restarts the same timer, so the wait begins anew.
    SetTimer(dialog, kCopiedTimer, kCopiedMs, nullptr);
  }
  perf::Log(kTag, "copy-info chars=%zu", s.copyText.size());
}

INT_PTR OnNotify(HWND dialog, const NMHDR* hdr) {
  if (!hdr) return FALSE;
  if (hdr->idFrom == static_cast<UINT_PTR>(kTabs) && hdr->code == TCN_SELCHANGE) {
    // TCN_SELCHANGE comes after the selection has changed, so TCM_GETCURSEL already gives the new
    // tab.
    ShowAboutTab(dialog, static_cast<int>(SendDlgItemMessageW(dialog, kTabs, TCM_GETCURSEL, 0, 0)), true);
    return TRUE;
  }
  // NM_RETURN is the keyboard's way of following the link.
  if (hdr->idFrom == static_cast<UINT_PTR>(kHomeLink) && (hdr->code == NM_CLICK || hdr->code == NM_RETURN)) {
    perf::Log(kTag, "open-homepage");
    plat::OpenUrlWithDefaultHandler(options::Homepage());
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void EnsureTemplate() {
  // Once the template is registered, later calls end here.
  if (plat::HasDialogResource(kDialogId)) return;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // Sizes here are dialog units, not pixels. For the controls inside the tabs they are only
  // starting values, as LayoutAboutDialog moves them; the tab control, version line, link and OK
  // button stay where the template puts them.
  plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 0, 0, 460,
                               300, L"", 9, L"맑은 고딕");
  t.AddNamed(kChild | WS_TABSTOP | WS_CLIPSIBLINGS, 7, 7, 446, 264, kTabs, L"SysTabControl32", L"");
  // SS_OWNERDRAW makes the panel ask for its painting through WM_DRAWITEM.
  t.Add(kChild | SS_OWNERDRAW, 14, 24, 432, 190, kCredits, kDialogClassStatic, L"");
  // Leaves out WS_VISIBLE, unlike kChild: the two text boxes lie over the credits panel and stay
  // hidden until ShowAboutTab shows one.
  constexpr DWORD kText = WS_CHILD | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
  t.Add(kText, 14, 24, 432, 240, kLicenseEdit, kDialogClassEdit, L"");
  t.Add(kText, 14, 24, 432, 240, kNoticesEdit, kDialogClassEdit, L"");
  for (int i = 0; i < 4; ++i)
    t.Add(kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 14, static_cast<short>(222 + 10 * i), 326, 9,
          static_cast<WORD>(kInfoFirst + i), kDialogClassStatic, L"");
  for (int i = 0; i < 3; ++i)
    t.Add(kChild | WS_TABSTOP | BS_PUSHBUTTON, 348, static_cast<short>(220 + 16 * i), 98, 14,
          static_cast<WORD>(kCheckButton + i), kDialogClassButton, L"");
  t.Add(kChild | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 10, 281, 250, 10, kVersionLine, kDialogClassStatic, L"");
  t.AddNamed(kChild | WS_TABSTOP, 266, 281, 120, 10, kHomeLink, L"SysLink", L"");
  t.Add(kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 396, 279, 56, 14, IDOK, kDialogClassButton, L"");
  plat::RegisterDialogResource(kDialogId, t.Bytes().data(), t.Bytes().size());
}

INT_PTR DlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Before WM_INITDIALOG and after WM_DESTROY the box has no state: it answers colours alone.
  if (msg != WM_INITDIALOG && !StateOf(dialog))
    return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  switch (msg) {
    // FALSE tells the dialog manager to leave the focus where InitAboutDialog has put it, on the
    // OK button.
    case WM_INITDIALOG: InitAboutDialog(dialog); return FALSE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        // Escape and the title bar's close button arrive as IDCANCEL.
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        case kCheckButton: CheckForUpdates(dialog); return TRUE;
        case kCopyButton: CopyInformation(dialog); return TRUE;
        case kDataButton: OpenDataFolder(); return TRUE;
        default: return FALSE;
      }
    case WM_TIMER:
      if (wParam == kRollTimer) {
        ScrollCreditsTick(dialog, GetTickCount());
        return TRUE;
      }
      if (wParam == kCopiedTimer) {
        // Window timers repeat, so this one is stopped after its first message.
        KillTimer(dialog, kCopiedTimer);
        SetDlgItemTextW(dialog, kCopyButton, Lang("About.BtnCopyInfo"));
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: return OnNotify(dialog, reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM: {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!dis || dis->CtlID != static_cast<UINT>(kCredits)) return FALSE;
      PaintCredits(MutableState(dialog), dis->hDC, dis->rcItem.right - dis->rcItem.left,
                   dis->rcItem.bottom - dis->rcItem.top);
      return TRUE;
    }
    case WM_MOUSEWHEEL:
      // On the text tabs the message is left unhandled, and the hidden roll keeps its place.
      if (State(dialog).tab != 0) return FALSE;
      RollByWheel(dialog, GET_WHEEL_DELTA_WPARAM(wParam));
      return TRUE;
    case WM_DESTROY: {
      // The timers stop before the state they work on goes away.
      KillTimer(dialog, kRollTimer);
      KillTimer(dialog, kCopiedTimer);
      AboutState* s = StateOf(dialog);
      DeleteAboutFonts(*s);
      // Cleared before the delete, so a message arriving after this finds no state and takes the
      // colour-only path at the top.
      SetWindowLongPtrW(dialog, DWLP_USER, 0);
      delete s;
      return FALSE;
    }
    default: return reinterpret_cast<INT_PTR>(DialogCtlColor(msg, reinterpret_cast<HDC>(wParam)));
  }
}

void ShowAboutBox(HWND owner) {
  options::EnsureTemplate();
  // Returns only when the box has been closed.
  DialogBoxParamW(nullptr, MAKEINTRESOURCEW(options::kDialogId), owner, &options::DlgProc, 0);
}

}  // namespace options
