// Template dialogs: the dialog window over a QDialog, its controls laid out in dialog units,
// the dialog procedure's protocol, the modal loop and the headless test answer.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sys/hooks.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "platform/window/dialog_core.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/window_core.h"

namespace plat::detail {
namespace {

// Turns a parsed template into a live dialog, runs it, and answers the dialog calls made on it.
// The modal and modeless entry points parse into a DialogLayout and share Build, which makes the
// window and controls and sends WM_INITDIALOG; RunModal then waits in a nested event loop, while
// CreateModeless returns at once. Each dialog's state is one DialogRun, found by handle in a
// per-thread map. Messages go through DialogClassProc to the dialog procedure, and to DefDlgProcW
// if it declines them. A modal run lives on RunModal's stack, a modeless one on the heap until
// WM_NCDESTROY, so its map entry must go first.
struct DialogRun {
  HWND hwnd = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  // Set only while RunModal or AnswerForTest waits. It points at a loop on their stack, so they
  // clear it as soon as exec() returns.
  QEventLoop* loop = nullptr;
  HWND disabledOwner = nullptr;  // the owner this dialog disabled, enabled again at its end
  HFONT font = nullptr;          // the template's font, owned by the dialog
  HANDLE currentFont = nullptr;  // what WM_SETFONT last gave the dialog
  int baseX = 8, baseY = 16;     // dialog base units in pixels
  // The first BS_DEFPUSHBUTTON item, or what DM_SETDEFID last gave; 0 means no default button.
  WORD defId = 0;
  std::vector<HWND> items;  // in template order
};

// UI thread only: every dialog lives on its creating thread.
thread_local std::map<HWND, DialogRun*> t_runs;

// Guards g_lastTest, since a dialog may be answered on a thread other than the one that reads the
// record.
std::mutex g_testMutex;
plat::TestDialog g_lastTest;
// The function object is never deleted, so the reference stays valid even while statics are
// destroyed at exit.
std::function<void(HWND)>& ShownHook() {
  static auto* hook = new std::function<void(HWND)>();
  return *hook;
}

DialogRun* RunOf(HWND hwnd) {
  auto it = t_runs.find(hwnd);
  return it == t_runs.end() ? nullptr : it->second;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t cls[64];
  return GetClassNameW(hwnd, cls, 64) ? std::wstring(cls) : std::wstring();
}

// "ok", "ok:<text>" or "cancel" when the test hook answers dialogs; empty otherwise.
std::string HookAnswer() {
  const char* hooks = plat::HookText(plat::Hook::TestHooks);
  const char* answer = plat::HookText(plat::Hook::TestDialogAnswer);
  // The first hook must be exactly "1". An empty answer counts as unset, because RunModal takes an
  // empty string to mean that the dialog is to be shown.
  if (!hooks || std::strcmp(hooks, "1") != 0 || !answer || !*answer) return {};
  return answer;
}

// The top-level widget of a dialog: it turns Qt events into window messages for the handle kept as
// its property. That handle can be null, so the handlers check it before they send.
class DialogWidget : public QDialog {
 public:
  DialogWidget(HWND hwnd, QWidget* owner, Qt::WindowFlags flags) : QDialog(owner, flags) {
    SetHwndProperty(this, hwnd);
    setSizeGripEnabled(false);
  }
  // accept() and done() do nothing, so Qt can't hide or finish the dialog by itself; only the
  // dialog procedure ends it, through EndDialog or DestroyWindow.
  void accept() override {}
  void done(int) override {}
  // Escape: the IDCANCEL command, as the platform's dialog manager gives it.
  void reject() override {
    if (HWND h = HwndProperty(this))
      SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
  }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The widget stays open whatever Qt asks. The close request is posted, not sent, so a
    // procedure that destroys the window doesn't do so inside Qt's own close event.
    e->ignore();
    if (HWND h = HwndProperty(this)) PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  void paintEvent(QPaintEvent*) override {
    HWND h = HwndProperty(this);
    if (!h) return;
    // This DC lives only until the handler returns, so the procedure must not keep the handle it
    // gets in wParam.
    HDC__ dc;
    dc.hwnd = h;
    COLORREF back = 0;
    const LRESULT brush = SendMessageW(h, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(&dc), reinterpret_cast<LPARAM>(h));
    QPainter p(this);
    // With no brush, or one that BrushColor can't turn into a colour, the palette's window colour
    // fills the dialog.
    if (brush && plat::BrushColor(reinterpret_cast<HBRUSH>(brush), back)) {
      p.fillRect(rect(), QColor(GetRValue(back), GetGValue(back), GetBValue(back)));
    } else {
      p.fillRect(rect(), palette().color(QPalette::Window));
    }
    // The procedure hears WM_PAINT as on the platform (its default paints nothing more).
    const double r = PixelRatio(this);
    PaintContext ctx;
    ctx.hwnd = h;
    ctx.painter = &p;
    // Qt sizes are logical while the context is in pixels: 400 x 300 at a ratio of 1.5 gives a
    // rectangle of 600 x 450.
    ctx.rect = RECT{0, 0, static_cast<LONG>(width() * r), static_cast<LONG>(height() * r)};
    // Paints can nest, so the outer context is put back afterwards. Leaving ctx current would
    // leave a pointer to this dead stack frame.
    PaintContext* outer = CurrentPaint();
    SetCurrentPaint(&ctx);
    SendOnOwnThread(h, WM_PAINT, 0, 0);
    SetCurrentPaint(outer);
  }
  void resizeEvent(QResizeEvent*) override { NotifySizeAndMove(HwndProperty(this)); }
  void moveEvent(QMoveEvent*) override { NotifySizeAndMove(HwndProperty(this)); }
  void showEvent(QShowEvent* e) override {
    HWND h = HwndProperty(this);
    // The QWindow need not exist before the widget is shown, so the signal is connected here; the
    // flag keeps later shows from connecting it again.
    if (QWindow* w = windowHandle(); w && !screenHooked_) {
      screenHooked_ = true;
      QObject::connect(w, &QWindow::screenChanged, this, [this, h](QScreen*) {
        if (HwndProperty(this) == h) NotifyDpi(h);
      });
    }
    // The dialog may appear on a screen whose DPI is not the one Build measured with, so the DPI
    // is checked at each show.
    NotifyDpi(h);
    QDialog::showEvent(e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) {
      HWND h = HwndProperty(this);
      auto obj = Lookup(h);
      // Only gaining activation is handled, and only when the queue doesn't yet name this window,
      // so no activation is told twice. The queue is updated before either message goes out, so a
      // procedure that asks sees the new active window; the old window hears first.
      if (obj && obj->queue && isActiveWindow() && obj->queue->active != h) {
        HWND old = obj->queue->active;
        obj->queue->active = h;
        if (old && IsWindow(old)) SendActivate(old, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
        SendActivate(h, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
      }
    }
    QDialog::changeEvent(e);
  }

 private:
  bool screenHooked_ = false;
};

QFont QtFontOf(const LOGFONTW& lf) {
  QFont f;
  // The face name may fill the whole array without a terminator, hence the bounded length.
  const std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  if (!face.empty()) f.setFamilies({QString::fromStdU32String(std::u32string(face.begin(), face.end()))});
  f.setPixelSize(std::max(1, lf.lfHeight < 0 ? static_cast<int>(-lf.lfHeight) : static_cast<int>(lf.lfHeight)));
  // A weight of 0 means "no preference" and leaves Qt's default.
  if (lf.lfWeight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 100, 900)));
  f.setItalic(lf.lfItalic != 0);
  return f;
}

// Base units of a font: the average width of the Latin letters (rounded as the platform
// does) and the line height. Without a UI toolkit the font's height decides both.
void BaseUnits(const LOGFONTW& lf, int& baseX, int& baseY) {
  const int px = std::max(1, lf.lfHeight < 0 ? static_cast<int>(-lf.lfHeight) : static_cast<int>(lf.lfHeight));
  // QFontMetrics can't be used without a QGuiApplication, so the units are estimated: a 12 pixel
  // font gives baseY 16 and baseX 6.
  if (!QGuiApplication::instance()) {
    baseY = px + px / 3;
    baseX = std::max(1, (px + 1) / 2);
    return;
  }
  const QFontMetrics fm(QtFontOf(lf));
  const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The string holds 52 letters, so width / 26 is twice the average, and adding 1 before halving
  // rounds it. A width of 338 gives 13, then (13 + 1) / 2 = 7 for a true average of 6.5.
  baseX = std::max(1, (width / 26 + 1) / 2);
  baseY = std::max(1, fm.height());
}

int MulDivRound(int v, int num, int den) {
  const long long p = static_cast<long long>(v) * num;
  return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The far edges are converted from x + cx and y + cy, not by adding a converted size, so items
// that touch in dialog units touch in pixels. With baseX 6, x = 1 and cx = 1 give 2 to 3, and an
// item at x = 2 starts at 3; a separately rounded width of 2 would overlap it.
RECT DluToPixels(const DialogRun& run, int x, int y, int cx, int cy) {
  return RECT{MulDivRound(x, run.baseX, 4), MulDivRound(y, run.baseY, 8), MulDivRound(x + cx, run.baseX, 4),
              MulDivRound(y + cy, run.baseY, 8)};
}

// Carries the dialog procedure through CreateWindowExW to DialogClassProc, which reads it during
// WM_NCCREATE; it need not outlive that call.
struct CreateParams {
  DLGPROC proc = nullptr;
};

// Ends a run once: the first result stands and later calls do nothing. quit() only makes exec()
// return, so the message being handled still finishes.
void EndRun(DialogRun& run, INT_PTR result) {
  if (run.ended) return;
  run.ended = true;
  run.result = result;
  // The owner may have been destroyed while the dialog was open.
  if (run.disabledOwner && IsWindow(run.disabledOwner)) EnableWindow(run.disabledOwner, TRUE);
  run.disabledOwner = nullptr;
  if (run.loop) run.loop->quit();
}

// For a window that goes away, perhaps without EndDialog: the run ends with the result it has (0
// if none was given), which also frees the owner and stops the loop. The record itself is left to
// whoever owns it.
void Forget(HWND hwnd) {
  if (DialogRun* run = RunOf(hwnd)) {
    EndRun(*run, run->result);
    t_runs.erase(hwnd);
  }
}

// First item in template order that is a tab stop, visible and enabled, or null. It reads the
// item's own style bits, as the dialog is not shown yet when Build asks.
HWND FirstTabStop(const DialogRun& run) {
  for (HWND h : run.items) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return h;
  }
  return nullptr;
}

// The error is set last because destroying the window may change it.
void Fail(HWND dialog, DWORD error) {
  if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
  SetLastError(error);
}

// Builds the dialog window and its controls, sends WM_SETFONT and WM_INITDIALOG. The run
// record is registered for the dialog's lifetime (the caller owns it). Null on failure.
HWND Build(HINSTANCE instance, const DialogLayout& layout, HWND owner, DLGPROC proc, LPARAM param, DialogRun& run) {
  const UINT dpi = owner ? std::max(1u, GetDpiForWindow(owner)) : std::max(1u, GetDpiForSystem());
  LOGFONTW lf{};
  // A template without a font, or with size 0, gets 9 points: 12 pixels at 96 DPI, 18 at 144. The
  // height is negative because that form means character height.
  const int points = layout.hasFont && layout.pointSize ? layout.pointSize : 9;
  lf.lfHeight = -MulDivRound(points, static_cast<int>(dpi), 72);
  lf.lfWeight = layout.weight ? layout.weight : FW_NORMAL;
  lf.lfItalic = layout.italic ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::wstring face = layout.hasFont ? layout.face : std::wstring();
  // Stops one short of LF_FACESIZE; lf starts zeroed, so a long name is cut but still terminated.
  for (size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  run.font = CreateFontIndirectW(&lf);
  // Must come before the first DluToPixels call, which works with these base units.
  BaseUnits(lf, run.baseX, run.baseY);

  const RECT size = DluToPixels(run, 0, 0, layout.cx, layout.cy);
  const int w = size.right, h = size.bottom;
  const bool child = (layout.style & WS_CHILD) != 0;  // a page inside another dialog
  // A page has no place without a parent. The font exists already at this point; both callers
  // delete it when Build fails.
  if (child && !owner) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int x = 0, y = 0;
  if (child) {
    const RECT at = DluToPixels(run, layout.x, layout.y, 0, 0);
    x = at.left;
    y = at.top;
  } else if (layout.style & DS_CENTER) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    HMONITOR mon = owner ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST) : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // Centred in the work area: a 400 pixel dialog on a work area from 0 to 1920 gets x = 760. If
    // the monitor can't be read, the position stays 0, 0.
    if (GetMonitorInfoW(mon, &mi)) {
      x = mi.rcWork.left + ((mi.rcWork.right - mi.rcWork.left) - w) / 2;
      y = mi.rcWork.top + ((mi.rcWork.bottom - mi.rcWork.top) - h) / 2;
    }
  } else {
    const RECT at = DluToPixels(run, layout.x, layout.y, 0, 0);
    POINT origin{at.left, at.top};
    // Positions count from the owner's client area; with DS_ABSALIGN or no owner they are screen
    // positions already.
    if (owner && !(layout.style & DS_ABSALIGN)) ClientToScreen(owner, &origin);
    x = origin.x;
    y = origin.y;
  }
  CreateParams cp{proc};
  // WS_VISIBLE is held back so the window doesn't appear half built. The callers show it after
  // WM_INITDIALOG, and CreateModeless looks at the layout's style for that, not the window's.
  const DWORD style = layout.style & ~(child ? WS_VISIBLE | WS_POPUP : WS_VISIBLE | WS_CHILD);
  const DWORD exStyle = layout.exStyle | ((layout.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0u);
  // Messages sent during creation find no entry in t_runs yet, which is why DefDlgProcW copes with
  // a null run.
  HWND dialog = CreateWindowExW(exStyle, kDialogClassName, layout.title.c_str(), style, x, y, w, h, owner, nullptr,
                                instance, &cp);
  if (!dialog) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The template gives the client area; the window manager's frame goes around it.
  if (!child) KeepClientSize(dialog);
  // Registered before WM_SETFONT and WM_INITDIALOG, as the procedure may already call
  // MapDialogRect or EndDialog there.
  run.hwnd = dialog;
  t_runs[dialog] = &run;
  SetPropW(dialog, kDialogIdProperty, reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(layout.resourceId)));
  StartDialogMap();
  SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(run.font), FALSE);

