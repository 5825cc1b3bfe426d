#pragma once
// What an editor window tells the host application.
#include <memory>
#include <string>

#include "editor/document/bgra_image.h"
#include "platform/window/window.h"

class CEditorWindow;

class CEditorWindowListener {
 public:
  virtual ~CEditorWindowListener() = default;
  // After the window's system window is gone.
  virtual void OnWindowDestroyed(CEditorWindow* window) = 0;
  virtual void OnPinRequested(std::shared_ptr<SBgraImage> image) = 0;
  virtual void OnCopyImage(std::shared_ptr<SBgraImage> image) = 0;
  // After each successful save.
  virtual void OnSaved(CEditorWindow* window, const std::wstring& path) = 0;
  // After the first paint that follows an open.
  virtual void OnOpened(CEditorWindow*) {}
  // Just before the window destroys itself.
  virtual void OnClosing(CEditorWindow*) {}
  // Every WM_COPYDATA the window receives; true when handled.
  virtual bool OnCopyData(CEditorWindow*, HWND, const COPYDATASTRUCT*) { return false; }
  virtual void OnOpenImage(std::shared_ptr<SBgraImage> image) = 0;
  virtual void OnOpenFileRequested() = 0;
};
