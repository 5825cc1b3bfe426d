// The details view inside the pane: its callbacks into the pane's navigation, activation, keys
// and sort, and the theme colours the pane hands it.
#include "viewer/explorer/details/details_wire.h"

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/list_menu.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"

using app::AppContext;

namespace explorer {
namespace {

// Packs the modifiers into one number: 1 for Ctrl, 2 for Shift, 4 for Alt, so Ctrl+Shift gives 3.
// Shift is read from the key state here because the view's key callbacks don't pass it.
unsigned KeyMods(bool ctrl, bool alt) {
  return (ctrl ? 1u : 0u) | ((GetKeyState(VK_SHIFT) & 0x8000) ? 2u : 0u) | (alt ? 4u : 0u);
}

// The viewer's sort command of a sort type; the type already in force turns the order round.
unsigned SortCommand(int sortType, int current) {
  // Tested ahead of the switch, so it covers the name order too: type 2 while 2 is in force
  // reverses the list, while 1 is in force it sorts by size.
  if (sortType == current) return cmdid::kSortReverse;
  switch (sortType) {
    case 1: return cmdid::kSortDateModified;
    case 2: return cmdid::kSortSize;
    case 3: return cmdid::kSortExtension;
    default: return cmdid::kSortName;
  }
}

}  // namespace

unsigned DetailsSortCommand(int sortType, int currentSortType) { return SortCommand(sortType, currentSortType); }

bool CreateDetailsView(AppContext& ctx) {
  PaneState& pane = Pane();
  ExpDetailsView& view = Details();
  // An existing control is kept, so a repeated call just sets the callbacks and colours again. A
  // failed Create leaves before any callback is set.
  if (!view.window && !view.Create(pane.frameWindow, static_cast<unsigned>(pane.dpi), &pane.model, host::ViewerEngine(ctx)))
    return false;
  pane.detailWindow = view.window;
  // The callbacks capture nothing and look the pane's context up at each call; without a context
  // they do nothing.
  view.onSelectionChanged = [] {
    if (AppContext* c = Pane().ctx) OnViewSelectionChanged(*c);
  };
  view.onActivate = [](int given, const std::wstring& path) {
    PaneState& p = Pane();
    if (!p.ctx) return;
    // A single selected file wins over the row the view reports: given 4 with file 7 alone
    // selected activates 7. A negative answer falls back to the given index.
    const int single = SingleSelectedFileIndex();
    const int index = single >= 0 ? single : given;
    perf::Log("uimode", "list activate idx=%d %ls", index, GridFileName(path).c_str());
    p.wantShow = index;
    ActivateSelection(*p.ctx, "enter");
  };
  view.onOpenTile = [](const std::wstring& path) {
    if (AppContext* c = Pane().ctx) Navigate(*c, path);
  };
  view.onUpTile = [] {
    if (AppContext* c = Pane().ctx) GoUp(*c);
  };
  view.onKey = [](unsigned key, bool ctrl, bool alt) {
    // Plain letters and digits stay with the list control's own type-ahead.
    const bool typed = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    // Shift is not tested, so Shift+A is left to the control as well; Ctrl+A goes on to the pane.
    if (typed && !ctrl && !alt) return false;
    AppContext* c = Pane().ctx;
    return c && HandleListKey(*c, key, KeyMods(ctrl, alt), "details");
  };
  view.onSysKey = [](unsigned key) {
    AppContext* c = Pane().ctx;
    // This callback receives the key alone, so Ctrl is read here and Alt is taken as held: without
    // Ctrl or Shift the modifiers are 4.
    return c && HandleListKey(*c, key, KeyMods((GetKeyState(VK_CONTROL) & 0x8000) != 0, true), "details-sys");
  };
  view.onBeginDrag = [] {
    if (AppContext* c = Pane().ctx) BeginDragOut(*c);
  };
  view.onContextMenu = [](POINT screen) {
    if (AppContext* c = Pane().ctx) ShowListContextMenu(*c, PackScreenPoint(screen));
  };
  view.onSortColumn = [](int sortType) {
    PaneState& p = Pane();
    if (!p.frameWindow || !p.model.list) return;
    // The sort type is read at the click, not remembered, so an order changed elsewhere still
    // decides between a new sort and a reversal.
    const unsigned id = SortCommand(sortType, p.model.list->ReadOrderSettings().sortType);
    SendMessageW(p.frameWindow, WM_COMMAND, id, 0);
  };
  ApplyDetailsTheme();
  return true;
}

void ApplyDetailsTheme() {
  const PaneState& pane = Pane();
  ExpDetailsView& view = Details();
  view.dark = pane.dark;
  if (pane.dark) {
    view.backColour = pane.palette.colors[explorer::kContent];
    view.textColour = pane.palette.colors[explorer::kText];
    view.headerTextColour = pane.palette.colors[explorer::kDim];
    view.headerLineColour = pane.palette.colors[explorer::kLine];
  } else {
    view.backColour = RGB(255, 255, 255);
    view.textColour = RGB(27, 27, 31);
    view.headerTextColour = RGB(85, 85, 92);
    view.headerLineColour = RGB(220, 221, 228);
  }
  // ApplyTheme takes no arguments, so the colours must be in the view's fields before it runs.
  view.ApplyTheme();
}

}  // namespace explorer