  for (const DialogItemLayout& item : layout.items) {
    // An atom takes precedence over a name; an atom without a known class gives null and fails the
    // whole dialog.
    const wchar_t* cls = item.classAtom ? ControlClassForAtom(item.classAtom) : item.className.c_str();
    if (!cls) {
      Fail(dialog, ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    const RECT r = DluToPixels(run, item.x, item.y, item.cx, item.cy);
    // Items are forced to be children whatever the template says, and the id travels in the menu
    // parameter, from where GetDlgItem finds it as GWLP_ID.
    HWND control = CreateWindowExW(item.exStyle, cls, item.text.c_str(), (item.style | WS_CHILD) & ~WS_POPUP, r.left,
                                   r.top, r.right - r.left, r.bottom - r.top, dialog,
                                   reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(item.id)), instance,
                                   item.creationData.empty() ? nullptr : const_cast<std::uint8_t*>(item.creationData.data()));
    if (!control) {
      // Read before Fail, whose DestroyWindow could overwrite it.
      const DWORD error = GetLastError();
      Fail(dialog, error ? error : ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    run.items.push_back(control);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(run.font), FALSE);
    // Only the first default push button counts; later ones leave defId alone.
    if (ClassNameEquals(cls, L"BUTTON") && (item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !run.defId)
      run.defId = static_cast<WORD>(item.id);
  }
  HWND first = FirstTabStop(run);
  // Sent once all controls exist. A non-zero answer asks for the focus on `first`; zero means that
  // the procedure has placed the focus itself.
  const LRESULT focus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may destroy the dialog during WM_INITDIALOG, which counts as a failed creation.
  // After a mere EndDialog the window still exists, and RunModal sees run.ended.
  if (!IsWindow(dialog)) {
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (focus && first && IsWindow(first)) SetFocus(first);
  return dialog;
}

bool LayoutFromResource(LPCWSTR name, DialogLayout& layout) {
  // The pointer value itself carries the numeric id; a name given as a real string is reported as
  // not found.
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  if (!FindDialogResource(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)), bytes)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  if (!ParseDialogTemplate(bytes.data(), bytes.size(), layout)) {
    // A different error from above: the resource exists but its bytes don't parse.
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  layout.resourceId = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
  return true;
}

bool LayoutFromMemory(LPCDLGTEMPLATEW tmpl, DialogLayout& layout) {
  // A template in memory carries no size: the caller vouches for it, as on the platform.
  if (!tmpl || !ParseDialogTemplate(reinterpret_cast<const std::uint8_t*>(tmpl), SIZE_MAX / 2, layout)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

plat::TestDialog Snapshot(HWND dialog, const DialogRun& run) {
  plat::TestDialog t;
  t.caption = TextOf(dialog);
  for (HWND h : run.items) {
    plat::TestDialogItem item;
    item.id = GetDlgCtrlID(h);
    item.className = ClassOf(h);
    item.text = TextOf(h);
    // A dialog under test is never shown, so IsWindowVisible alone would call its items hidden;
    // the item's own WS_VISIBLE bit counts too.
    item.visible = IsWindowVisible(h) || (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);
    if (ClassNameEquals(item.className, L"BUTTON")) item.check = static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0));
    t.items.push_back(std::move(item));
  }
  return t;
}

void AnswerForTest(HWND dialog, DialogRun& run, const std::string& answer) {
  // Any answer that is not one of the "ok" forms cancels.
  int command = IDCANCEL;
  // "okwait" answers as "ok" does, then lets the dialog run until its procedure ends it.
  const bool wait = answer == "okwait" || answer.rfind("okwait:", 0) == 0;
  // Rewrites the waiting form to the plain one: "okwait:abc" becomes "ok" + ":abc", and a bare
  // "okwait" becomes "ok".
  const std::string okText = wait ? (answer.size() > 6 ? "ok" + answer.substr(6) : "ok") : answer;
  if (okText == "ok" || okText.rfind("ok:", 0) == 0) command = IDOK;
  if (okText.rfind("ok:", 0) == 0) {
    const std::wstring text = plat::Utf8ToWide(okText.substr(3));
    for (HWND h : run.items) {
      if (ClassNameEquals(ClassOf(h), L"EDIT")) {
        SetWindowTextW(h, text.c_str());
        break;
      }
    }
  }
  // Taken after the text is filled in but before the command, since the procedure may change or
  // destroy the controls when it hears the command.
  plat::TestDialog seen = Snapshot(dialog, run);
  seen.answer = answer;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, command)));
  // The procedure may have destroyed the dialog, which removes it from the map; the run record is
  // the caller's and can still be read. Waiting needs Qt's GUI thread for the loop and timer.
  if (wait && RunOf(dialog) == &run && !run.ended && QtGuiThread()) {
    constexpr int kWaitLimitMs = 60000;  // a procedure that never ends its dialog
    QEventLoop loop;
    // Lets EndRun stop this loop. If the timer stops it instead, the run has not ended and gets
    // IDCANCEL below.
    run.loop = &loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kWaitLimitMs);
    if (!run.ended) loop.exec();
    run.loop = nullptr;
  }
  if (RunOf(dialog) == &run && !run.ended) EndRun(run, IDCANCEL);
  seen.result = run.result;
  std::fprintf(stderr, "[dialog] caption=\"%s\" answer=%s result=%lld\n", plat::WideToUtf8(seen.caption).c_str(),
               answer.c_str(), static_cast<long long>(seen.result));
  std::lock_guard<std::mutex> lock(g_testMutex);
  g_lastTest = std::move(seen);
}

