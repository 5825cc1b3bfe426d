#pragma once
// The state of one open options dialog and the procedures of its container and page list.
#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "viewer/options/import_undo.h"
#include "viewer/options/options_page.h"

namespace views {
struct Notification;
}  // namespace views
namespace vrellcore {
struct Settings;
}  // namespace vrellcore

namespace engine {
class Engine;
}  // namespace engine

namespace options {

// Sent by the General page to the container after the language changed; the container
// passes it on to its owner, the main window.
constexpr UINT kMsgLanguageChanged = WM_APP + 9;

struct OptionsMemory;

struct DialogState {
  vrellcore::Settings* settings = nullptr;
  OptionsMemory* memory = nullptr;
  HINSTANCE instance = nullptr;
  HWND dialog = nullptr;
  HWND listWindow = nullptr;
  std::vector<std::unique_ptr<OptionsPage>> pages;
  int shownPage = -1;
  int hotRow = -1;
  bool changed = false;
  ImportUndo importUndo;  // the settings before the first import, which Cancel puts back
  HBRUSH windowBrush = nullptr;
  HFONT listFont = nullptr;
  // Each page title's one-line width in the list font (-1 not measured yet), kept until the
  // font or the titles change.
  std::vector<int> titleWidths;
  float scale = 1.0f;
  SIZE minimumSize{0, 0};
  RECT pageArea{0, 0, 0, 0};
  RECT pageRect{0, 0, 0, 0};
  int listWidth = 0, rightMargin = 0, bottomMargin = 0, pageButtonGap = 0, okCancelGap = 0, buttonHeight = 0;
  bool firstPaintSeen = false;
  WNDPROC previousListProc = nullptr;

  void Init(HWND dialog);
  void ShowPage(int index);
  void Layout();
  void DrawListItem(const DRAWITEMSTRUCT& dis);
  void Ok();
  void Cancel();
  void ResetAll();
  void LanguageChanged();
  // The Other page's reload: Load for pages with a window, Prepare for the others.
  void ReloadPages();

 private:
  void BuildListFont();
  void FillList();
  void WriteLastPage();
};

INT_PTR ContainerDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT PageListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam);
// OptionsLastPageId when it is a REG_SZ of at most 126 bytes; empty otherwise.
std::wstring ReadLastPageId();
// The fourteen pages in list order, with what each is handed.
std::vector<std::unique_ptr<OptionsPage>> MakePages(DialogState& state, HWND owner, vrellcore::Settings& settings,
                                                    engine::Engine* engine, views::Notification* notification,
                                                    OptionsMemory& memory);

}  // namespace options
