// The host's editor windows: which window an image or file opens in, the listener slots, and
// the end of a window.
#include <algorithm>

#include "editor/app/host_app.h"
#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/base/editor_path.h"
#include "editor/document/clipboard_writer.h"
#include "editor/ui/editor_window.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"

// The caller owns the returned object, which is not in windows_ yet. The openers wrap it in a
// unique_ptr at once and pass it to Adopt only when its content has loaded.
CEditorWindow* CEditorHostApp::NewEditorWindow() {
  auto window = std::make_unique<CEditorWindow>();
  if (!window->Create(instance_, &theme_, &icons_, &prefs_, this)) {
    editorlog::Log(L"[Editor] CEditorWindow::Create 실패");
    return nullptr;
  }
  return window.release();
}

CEditorWindow* CEditorHostApp::WindowOfFile(const std::wstring& path) const {
  for (const auto& w : windows_) {
    // Windows without a file path never match, so several unnamed images can be open side by side.
    if (!w->filePath.empty() && editorpath::SameFile(w->filePath, path)) return w.get();
  }
  return nullptr;
}

void CEditorHostApp::Adopt(std::unique_ptr<CEditorWindow> window) {
  CEditorWindow* w = window.get();
  // Listed before it is shown, so a lookup made during ShowPlaced already finds it. The move
  // empties the parameter, hence the raw pointer taken first.
  windows_.push_back(std::move(window));
  w->ShowPlaced();
  editorlog::Log(L"[Editor] 창 개수=%d", static_cast<int>(windows_.size()));
}

// True also when a window already has that file: it is brought forward and the passed image is not
// used. An empty name skips the search and gets a new window.
bool CEditorHostApp::OpenImageWindow(std::shared_ptr<SBgraImage> image, const std::wstring& name) {
  if (!image || !image->Valid()) {
    editorlog::Log(L"[Editor] 열기: 확정 픽셀이 없다 — 생략");
    return false;
  }
  if (!name.empty()) {
    if (CEditorWindow* open = WindowOfFile(name)) {
      editorlog::Log(L"[Editor] 기존 창 앞으로 %s", name.c_str());
      open->Activate();
      return true;
    }
  }
  std::unique_ptr<CEditorWindow> window(NewEditorWindow());
  if (!window) return false;
  // Read before std::move(image) gives the pointer away, since the failure log needs both.
  const int width = image->width, height = image->height;
  if (!window->OpenSharedImage(std::move(image), name)) {
    editorlog::Log(L"[Editor] OpenImage 실패 %dx%d", width, height);
    window->CloseByOwner();
    return false;
  }
  Adopt(std::move(window));
  return true;
}

bool CEditorHostApp::OpenFileWindow(const std::wstring& path) {
  if (path.empty()) return false;
  if (CEditorWindow* open = WindowOfFile(path)) {
    editorlog::Log(L"[Editor] 기존 창 앞으로 %s", path.c_str());
    open->Activate();
    return true;
  }
  std::unique_ptr<CEditorWindow> window(NewEditorWindow());
  if (!window) return false;
  if (!window->OpenFile(path)) {
    editorlog::Log(L"[Editor] 파일 열기 실패: %s", path.c_str());
    window->CloseByOwner();
    return false;
  }
  Adopt(std::move(window));
  return true;
}