INT_PTR RunModal(HINSTANCE instance, const DialogLayout& layout, HWND owner, DLGPROC proc, LPARAM param) {
  const std::string answer = HookAnswer();
  // Only a dialog that a person must answer needs the GUI thread; with a test answer the run goes
  // on without one.
  if (answer.empty() && !QtGuiThread()) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no one to ask on this thread
    return -1;
  }
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  if (owner && !IsWindow(owner)) owner = nullptr;
  // A stack record is enough: the function returns only after the window is destroyed and the map
  // entry erased.
  DialogRun run;
  run.modal = true;
  HWND dialog = Build(instance, layout, owner, proc, param, run);
  if (!dialog) {
    // If Build failed before it made a window, the handle is null and this erases nothing.
    t_runs.erase(run.hwnd);
    if (run.font) DeleteObject(run.font);
    return -1;
  }
  // The owner that waits for the dialog is the top-level window of the one given, as on the
  // platform this layer stands in for: a dialog opened from a child (the viewer inside the
  // explorer's frame) disables the frame, whose keys and clicks then wait for the dialog.
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!top) top = owner;
  // Only an owner that is enabled now is disabled and remembered. One already disabled by an outer
  // dialog stays so when this one ends. If WM_INITDIALOG ended the run, the owner is left alone.
  if (!run.ended && top && IsWindowEnabled(top)) {
    EnableWindow(top, FALSE);
    run.disabledOwner = top;
  }
  if (!run.ended) {
    if (!answer.empty()) {
      AnswerForTest(dialog, run, answer);
    } else {
      ShowWindow(dialog, SW_SHOW);
      QEventLoop loop;
      run.loop = &loop;
      QPointer<QWidget> widget = WidgetOf(dialog);
      // Fires once the loop runs. With the widget as context, the call is dropped if the widget
      // dies first.
      QTimer::singleShot(0, widget ? static_cast<QObject*>(widget.data()) : QApplication::instance(), [dialog] {
        if (auto& hook = ShownHook(); hook && IsWindow(dialog)) hook(dialog);
      });
      // Showing the window can already run code that ends the dialog; a quit() before exec() has
      // no effect, so entering the loop then would hang.
      if (!run.ended) loop.exec();
      run.loop = nullptr;
    }
  }
  // Does nothing after EndDialog. It matters when the loop stopped for another reason, such as the
  // application quitting: the owner is enabled again before the dialog goes.
  EndRun(run, run.result);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  t_runs.erase(dialog);
  // Deleted after the window, whose controls draw with this font.
  if (run.font) DeleteObject(run.font);
  return run.result;
}

