// The editor window's life: construction, Create, the three opens, the first show with its
// placement, activation, the close reasons and destruction.
#include "editor/ui/editor_window.h"

#include <algorithm>
#include <chrono>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/image_writer.h"
#include "editor/document/recovery.h"
#include "editor/ui/kit/editor_diag.h"
#include "editor/ui/window_utils.h"
#include "platform/win/last_error.h"
#include "platform/window/common_controls.h"
#include "platform/window/resources.h"

namespace {

// Set only after a registration succeeds or finds the class already there, so a failed try is
// repeated by the next window's Create.
bool g_canvasClassRegistered = false;

// Microseconds of the steady clock, which never runs backwards when the wall clock is changed. Its
// starting point is arbitrary, so only the difference of two values means anything.
std::int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The default rectangle of `width` × `height` on the cursor's monitor: centred in its work
// area and kept inside it.
RECT CentredOnCursorMonitor(int width, int height, const RECT& work) {
  // On a work area of 0..1920 by 0..1040, a 720 × 480 window gets left 600 and top 280, thus right
  // 1320 and bottom 760. A size larger than the work area makes the offset negative.
  RECT r{work.left + ((work.right - work.left) - width) / 2, work.top + ((work.bottom - work.top) - height) / 2, 0, 0};
  r.right = r.left + width;
  r.bottom = r.top + height;
  uikit::ShiftInside(r, work);
  return r;
}

// The main window's class, with the program's icon at both sizes.
bool RegisterEditorClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
  // LR_SHARED leaves the icon in the system's ownership, so no code has to destroy it.
  wc.hIconSm = static_cast<HICON>(static_cast<void*>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON,
                                                                plat::SmallIconSize(), plat::SmallIconSize(), LR_SHARED)));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  if (!wc.hIconSm) wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kEditorWindowClass;
  // Each Create of a new window comes through here, so from the second window on the class already
  // exists, and that counts as success.
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The canvas's class, registered once per process.
bool RegisterCanvasClass(HINSTANCE instance) {
  if (g_canvasClassRegistered) return true;
  WNDCLASSEXW cc{};
  cc.cbSize = sizeof cc;
  cc.style = CS_DBLCLKS;
  cc.lpfnWndProc = CEditorCanvas::StaticWndProc;
  cc.hInstance = instance;
  cc.lpszClassName = kEditorCanvasClass;
  if (RegisterClassExW(&cc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
    g_canvasClassRegistered = true;
  } else {
    editorlog::Log(L"[Editor] 캔버스 클래스 등록 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
  }
  return g_canvasClassRegistered;
}

}  // namespace

void CEditorPanelHost::Invalidate() {
  if (window && window->hwnd) InvalidateRect(window->hwnd, nullptr, FALSE);
}

HWND CEditorPanelHost::GetHwnd() { return window ? window->hwnd : nullptr; }

CEditorWindow::CEditorWindow() { ResetToolStyles(); }

// Covers an object deleted while its system window still lives. Settings are written while the
// window exists, and the listener is cleared before DestroyWindow, because that call sends its
// messages synchronously and the host must not be called back from inside the delete. The child
// objects are released even when the window went earlier.
CEditorWindow::~CEditorWindow() {
  if (hwnd && IsWindow(hwnd)) {
    LogCloseReason(L"exit");
    StoreFillSwitch();
    KillTimer(hwnd, 1);
    FlushPendingStyles();
    SavePlacement();
    listener = nullptr;
    DestroyWindow(hwnd);
  }
  editorwin::ErasePanelHost(this);
  captionTooltip.Destroy();
  canvas.Destroy();
  toolbar.Destroy();
}

// The strip and property bar take the icon size plus a fixed allowance: 22 + 86 = 108 with labels,
// 22 + 68 = 90 without, then scaled to the window's dpi. ShowPlaced repeats this sum with the
// target monitor's dpi, so the two must change together.
int CEditorWindow::ToolbarHeight() const {
  const int icon = toolbar.iconPx;
  return uikit::Dip(icon + (toolbar.showLabels ? 86 : 68), dpi);
}

// The fields are filled before any window is made, because creation already sends messages to this
// object. A call on an existing window returns true and ignores its arguments. A null icon cache
// is not refused here, unlike a null theme, settings or app.
bool CEditorWindow::Create(HINSTANCE instance, const EditorTheme* themeRecord, uikit::IconCache* icons,
                           editorsettings::EditorPrefs* settings, CEditorWindowListener* app) {
  if (hwnd) return true;
  if (!themeRecord || !settings || !app) return false;
  hinstance = instance;
  theme = themeRecord;
  iconCache = icons;
  prefs = settings;
  listener = app;
  editorwin::RegisterWindowMessages();
  if (!RegisterEditorClass(instance, StaticWndProc)) return false;
  if (!CreateFrame()) return false;
  PrepareTitleBar();
  if (!CreateToolbarAndCanvas()) {
    // Cleared first so that the messages of DestroyWindow do not reach the host about a window it
    // never received. With hwnd null again, a later Create starts from the beginning.
    listener = nullptr;
    DestroyWindow(hwnd);
    hwnd = nullptr;
    editorwin::ErasePanelHost(this);
    return false;
  }
  for (HWND child : {toolbar.hwnd, canvas.hwnd}) {
    if (!child) continue;
    // The subclass keeps a raw pointer to this object, so the object has to outlive both children
    // or the subclass must be removed first.
    SetWindowSubclass(child, editorwin::ChildSubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
    // Detaches the input method from the child, so letter keys arrive as plain keystrokes for
    // shortcuts instead of starting a composition.
    ImmAssociateContextEx(child, nullptr, 0);
  }
  if (!captionTooltip.Create(hwnd, theme, &dpi))
    editorlog::Log(L"[Editor] 캡션 툴팁 생성 실패 — 툴팁 없이 계속");
  // The stored styles must be read before the current tool's style is applied, and the blur flag
  // is copied from the toolbar after that.
  RestoreToolStyles();
  ApplyToolStyle(currentTool);
  rasterIsBlur = toolbar.blur;
  Layout();
  return true;
}

bool CEditorWindow::CreateFrame() {
  // 720 × 480 DIP centred on the cursor's monitor.
  const HMONITOR monitor = editorplace::CursorMonitor();
  // The window has no dpi of its own yet, so the monitor's is used: at 144 dpi the frame becomes
  // 1080 × 720 pixels.
  const int md = static_cast<int>(editorplace::MonitorDpiOr96(monitor));
  const RECT work = uikit::MonitorRect(monitor);
  const RECT initial = CentredOnCursorMonitor(MulDiv(720, md, 96), MulDiv(480, md, 96), work);

  // Registered before the window exists so that the host can already be found during the messages
  // CreateWindowExW sends; the failure path below takes it out again.
  editorwin::RegisterPanelHost(this, new CEditorPanelHost(this));
  HWND created = CreateWindowExW(WS_EX_APPWINDOW, kEditorWindowClass, editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                                 WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                                 initial.left, initial.top, initial.right - initial.left, initial.bottom - initial.top,
                                 nullptr, nullptr, hinstance, this);
  if (!created) {
    editorlog::Log(L"[Editor] CreateWindowExW 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
    editorwin::ErasePanelHost(this);
    return false;
  }
  hwnd = created;
  uikit::WindowDpi(&dpi, hwnd);
  uikit::ApplyTitleBarTheme(*theme, hwnd);
  // Neither moves nor resizes; SWP_FRAMECHANGED makes the system ask again for the size of the
  // non-client area.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

void CEditorWindow::PrepareTitleBar() {
  titleBar.host = editorwin::PanelHostOf(this);
  titleBar.icons = iconCache;
  titleBar.theme = theme;
  // A pointer to the window's own value, so the title bar sees a later dpi change without being
  // told.
  titleBar.dpi = &dpi;
  titleBar.listener = this;
  titleBar.text = editorlang::Lang(L"Editor.ConfirmCloseTitle");
  titleBar.maximized = false;
  titleBar.active = true;
}

bool CEditorWindow::CreateToolbarAndCanvas() {
  // Icon size 18, 22 or 26 px at 96 dpi from the settings; labels as stored.
  static constexpr int kIconSizes[3] = {18, 22, 26};
  // A stored index above 2 would read past the table, so it falls back to 1, the 22-pixel size.
  const std::uint32_t sizeIndex = prefs->toolbarIconSize <= 2 ? prefs->toolbarIconSize : 1;
  toolbar.iconPx = kIconSizes[sizeIndex];
  toolbar.showLabels = prefs->toolbarLabels;
  if (!toolbar.Create(hwnd, hinstance, theme, iconCache, this)) {
    editorlog::Log(L"[Editor] 도구바 생성 실패");
    return false;
  }
  // Filled before CreateWindowExW, which hands the canvas's address to its window procedure as the
  // creation parameter.
  canvas.hinstance = hinstance;
  canvas.theme = theme;
  canvas.document = &document;
  canvas.listener = this;
  HWND canvasWindow = nullptr;
  if (RegisterCanvasClass(hinstance)) {
    canvasWindow = CreateWindowExW(0, kEditorCanvasClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | WS_HSCROLL,
                                   0, 0, 0, 0, hwnd, nullptr, hinstance, &canvas);
    if (!canvasWindow)
      editorlog::Log(L"[Editor] 캔버스 CreateWindowExW 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
  }
  if (!canvasWindow) {
    editorlog::Log(L"[Editor] 캔버스 생성 실패");
    return false;
  }
  canvas.hwnd = canvasWindow;
  uikit::ApplyDarkControlTheme(canvasWindow);
  SetWindowPos(canvasWindow, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  InvalidateRect(canvasWindow, nullptr, TRUE);
  return true;
}

// Works over the defaults set by the constructor: a tool without a record keeps them. The raw text
// is remembered even when it cannot be parsed, and only parsed records are counted.
void CEditorWindow::RestoreToolStyles() {
  restoredStyleCount = 0;
  for (int tool = 0; tool < kToolCount; ++tool) {
    const std::wstring record = editorsettings::FindRecord(prefs->stylesCache, ToolName(tool));
    savedStyleText[tool] = record;
    if (record.empty()) continue;
    if (ToolStyle::Parse(tool, record, styles[tool])) {
      ++restoredStyleCount;
    } else {
      editorlog::Log(L"[Editor] 스타일 저장본 손상 — 기본값 유지 %s", record.c_str());
    }
  }
  stylesGeneration = static_cast<std::uint32_t>(prefs->generation);
}

// Called only once a load has succeeded, so a failed open does not lose the paths of the document
// before it. OpenFile sets filePath after this call, since it would be cleared otherwise; the
// other opens leave it empty, which marks an image from memory.
void CEditorWindow::ResetIdentity() {
  filePath.clear();
  protectedSource.clear();
  lastCopyPath.clear();
  lastCopyIdentity = plat::FileIdentity{};
  lastCopyQuality = -1;
}

bool CEditorWindow::OpenSharedImage(std::shared_ptr<SBgraImage> image, const std::wstring& name) {
  if (saving) {
    editorlog::Log(L"[Editor] 열기 거부 — 저장 중");
    return false;
  }
  openStartQpc = NowTicks();
  if (!hwnd || !image || !image->Valid()) {
    editorlog::Log(L"[Editor] 열기 실패 (memory) — 창 없음 또는 빈 이미지");
    return false;
  }
  if (!document.LoadFromPixels(*image, name)) {
    editorlog::Log(L"[Editor] 열기 실패 (memory) %dx%d", image->width, image->height);
    return false;
  }
  // Drops this function's hold on the source pixels early, so they can be freed before the layout
  // work if nobody else shares them.
  image.reset();
  ResetIdentity();
  AfterOpen();
  return true;
}

bool CEditorWindow::OpenImage(EditorSession& session, const std::wstring& name) {
  if (saving) {
    editorlog::Log(L"[Editor] 열기 거부 — 저장 중");
    return false;
  }
  openStartQpc = NowTicks();
  if (!hwnd || !session.image.Valid()) {
    editorlog::Log(L"[Editor] 열기 실패 (memory) — 창 없음 또는 빈 이미지");
    return false;
  }
  // Read before the move below, because the failure message could no longer rely on the session's
  // image.
  const int width = session.image.width, height = session.image.height;
  if (!document.LoadFromPixels(std::move(session.image), name)) {
    editorlog::Log(L"[Editor] 열기 실패 (memory) %dx%d", width, height);
    return false;
  }
  document.openedFromFile = false;
  document.modified = false;
  ResetIdentity();
  AfterOpen();
  return true;
}

bool CEditorWindow::OpenFile(const std::wstring& path) {
  if (saving) {
    editorlog::Log(L"[Editor] 열기 거부 — 저장 중");
    return false;
  }
  openStartQpc = NowTicks();
  if (!hwnd) return false;
  const std::wstring full = editorpath::FullPath(path);
  const std::shared_ptr<SBgraImage> image = ImageWriter::LoadFile(full);
  bool ok = false;
  if (!image || !image->Valid()) {
    editorlog::Log(L"[Editor] 문서 열기 실패 — %s", full.c_str());
  } else {
    ok = document.LoadFromPixels(*image, full);
  }
  if (!ok) {
    editorlog::Log(L"[Editor] 열기 실패 (file) %s", path.c_str());
    return false;
  }
  document.openedFromFile = true;
  ResetIdentity();
  filePath = full;
  AfterOpen();
  return true;
}

// The common end of the three opens. The blur switch is set before SelectTool, and restoringTool
// is raised around that call so the code it runs can tell a restored tool from one the user
// picked.
void CEditorWindow::AfterOpen() {
  closing = false;
  firstPaintPending = true;
  cursorPos = POINT{-1, -1};
  UpdateTitle();
  UpdateCommandStates();
  toolbar.SetNextNumber(document.nextNumber);
  toolbar.SetCropSize(0, 0);
  toolbar.LayoutPropertyBar();
  restoredToolName.clear();
  int tool = 1;
  if (prefs) {
    const int named = ToolFromName(prefs->lastTool);
    // An unknown name or one outside 1..12 leaves tool 1 and an empty restoredToolName. Tools 11
    // and 12 also set the blur switch: 12 turns it on, 11 off.
    if (named >= 1 && named <= 12) {
      tool = named;
      restoredToolName = ToolName(named);
      if (named == 11 || named == 12) {
        rasterIsBlur = named == 12;
        toolbar.blur = rasterIsBlur;
      }
    }
  }
  restoringTool = true;
  SelectTool(tool);
  restoringTool = false;
  canvas.OnDocumentReset();
  // A hidden window skips this, since ShowPlaced does the layout and the fit itself once the final
  // size is known.
  if (hwnd && IsWindowVisible(hwnd)) {
    Layout();
    canvas.FitToWindow();
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CEditorWindow::ShowPlaced() {
  if (!hwnd) return;
  if (!IsWindowVisible(hwnd)) {
    RECT rect{};
    bool maximized = false;
    if (FindSavedPlacement(rect, maximized)) {
      // Uses the nearest monitor, so a placement saved on a screen that is now gone still lands on
      // a present one.
      uikit::ShiftInside(rect, uikit::MonitorRect(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST)));
    } else {
      placementSource = L"";
      const HMONITOR monitor = editorplace::CursorMonitor();
      const UINT md = editorplace::MonitorDpiOr96(monitor);
      const RECT work = uikit::MonitorRect(monitor);
      const int ww = work.right - work.left, wh = work.bottom - work.top;
      const int row = uikit::Dip(toolbar.iconPx + (toolbar.showLabels ? 86 : 68), md);
      const int needed = std::max(document.raster.width, toolbar.PreferredWidth(static_cast<int>(md)));
      // With a 1920-pixel work area at 96 dpi, a 3000-pixel image asks for 3048 and is cut to 90
      // %, 1728. On a 768-pixel area 90 % is only 691, so the 720 minimum wins. Height follows the
      // same pattern with 480.
      int width = needed + uikit::Dip(48, md);
      width = std::max(width, uikit::Dip(720, md));
      width = std::min(width, std::max(ww * 9 / 10, uikit::Dip(720, md)));
      int height = document.raster.height + uikit::Dip(48, md) + row + uikit::Dip(36, md) + uikit::Dip(26, md);
      height = std::max(height, uikit::Dip(480, md));
      height = std::min(height, std::max(wh * 9 / 10, uikit::Dip(480, md)));
      rect = CentredOnCursorMonitor(width, height, work);
    }
    if (CascadeFromOthers(rect, MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST))) placementSource = L"캐스케이드";
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    SetWindowPos(hwnd, nullptr, rect.left, rect.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT now{};
    GetWindowRect(hwnd, &now);
    // Moving to a monitor of another dpi can resize the window during the first call; by the
    // second it is already on that monitor, so the intended rectangle is set again.
    if (now.left != rect.left || now.top != rect.top || now.right != rect.right || now.bottom != rect.bottom)
      SetWindowPos(hwnd, nullptr, rect.left, rect.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    uikit::WindowDpi(&dpi, hwnd);
    Layout();
    canvas.FitToWindow();
    placementReady = true;
    lastMaximized = false;
    // The unmaximized rectangle is recorded before any maximizing, so the restored size is not
    // lost.
    normalRect = rect;
    if (maximized) {
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      // The first fit was made for the normal size, and the maximized canvas is larger.
      canvas.FitToWindow();
    } else {
      ShowWindow(hwnd, SW_SHOW);
    }
    UpdateWindow(hwnd);
  } else if (IsIconic(hwnd)) {
    ShowWindow(hwnd, SW_RESTORE);
  }
  editordiag::BringToFront(hwnd);
  if (canvas.hwnd) SetFocus(canvas.hwnd);
}

// Unlike ShowPlaced, this shows a hidden window where it stands, without working out a placement
// or a layout.
void CEditorWindow::Activate() {
  if (!hwnd) return;
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  if (!IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
  editordiag::BringToFront(hwnd);
  if (canvas.hwnd) SetFocus(canvas.hwnd);
}

void CEditorWindow::LogCloseReason(const wchar_t* reason) {
  editorlog::Log(L"[Editor] 닫힘 사유=%s (dirty=%d)", reason, document.modified ? 1 : 0);
}

// Without annotations the raster already is the whole picture and is kept directly; otherwise the
// annotations are drawn into a composed image first. If composing fails, that is logged and the
// close goes on. Keeping must come before RunClosingSteps, which ends the window.
void CEditorWindow::CloseForSessionEnd() {
  if (document.modified) {
    // A session end that could not ask (a signal) loses nothing: the next start offers it back.
    if (document.annotations.empty()) {
      editorrecovery::Keep(document.raster, document.name);
    } else if (const std::shared_ptr<SBgraImage> composed = document.ToSharedImage()) {
      editorrecovery::Keep(*composed, document.name);
    } else {
      editorlog::Log(L"[Editor] 수정분 보관 실패 — 합성 실패 (%s)", document.name.c_str());
    }
  }
  LogCloseReason(L"endsession");
  RunClosingSteps();
}

// OnClosing reaches the host while the system window still exists. DestroyWindow stays last,
// because the host may delete this object once it hears the window is gone, so no member should be
// touched after it.
void CEditorWindow::RunClosingSteps() {
  StoreFillSwitch();
  FlushPendingStyles();
  SavePlacement();
  if (listener) listener->OnClosing(this);
  if (hwnd) DestroyWindow(hwnd);
}

void CEditorWindow::CloseByOwner() {
  if (!hwnd) return;
  // A running save still needs the document and window, so the call returns with closing still
  // false and nothing destroyed.
  if (saving) {
    editorlog::Log(L"[Editor] 닫기 보류 — 저장 중 (force=%d)", 1);
    return;
  }
  closing = true;
  LogCloseReason(L"owner");
  RunClosingSteps();
}

bool CEditorWindow::IsModified() const { return document.modified; }

// Call it after the open, not before: OpenImage clears the modified flag.
void CEditorWindow::MarkModified() {
  document.modified = true;
  UpdateTitle();
}

SIZE CEditorWindow::ImageSize() const { return SIZE{document.raster.width, document.raster.height}; }