bool CEditorHostApp::OpenSessionWindow(EditorSession& session) {
  std::unique_ptr<CEditorWindow> window(NewEditorWindow());
  if (!window) return false;
  window->sessionDisplayName = session.displayName;
  if (link_.topmost) SetWindowPos(window->Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const int width = session.image.width, height = session.image.height;
  if (!window->OpenImage(session, session.outputPath)) {
    editorlog::Log(L"[Editor] OpenImage 실패 (PEP) %dx%d", width, height);
    window->CloseByOwner();
    return false;
  }
  // Flags containing the value 4 leave protectedSource unset: 5 & 4 is 4, so the step is skipped,
  // while 3 & 4 is 0, so the full path is stored.
  if (!session.sourcePath.empty() && (session.flags & 4) == 0) {
    window->protectedSource = editorpath::FullPath(session.sourcePath);
    if (!window->protectedSource.empty()) editorlog::Log(L"[Editor] 보호 원본 %s", window->protectedSource.c_str());
  }
  // Set after OpenImage has succeeded and before Adopt shows the window, because OnOpened, OnSaved
  // and OnCopyData act only for the window stored here. A failed open thus leaves no session
  // window for CloseSession to report.
  sessionWindow_ = window.get();
  saveCount_ = 0;
  AdmitWindowOnViewerLink(window->Hwnd());
  Adopt(std::move(window));
  return true;
}

void CEditorHostApp::ShowOpenDialog(HWND owner) {
  plat::OpenDialogRequest request;
  request.filters = {{L"PNG · JPG · BMP · GIF · TIFF · WEBP", L"*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff;*.webp"},
                     {L"*.*", L"*.*"}};
  request.typeIndex = 1;
  request.owner = owner;
  editorlog::Log(L"[Editor] 열기 대화상자");
  const plat::OpenDialogAnswer answer = plat::ShowOpenDialog(request);
  if (!answer.accepted || answer.paths.empty()) {
    editorlog::Log(L"[Editor] 열기 취소");
    return;
  }
  // Only the first path is opened, even when the answer holds several.
  const std::wstring& path = answer.paths.front();
  editorlog::Log(L"[Editor] 열기 → %s", path.c_str());
  if (!OpenFileWindow(path)) {
    const std::wstring text = std::wstring(editorlang::Lang(L"EditorCommon.LoadImageFailed")) + L"\n" + path;
    MessageBoxW(owner, text.c_str(), editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_OK | MB_ICONERROR);
  }
}

// Prefers the thread's active window, then the foreground window, if it is one of the host's;
// otherwise the last one added. Without windows the result is null, so a message box shown with it
// has no owner.
HWND CEditorHostApp::ActiveEditorWindow() const {
  for (HWND candidate : {GetActiveWindow(), GetForegroundWindow()}) {
    if (!candidate) continue;
    for (const auto& w : windows_) {
      if (w->Hwnd() == candidate) return candidate;
    }
  }
  return windows_.empty() ? nullptr : windows_.back()->Hwnd();
}

// Reads the size, modified state and copy path from the object, so window must still exist; the
// reply itself carries no window handle.
void CEditorHostApp::SendClosed(CEditorWindow* window) {
  const SIZE size = window->ImageSize();
  link_.Reply(hostWindow_, ReplyKind::Closed, window->IsModified() ? 1 : 0, static_cast<std::uint32_t>(size.cx),
              static_cast<std::uint32_t>(size.cy), static_cast<std::uint32_t>(saveCount_), 0, nullptr,
              window->lastCopyPath);
}

void CEditorHostApp::CloseSession() {
  if (!sessionWindow_) return;
  CEditorWindow* window = sessionWindow_;
  // OnClosing compares its argument with sessionWindow_, so it runs before that is cleared.
  // Clearing it before SendClosed means OnWindowGone later finds no session window and sends no
  // second Closed reply.
  OnClosing(window);
  sessionWindow_ = nullptr;
  SendClosed(window);
}

// The pointer comes from a posted message and may be out of date, so it is only compared, not
// followed, until it is found in windows_. A live handle then means a newer object has the same
// address.
void CEditorHostApp::OnWindowGone(CEditorWindow* window) {
  const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.get() == window; });
  if (it == windows_.end()) return;
  if (window->Hwnd() && IsWindow(window->Hwnd())) {
    editorlog::Log(L"[Editor] 닫힘 통보 무시 — 창이 아직 살아 있다 (주소 재사용)");
    return;
  }
  // Ownership is moved out before the erase, so the object survives for SendClosed and then waits
  // in retired_ until RunLoop clears it.
  std::unique_ptr<CEditorWindow> gone = std::move(*it);
  windows_.erase(it);
  editorlog::Log(L"[Editor] 창 개수=%d", static_cast<int>(windows_.size()));
  if (gone.get() == sessionWindow_) {
    sessionWindow_ = nullptr;
    SendClosed(gone.get());
  }
  retired_.push_back(std::move(gone));
  if (windows_.empty() && !quitPosted_) {
    quitPosted_ = true;
    editorlog::Log(L"[Host] 마지막 편집기 창 닫힘 — 종료");
    PostQuitMessage(0);
  }
}