// Modeless dialogs keep their run record on the heap until the window goes.
HWND CreateModeless(HINSTANCE instance, const DialogLayout& layout, HWND owner, DLGPROC proc, LPARAM param) {
  auto* run = new DialogRun;
  HWND dialog = Build(instance, layout, owner, proc, param, *run);
  if (!dialog) {
    t_runs.erase(run->hwnd);
    if (run->font) DeleteObject(run->font);
    delete run;
    return nullptr;
  }
  // From here WM_NCDESTROY owns the run and deletes it. The property is set only after Build
  // succeeds: a dialog destroyed during Build has none, so the branch above deletes the record,
  // and just once.
  SetPropW(dialog, L"plat.modeless", reinterpret_cast<HANDLE>(run));
  if (layout.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace

QWidget* CreateDialogWidget(HWND hwnd, DWORD style, QWidget* owner) {
  Qt::WindowFlags flags = Qt::Dialog;
  // WS_CAPTION is two bits, so the whole mask is compared; a style with only the border bit is
  // frameless.
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint;
  if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return new DialogWidget(hwnd, owner, flags);
}

QWidget* CreateDialogClassWidget(HWND hwnd, const std::wstring& className, DWORD style, QWidget* parent) {
  // A dialog page inside another dialog gets no widget here; as a plain child window it is painted
  // through WM_ERASEBKGND.
  if (ClassNameEquals(className, kDialogClassName)) return (style & WS_CHILD) ? nullptr : CreateDialogWidget(hwnd, style, parent);
  return CreateControlWidget(hwnd, className, style, parent);
}

// Finds the running modal dialog that itself disabled `owner`. Such owners are top-level windows,
// so a child handle finds nothing.
HWND ModalDialogOver(HWND owner) {
  for (const auto& [hwnd, run] : t_runs)
    if (run && run->modal && !run->ended && run->disabledOwner == owner && IsWindow(hwnd)) return hwnd;
  return nullptr;
}

// The template's font, even if WM_SETFONT has since given another. The run deletes it, so callers
// must not.
HFONT DialogFontOf(HWND dialog) {
  DialogRun* run = RunOf(dialog);
  return run ? run->font : nullptr;
}

LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    const auto* cp = cs ? static_cast<const CreateParams*>(cs->lpCreateParams) : nullptr;
    // Stored before any other use, so the procedure's first message is the one after WM_NCCREATE.
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(cp ? cp->proc : nullptr));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  // The procedure is looked up for each message, so a program can replace it through DWLP_DLGPROC.
  // WM_NCDESTROY is withheld from it so that it can't stop the run's cleanup in DefDlgProcW.
  if (proc && msg != WM_NCDESTROY) {
    // Cleared so that a procedure which returns TRUE without setting a result yields 0, not the
    // result of an earlier message.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR r = proc(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
      case WM_INITDIALOG:
        // For these messages the return value is itself the answer, a brush or the focus flag. A
        // zero for WM_INITDIALOG is an answer too, so it is returned; a zero for a colour message
        // falls through to the default.
        if (r || msg == WM_INITDIALOG) return r;
        break;
      default:
        // For other messages non-zero only means "handled"; the real result is in DWLP_MSGRESULT.
        if (r) return GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
        break;
    }
  }
  return DefDlgProcW(hwnd, msg, wParam, lParam);
}

}  // namespace plat::detail

