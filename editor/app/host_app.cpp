// The host application's start, first window, loop and shutdown.
#include "editor/app/host_app.h"

#include <chrono>
#include <thread>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/document/clipboard_writer.h"
#include "editor/document/emoji_cache.h"
#include "editor/document/image_writer.h"
#include "editor/document/recovery.h"
#include "editor/ui/dialogs/new_image.h"
#include "editor/ui/dialogs/size_dialogs.h"
#include "editor/ui/editor_window.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/com.h"
#include "platform/sys/message_box.h"
#include "platform/win/last_error.h"

namespace {

// Kept per process, not per object, so a second host neither starts GDI+ again nor shuts down what
// it did not start; gdiplusStarted_ marks the host that did.
bool g_gdiplusProcessStarted = false;

}  // namespace

CEditorHostApp::CEditorHostApp() = default;

CEditorHostApp::~CEditorHostApp() { Shutdown(); }

// Each thing acquired here is recorded in its own flag or handle. A false return therefore leaves
// a partly built object that Shutdown, called by the owner or by the destructor, can still take
// down.
bool CEditorHostApp::Create(HINSTANCE instance, const EditorArgs& args) {
  instance_ = instance;
  imagePath_ = args.imagePath;
  outFile_ = args.outFile;
  lang_ = args.lang;
  themeMode_ = args.themeMode;
  link_ = args.link;

  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE counts as success and needs its own CoUninitialize, hence the flag. RPC_E_CHANGED_MODE
  // means the thread already has another kind of apartment: the start goes on, but there is no
  // reference to give back.
  if (SUCCEEDED(hr)) {
    comInitialised_ = true;
  } else if (hr != RPC_E_CHANGED_MODE) {
    editorlog::Log(L"[Host] CoInitializeEx 실패 hr=0x%08X", static_cast<unsigned>(hr));
    return false;
  }

  // The resize and new-image dialogs are shown by their template numbers.
  resizedlg::RegisterTemplates();
  if (!g_gdiplusProcessStarted) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) {
      g_gdiplusProcessStarted = true;
      gdiplusStarted_ = true;
      gdiplusToken_ = token;
    }
  }

  editorlang::Initialize(lang_.empty() ? nullptr : lang_.c_str());

  theme_.mode = themeMode_;
  theme_.Resolve();
  uikit::ActiveTheme = &theme_;
  uikit::EnsureDarkModeApi();
  if (uikit::ActiveDialogBrush) DeleteObject(uikit::ActiveDialogBrush);
  // A COLORREF holds blue, green and red from the high byte down, so 0xFAF5F5 is red 245, green
  // 245, blue 250.
  uikit::ActiveDialogBrush = CreateSolidBrush(0xFAF5F5);
  themeReady_ = true;
  editorlog::Log(L"[Host] 테마=%s (모드 %d)", theme_.dark ? L"dark" : L"light", theme_.mode);

  prefs_.Load();

  // The icon cache renders through the imaging layer, which needs no factories; the icon
  // documents become the program's resources here.
  uikit::RegisterIconResources();

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(101));
  wc.lpszClassName = kHostClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    editorlog::Log(L"[Host] 호스트 창 클래스 등록 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  // Created without WS_VISIBLE, as a 1 x 1 tool window far off the screen. The last argument
  // travels as the create parameter, which HostProc stores at WM_NCCREATE.
  hostWindow_ = CreateWindowExW(WS_EX_TOOLWINDOW, kHostClass, L"PellavoEditor", WS_POPUP, -32000, -32000, 1, 1,
                                nullptr, nullptr, instance_, this);
  if (!hostWindow_) {
    editorlog::Log(L"[Host] 호스트 창 생성 실패 err=%lu", static_cast<unsigned long>(GetLastError()));
    return false;
  }
  return true;
}

// Returns before the loop only when no first window opened: 0 for a cancelled or failed new image,
// 2 for a path that cannot be opened, 6 for a session. Otherwise the result is RunLoop's.
int CEditorHostApp::Run(EditorSession* session) {
  if (!session) {
    const bool reopened = OfferKeptDocuments();
    if (imagePath_.empty() && reopened) {
      editorlog::Log(L"[Host] 보관된 수정분을 다시 열어 새로 작성은 묻지 않는다");
    } else if (imagePath_.empty()) {
      NewImageDefaults defaults;
      defaults.width = prefs_.newWidth;
      defaults.height = prefs_.newHeight;
      defaults.background = prefs_.newBackground;
      defaults.customColor = prefs_.newCustomColor;
      NewImageParams params;
      std::shared_ptr<SBgraImage> image;
      if (newimage::ShowDialog(instance_, nullptr, defaults, &params)) image = newimage::CreateImage(params, &defaults);
      bool opened = false;
      if (image) {
        editorlog::Log(L"[Editor] 호스트 새로 작성");
        opened = OpenImageWindow(std::move(image), std::wstring());
      }
      if (!opened) {
        editorlog::Log(L"[Host] 인자 없음 — [새로 작성] 취소·실패로 종료");
        return 0;
      }
    } else {
      if (!OpenFileWindow(imagePath_)) {
        const std::wstring text = std::wstring(editorlang::Lang(L"EditorCommon.LoadImageFailed")) + L"\n" + imagePath_;
        MessageBoxW(nullptr, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_OK | MB_ICONERROR);
        return 2;
      }
      if (!outFile_.empty()) {
        // OpenFileWindow reports only success, so the window is looked up again by its path; it
        // may be one that was already open.
        if (CEditorWindow* w = WindowOfFile(imagePath_)) w->forcedOutputPath = outFile_;
        editorlog::Log(L"[Host] 출력 경로 강제 %s", outFile_.c_str());
      }
    }
  } else if (!OpenSessionWindow(*session)) {
    editorlog::Log(L"[Host] PEP 세션 창 열기 실패 — 종료 코드 %d", 6);
    link_.Reply(hostWindow_, ReplyKind::Error, 0, 0, 0, 0, 6, nullptr, std::wstring());
    return 6;
  }
  return RunLoop();
}