void CEditorHostApp::OnWindowDestroyed(CEditorWindow* window) {
  // Only posts, because the window that reports its end may still be running its own code.
  // OnWindowGone does the removal later, from the message loop.
  PostMessageW(hostWindow_, kMsgWindowGone, reinterpret_cast<WPARAM>(window), 0);
}

void CEditorHostApp::OnPinRequested(std::shared_ptr<SBgraImage> image) {
  editorlog::Log(L"[Editor] 핀 요청 무시 — 펠라보 편집기에는 핀 창이 없다 (%dx%d)", image ? image->width : 0,
                 image ? image->height : 0);
}

void CEditorHostApp::OnCopyImage(std::shared_ptr<SBgraImage> image) {
  if (!image || !image->Valid()) return;
  std::wstring error;
  const int width = image->width, height = image->height;
  if (ClipboardWriter::CopyImage(image, hostWindow_, &error)) {
    editorlog::Log(L"[Editor] 복사됨 %dx%d", width, height);
    return;
  }
  editorlog::Log(L"[Editor] 복사 실패: %s", error.c_str());
  // An empty error text falls back to the clipboard-busy message.
  MessageBoxW(ActiveEditorWindow(), error.empty() ? editorlang::Lang(L"EditorCommon.ClipboardBusy") : error.c_str(),
              editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_OK | MB_ICONWARNING);
}

void CEditorHostApp::OnSaved(CEditorWindow* window, const std::wstring& path) {
  editorlog::Log(L"[Host] 저장됨 %s", path.c_str());
  if (!window || window != sessionWindow_) return;
  // Counted before the reply is built, so the first save reports 1.
  ++saveCount_;
  const SIZE size = window->ImageSize();
  // The reply carries 2 when the saved path is the same file as lastCopyPath, otherwise 0.
  const bool copy = !window->lastCopyPath.empty() && editorpath::SameFile(path, window->lastCopyPath);
  link_.Reply(hostWindow_, ReplyKind::Saved, copy ? 2 : 0, static_cast<std::uint32_t>(size.cx),
              static_cast<std::uint32_t>(size.cy), static_cast<std::uint32_t>(saveCount_), 0, window->Hwnd(), path);
}

void CEditorHostApp::OnOpened(CEditorWindow* window) {
  if (!window || window != sessionWindow_) return;
  const SIZE size = window->ImageSize();
  link_.Reply(hostWindow_, ReplyKind::Opened, 0, static_cast<std::uint32_t>(size.cx), static_cast<std::uint32_t>(size.cy),
              static_cast<std::uint32_t>(saveCount_), 0, window->Hwnd(), std::wstring());
}

// Gives the replying process permission to take the foreground. CloseSession calls it ahead of the
// Closed reply, so the permission is in place when that reply arrives.
void CEditorHostApp::OnClosing(CEditorWindow* window) {
  if (!window || window != sessionWindow_ || link_.replyPid == 0) return;
  const BOOL allowed = AllowSetForegroundWindow(link_.replyPid);
  editorlog::Log(L"[Host] PEP AllowSetForegroundWindow(%lu)=%d", static_cast<unsigned long>(link_.replyPid), allowed);
}

// The result is dropped, so a failed open shows only in the log.
void CEditorHostApp::OnOpenImage(std::shared_ptr<SBgraImage> image) { OpenImageWindow(std::move(image), std::wstring()); }

void CEditorHostApp::OnOpenFileRequested() { ShowOpenDialog(ActiveEditorWindow()); }