using namespace plat::detail;

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogRun* run = RunOf(hwnd);
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
      // Zero means no brush, so the painting code falls back to its own colour.
      return 0;
    case WM_SETFONT:
      // Only the handle is noted; the sender keeps the font. The controls are not told here, as
      // Build sends each its own WM_SETFONT.
      if (run) run->currentFont = reinterpret_cast<HANDLE>(wParam);
      if (QWidget* w = WidgetOf(hwnd)) ApplyFontToWidget(w, reinterpret_cast<HANDLE>(wParam));
      return 0;
    case WM_GETFONT:
      return run ? reinterpret_cast<LRESULT>(run->currentFont) : 0;
    case WM_ERASEBKGND: {
      // A page inside another dialog (a plain child window) paints its own background.
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent to the window rather than answered here, so the dialog procedure can choose the
      // brush.
      LRESULT brush = SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd));
      RECT rc{};
      GetClientRect(hwnd, &rc);
      // A system colour index plus 1 stands for a brush, by the platform's convention.
      FillRect(dc, &rc, brush ? reinterpret_cast<HBRUSH>(brush) : reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
      return 1;
    }
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      // A disabled Cancel button blocks closing. Without such a button the command is still
      // posted, with a null control handle.
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID:
      return run && run->defId ? MAKELPARAM(run->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (run) run->defId = static_cast<WORD>(wParam);
      return TRUE;
    case WM_NEXTDLGCTL:
      // With lParam set, wParam is the window to focus. Otherwise wParam picks the direction:
      // non-zero goes back, zero goes forward.
      if (lParam) {
        SetFocus(reinterpret_cast<HWND>(wParam));
      } else if (run && !run->items.empty()) {
        HWND cur = GetFocus();
        auto it = std::find(run->items.begin(), run->items.end(), cur);
        const size_t n = run->items.size();
        size_t i = it == run->items.end() ? 0 : static_cast<size_t>(it - run->items.begin());
        for (size_t step = 0; step < n; ++step) {
          // Wraps at both ends: with 3 items, back from 0 gives (0 + 3 - 1) % 3 = 2. Adding n
          // first keeps the unsigned index from going below zero. The loop takes at most n steps,
          // so it ends even if no item can take the focus.
          i = wParam ? (i + n - 1) % n : (i + 1) % n;
          const auto style = static_cast<DWORD>(GetWindowLongPtrW(run->items[i], GWL_STYLE));
          if ((style & WS_TABSTOP) && !(style & WS_DISABLED)) {
            SetFocus(run->items[i]);
            break;
          }
        }
      }
      return 0;
    case WM_NCDESTROY: {
      // Only modeless dialogs have this property, and it holds their run. The map entry goes
      // before the record, so no lookup can find a deleted one.
      if (HANDLE modeless = RemovePropW(hwnd, L"plat.modeless")) {
        auto* owned = reinterpret_cast<DialogRun*>(modeless);
        t_runs.erase(hwnd);
        if (owned->font) DeleteObject(owned->font);
        delete owned;
      } else {
        // The record belongs to RunModal or to a Build still in progress, so it is only ended and
        // unregistered here.
        Forget(hwnd);
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogLayout layout;
  if (!LayoutFromResource(templateName, layout)) return -1;
  return RunModal(instance, layout, owner, proc, initParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogLayout layout;
  if (!LayoutFromMemory(tmpl, layout)) return -1;
  return RunModal(instance, layout, owner, proc, initParam);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogLayout layout;
  if (!LayoutFromResource(templateName, layout)) return nullptr;
  // Build uses the layout only while it creates the windows, so a local one may go while the
  // dialog lives on.
  return CreateModeless(instance, layout, owner, proc, initParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogLayout layout;
  if (!LayoutFromMemory(tmpl, layout)) return nullptr;
  return CreateModeless(instance, layout, owner, proc, initParam);
}

// Only hides the dialog; RunModal destroys it later, so the procedure can still read its controls
// after this call. A modeless dialog stays hidden until DestroyWindow.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogRun* run = RunOf(dialog);
  if (!run) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Enables the owner before the dialog is hidden, so the owner can take the activation back.
  EndRun(*run, result);
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// Looks at direct children only and returns the first match, so controls within a nested page must
// be sought through that page.
HWND GetDlgItem(HWND dialog, int id) {
  for (HWND c = FindWindowExW(dialog, nullptr, nullptr, nullptr); c; c = FindWindowExW(dialog, c, nullptr, nullptr))
    if (static_cast<int>(GetWindowLongPtrW(c, GWLP_ID)) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(GetWindowLongPtrW(control, GWLP_ID)); }

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  // A missing control thus leaves an empty string, not old buffer contents.
  if (buffer && maxCount > 0) buffer[0] = L'\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, buffer, maxCount)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // 0xFFFFFFFF is written as "-1" when signed and as "4294967295" when not.
  const std::wstring text = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Stays FALSE on every failing path; since 0 is also a valid number, only this flag tells the
  // two apart.
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::wstring t = TextOf(c);
  size_t i = 0;
  while (i < t.size() && t[i] == L' ') ++i;
  bool negative = false;
  if (isSigned && i < t.size() && t[i] == L'-') negative = true, ++i;
  if (i >= t.size()) return 0;
  unsigned long long v = 0;
  for (; i < t.size() && t[i] >= L'0' && t[i] <= L'9'; ++i) {
    v = v * 10 + static_cast<unsigned>(t[i] - L'0');
    // Checked after each digit, so v can't overflow however long the text is. The signed limit
    // allows 0x80000000 because -2147483648 is valid.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (i < t.size() && t[i] == L' ') ++i;
  // Anything but spaces after the digits fails, so "12a" is refused, as is a signed 2147483648
  // without a minus.
  if (i != t.size() || (isSigned && !negative && v > 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  // A negative value comes back as its bit pattern: "-5" gives 0xFFFFFFFB, which the caller casts
  // to int.
  return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  // A missing control reads as unchecked.
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  BOOL any = FALSE;
  // Both ends are included and ids without a control are skipped. A checkId outside the range
  // clears the whole group.
  for (int id = firstId; id <= lastId; ++id) {
    if (HWND c = GetDlgItem(dialog, id)) {
      SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
      any = TRUE;
    }
  }
  return any;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  // The scale is the dialog's own base units, so a window without a run can't be mapped.
  DialogRun* run = RunOf(dialog);
  if (!run || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{MulDivRound(rect->left, run->baseX, 4), MulDivRound(rect->top, run->baseY, 8),
               MulDivRound(rect->right, run->baseX, 4), MulDivRound(rect->bottom, run->baseY, 8)};
  return TRUE;
}

LONG GetDialogBaseUnits() {
  LOGFONTW lf{};
  // The same 9 point fallback as in Build, at the system DPI. Without a UI at 96 DPI the font is
  // 12 pixels high, giving 6 and 16, packed as 0x00100006.
  lf.lfHeight = -MulDivRound(9, static_cast<int>(std::max(1u, GetDpiForSystem())), 72);
  int x = 8, y = 16;
  BaseUnits(lf, x, y);
  return static_cast<LONG>(MAKELPARAM(x, y));
}

namespace plat {

// An empty function switches the hook off, as RunModal tests it before the call.
void SetDialogShownHook(std::function<void(HWND dialog)> hook) { ShownHook() = std::move(hook); }

TestDialog LastTestDialog() {
  // The record is copied under the lock, so a later dialog can't change what the caller holds.
  // Before any answered dialog it is empty.
  std::lock_guard<std::mutex> lock(g_testMutex);
  return g_lastTest;
}

bool SaveDialogPng(HWND dialog, const std::string& path) {
  if (!QtGuiThread()) return false;
  QWidget* w = WidgetOf(dialog);
  if (!w) return false;
  // grab() renders the widget with its children even if it is not on screen, and the format is PNG
  // whatever the path's extension.
  return w->grab().toImage().save(QString::fromStdString(path), "PNG");
}

}  // namespace plat
