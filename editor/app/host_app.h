#pragma once
// The editor process's one application object: COM, GDI+, the language, the theme and the
// settings; a hidden host window that owns the clipboard and takes the host's messages; the
// list of editor windows and which one an image or file opens in; the message loop; and, in a
// viewer session, the session window and its replies.
#include <memory>
#include <string>
#include <vector>

#include "editor/app/editor_args.h"
#include "editor/base/editor_settings.h"
#include "editor/session/session_link.h"
#include "editor/ui/kit/editor_theme.h"
#include "editor/ui/kit/icon_cache.h"
#include "editor/ui/kit/ui_kit.h"
#include "editor/ui/window_listener.h"
#include "platform/window/window.h"

class CEditorWindow;

// The host window's class and its private messages.
inline constexpr const wchar_t* kHostClass = L"PellavoEditor_Host";
constexpr UINT kMsgWindowGone = WM_APP + 0x6B;  // wParam the window object

class CEditorHostApp : public CEditorWindowListener {
 public:
  CEditorHostApp();
  ~CEditorHostApp() override;
  CEditorHostApp(const CEditorHostApp&) = delete;
  CEditorHostApp& operator=(const CEditorHostApp&) = delete;

  bool Create(HINSTANCE instance, const EditorArgs& args);
  // The first window (new image, the image path, or the session's), then the loop; the exit code.
  int Run(EditorSession* session);
  // The message loop while any window is open: 0 at once without windows, else the quit's code.
  int RunLoop();
  // Idempotent; also run by the destructor.
  void Shutdown();

  CEditorWindow* NewEditorWindow();
  bool OpenImageWindow(std::shared_ptr<SBgraImage> image, const std::wstring& name);
  // Asks about each document an earlier session end kept; true when one was opened again.
  bool OfferKeptDocuments();
  bool OpenFileWindow(const std::wstring& path);
  bool OpenSessionWindow(EditorSession& session);
  void ShowOpenDialog(HWND owner);
  HWND ActiveEditorWindow() const;
  void CloseSession();
  void OnWindowGone(CEditorWindow* window);

  // CEditorWindowListener
  void OnWindowDestroyed(CEditorWindow* window) override;
  void OnPinRequested(std::shared_ptr<SBgraImage> image) override;
  void OnCopyImage(std::shared_ptr<SBgraImage> image) override;
  void OnSaved(CEditorWindow* window, const std::wstring& path) override;
  void OnOpened(CEditorWindow* window) override;
  void OnClosing(CEditorWindow* window) override;
  bool OnCopyData(CEditorWindow* window, HWND sender, const COPYDATASTRUCT* data) override;
  void OnOpenImage(std::shared_ptr<SBgraImage> image) override;
  void OnOpenFileRequested() override;

  HWND HostWindow() const { return hostWindow_; }
  std::size_t WindowCount() const { return windows_.size(); }
  CEditorWindow* WindowAt(std::size_t i) const { return windows_[i].get(); }
  CEditorWindow* SessionWindow() const { return sessionWindow_; }
  editorsettings::EditorPrefs& Prefs() { return prefs_; }
  const EditorTheme& Theme() const { return theme_; }

 private:
  static LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleHostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // An open window whose file is the same file as path, or null.
  CEditorWindow* WindowOfFile(const std::wstring& path) const;
  // Appends, shows and counts a freshly opened window.
  void Adopt(std::unique_ptr<CEditorWindow> window);
  void SendClosed(CEditorWindow* window);
  void OnEndSession(LPARAM flags);
  // Renders or drops a pending clipboard image, the clipboard opened up to `tries` times.
  void SettlePendingClipboard(int tries);

  HINSTANCE instance_ = nullptr;
  HWND hostWindow_ = nullptr;
  std::wstring imagePath_;
  std::wstring outFile_;
  std::wstring lang_;
  int themeMode_ = 2;
  SessionLink link_;
  EditorTheme theme_;
  uikit::IconCache icons_;
  editorsettings::EditorPrefs prefs_;
  std::vector<std::unique_ptr<CEditorWindow>> windows_;
  std::vector<std::unique_ptr<CEditorWindow>> retired_;
  bool comInitialised_ = false;
  bool gdiplusStarted_ = false;
  bool themeReady_ = false;
  unsigned long long gdiplusToken_ = 0;
  CEditorWindow* sessionWindow_ = nullptr;
  int saveCount_ = 0;
  bool quitPosted_ = false;
  bool shutDown_ = false;
};