bool CEditorHostApp::OfferKeptDocuments() {
  bool reopened = false;
  for (const editorrecovery::KeptDocument& kept : editorrecovery::List()) {
    const std::wstring shown = kept.name.empty() ? std::wstring(editorlang::Lang(L"Editor.Untitled")) : kept.name;
    const std::wstring text = std::wstring(editorlang::Lang(L"Editor.RecoverAsk")) + L"\n" + shown;
    const int answer =
        MessageBoxW(nullptr, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_YESNO | MB_ICONQUESTION);
    editorlog::Log(L"[Host] 보관된 수정분 %s — %s", kept.picture.c_str(), answer == IDYES ? L"다시 연다" : L"휴지통으로");
    if (answer != IDYES) {
      editorrecovery::Remove(kept, true);
      continue;
    }
    std::shared_ptr<SBgraImage> image = ImageWriter::LoadFile(kept.picture);
    // Opened again, the edits are as unsaved as they were; a picture that cannot be read stays
    // for a later start.
    if (!image || !OpenImageWindow(std::move(image), kept.name)) continue;
    if (CEditorWindow* w = windows_.empty() ? nullptr : windows_.back().get()) w->MarkModified();
    // The kept copy is removed only after the picture has been opened and marked modified, so a
    // failed open leaves it in place for another start.
    editorrecovery::Remove(kept, false);
    reopened = true;
  }
  return reopened;
}

int CEditorHostApp::RunLoop() {
  if (windows_.empty()) return 0;
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    // Windows retired during this message are deleted here, after DispatchMessageW has returned,
    // so no window object is destroyed while its own code may still be on the stack.
    retired_.clear();
  }
  retired_.clear();
  return static_cast<int>(msg.wParam);
}

// With tries = 5 it sleeps four times for 10 ms, not after the last attempt. When the clipboard
// never opens, the held image is dropped instead of rendered.
void CEditorHostApp::SettlePendingClipboard(int tries) {
  if (!ClipboardWriter::HasHeldImage()) return;
  for (int i = 0; i < tries; ++i) {
    if (OpenClipboard(hostWindow_)) {
      ClipboardWriter::RenderHeldPng();
      CloseClipboard();
      return;
    }
    if (i + 1 < tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ClipboardWriter::DropHeldImage();
}

// The order matters. The session closes first, while its window can still supply the size and
// modified state for the Closed reply. The clipboard and the reply queue are settled while
// hostWindow_ exists, since both were given that handle. GDI+ is shut down after the windows,
// icons and fonts are released, and COM goes last.
void CEditorHostApp::Shutdown() {
  if (shutDown_) return;
  // Set before the work starts, so a nested call or the destructor's call returns at once.
  shutDown_ = true;
  CloseSession();
  for (auto& w : windows_) w->CloseByOwner();
  windows_.clear();
  retired_.clear();
  EmojiCache::Free();
  SettlePendingClipboard(5);
  if (ReplyQueue* queue = ReplyQueue::Existing()) queue->Drain(30000, true);
  if (hostWindow_) {
    DestroyWindow(hostWindow_);
    hostWindow_ = nullptr;
  }
  icons_.Clear();
  if (themeReady_) {
    if (uikit::ActiveDialogBrush) DeleteObject(uikit::ActiveDialogBrush);
    uikit::ActiveDialogBrush = nullptr;
    uikit::ActiveTheme = nullptr;
    themeReady_ = false;
  }
  uikit::ClearFontCache();
  if (gdiplusStarted_) {
    Gdiplus::GdiplusShutdown(static_cast<ULONG_PTR>(gdiplusToken_));
    g_gdiplusProcessStarted = false;
    gdiplusStarted_ = false;
  }
  if (comInitialised_) {
    CoUninitialize();
    comInitialised_ = false;
  }
}
