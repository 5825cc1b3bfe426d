#pragma once
// The base of the options dialog's pages. A page is built with the dialog, gets its window
// only when first shown (Create, then Load), and writes its controls back on OK (Save), or,
// never shown, runs SaveUnopened instead.
#include <string>

#include "platform/window/dialog.h"

namespace vrellcore {
struct Settings;
}

namespace options {

class OptionsPage {
 public:
  OptionsPage(const wchar_t* titleKey, const wchar_t* pageId) : titleKey_(titleKey), pageId_(pageId) {}
  virtual ~OptionsPage();
  OptionsPage(const OptionsPage&) = delete;
  OptionsPage& operator=(const OptionsPage&) = delete;

  // Makes the page dialog as a child of the container at `area`; false when it cannot.
  virtual bool Create(HWND container, HINSTANCE instance, const RECT* area) = 0;
  virtual void Load(const vrellcore::Settings& settings) = 0;
  virtual void Save(vrellcore::Settings& settings) = 0;
  // At dialog start, for every page but the one shown first.
  virtual void Prepare(vrellcore::Settings&) {}
  // On OK, in place of Save, for a page whose window was never made.
  virtual void SaveUnopened(vrellcore::Settings&) {}
  // On a page switch: the page's not yet saved state into a scratch copy.
  virtual void ExportPending(vrellcore::Settings&) {}
  // The newly shown page sees the scratch copy with the other pages' pending state.
  virtual void OnShown(const vrellcore::Settings&) {}
  // After a language change: the texts again (the page's own rows first).
  virtual void Relocalize() = 0;

  const wchar_t* TitleKey() const { return titleKey_; }
  const wchar_t* PageId() const { return pageId_; }
  HWND Window() const { return window_; }
  int DialogId() const { return dialogId_; }

 protected:
  // Creates the page dialog `dialogId` in `container` at `area` and localises it; false
  // (no window) when the dialog cannot be made.
  bool CreatePageDialog(HWND container, HINSTANCE instance, const RECT* area, int dialogId);
  // Localises the page's own rows again when it has a window.
  void RelocalizeOwnRows();
  // Destroys the page window while the page is whole (pages whose messages use their own
  // members call it from their destructor).
  void DestroyPageWindow();
  // A message of the page window; true when handled (result in `result`).
  virtual bool OnPageMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

  HWND window_ = nullptr;
  int dialogId_ = 0;

 private:
  // Routes the page window's messages through OnPageMessage first.
  void InstallSubclass();
  static LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  WNDPROC previousProc_ = nullptr;
  const wchar_t* titleKey_;
  const wchar_t* pageId_;
};

}  // namespace options
