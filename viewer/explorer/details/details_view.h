#pragma once
// The explorer pane's details view: an owner-data list-view control that shows the up item, the
// folder and archive tiles and the pane's file rows as a report (Name, Type, Dimensions, Size,
// Modified) with a coloured type badge per row, or as a plain list in the list view mode. The
// control keeps the selection; the view records the selected files' paths so a reload puts it
// back, hands out the texts on demand and reports what the person does through its callbacks.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/list_view.h"
#include "viewer/explorer/pane/grid_tile.h"

namespace engine {
class Engine;
}

namespace explorer {

struct ListModel;

// One type-badge group: its '|'-separated upper-case extensions and its colour.
struct BadgeGroup {
  const wchar_t* types;
  COLORREF colour;
};
// The groups in the order they are tried; the last one has no types and is the default grey.
extern const BadgeGroup kBadgeGroups[10];
// The badge colour of an upper-case extension (the first group listing it, else grey).
COLORREF BadgeColour(const std::wstring& type);
// The Size column's text of a byte count: "%.2f GB", "%.1f MB" or whole KB rounded up.
std::wstring SizeText(std::uint64_t bytes);
// The Modified column's text of a local time: "YYYY-MM-DD HH:MM".
std::wstring ModifiedTimeText(int year, int month, int day, int hour, int minute);
// A width in DIP at `dpi`, rounded.
int DetailsPx(unsigned dpi, int dip);
// The sort type a click on the column asks for; -1 when the click does nothing.
int DetailsColumnSortType(int column);

struct ExpDetailsView {
  std::function<void(int index, const std::wstring& path)> onActivate;
  std::function<void()> onSelectionChanged;
  std::function<bool(unsigned key, bool ctrl, bool alt)> onKey;
  // The list's context menu at a screen point; the keyboard's request gives (-1, -1).
  std::function<void(POINT screen)> onContextMenu;
  std::function<void(int index, const std::wstring& oldPath, const std::wstring& newName)> onRename;
  std::function<bool(int index)> canRename;
  std::function<void()> onBeginDrag;
  std::function<void(int sortType)> onSortColumn;
  std::function<void(const std::wstring& path)> onOpenTile;
  std::function<void()> onUpTile;
  std::function<bool(unsigned key)> onSysKey;

  HWND parentWindow = nullptr;
  HWND window = nullptr;
  unsigned dpi = 96;
  ListModel* model = nullptr;
  engine::Engine* engine = nullptr;
  bool detailListStyle = false;
  bool dark = false;
  COLORREF backColour = RGB(255, 255, 255);
  COLORREF textColour = RGB(27, 27, 31);
  COLORREF headerTextColour = RGB(85, 85, 92);
  COLORREF headerLineColour = RGB(220, 221, 228);
  HBRUSH editBrush = nullptr;
  std::wstring renamePath;
  wchar_t textBuffers[8][96] = {};
  int nextBuffer = 0;
  std::unordered_map<int, std::wstring> modifiedCache;
  HIMAGELIST imageList = nullptr;
  std::unordered_map<std::wstring, int> badgeIndices;
  std::vector<GridTile> tiles;
  std::vector<bool> tileIsArchive;
  int folderIconIndex = -1;
  bool hasUpTile = false;
  std::wstring upTileLabel;
  std::unordered_map<int, std::wstring> selectedPaths;
  std::wstring focusedPath;
  // Whether the shown folder lies on a mount that may stall: its files' times and sizes are
  // then only those already known (decided once per folder and reload).
  std::wstring slowFolder;
  int slowFolderState = -1;  // -1 not decided, 0 no, 1 yes

  // Creates the control as a child of `parent` (hidden); false when it cannot be made.
  bool Create(HWND parent, unsigned dpi, ListModel* model, engine::Engine* engine);
  void Destroy();
  void SetDpi(int dpi);
  void ApplyTheme();
  void RebuildImageList();
  void InsertColumns();
  void Reload(bool keepSelection);
  void SetTiles(std::vector<GridTile> tiles, std::vector<bool> flags);
  // The tiles taken without telling the list control: for a caller that reloads it right after.
  void StoreTiles(std::vector<GridTile> tiles, std::vector<bool> flags);
  // The pane's up item: shown ahead of the tiles with the label.
  void SetUpItem(bool shown, const std::wstring& label);
  void SelectOnly(int index);
  std::vector<std::wstring> SelectedPaths();
  int FocusedIndex();
  // The selected files, the up item and the tiles not counted.
  int SelectedFileCount();
  // The list index of the one selected file; -1 when none or several are selected.
  int SingleSelectedIndex();
  // The list indices of the selected files, in item order.
  std::vector<int> SelectedIndices();
  bool IsIndexSelected(int index);
  // Selects exactly the files of these list indices; the lowest of their items gets the focus
  // and is scrolled into view.
  void SelectIndices(const std::vector<int>& indices);
  // Selects and focuses leading item `item` (the up item or a tile) alone, scrolled into view.
  void FocusLeadingItem(int item);
  // The item under a point of the client area; -1 off the items.
  int ItemAt(POINT client);
  // The item's bounds in the client area; false when it has none.
  bool ItemBounds(int item, RECT* bounds);
  bool OnNotify(const NMHDR* header, LRESULT* result);
  static LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR refData);

  // The number of items ahead of the file rows: the up item and the tiles.
  int LeadingCount() const;
  void CaptureSelection();
  void RestoreSelection();
  int ItemOfPath(const std::wstring& path, const std::unordered_map<std::wstring, int>& paths,
                 const std::unordered_map<int, int>& rows) const;
  void ActivateTile(int item);
  // The name the first column shows for an item (the up item's label, a tile's or a file's name).
  std::wstring NameOfItem(int item) const;
  // The item the typed text of a type-ahead names (LVN_ODFINDITEMW): the next one from the
  // focused item, wrapping, whose name starts with it in any letter case; -1 when none does.
  int FindTyped(const NMLVFINDITEMW& find) const;
  const std::wstring& ModifiedText(int index, const std::wstring& path);
  int BadgeIndex(const std::wstring& text);
  static HBITMAP MakeBadgeBitmap(int size, const std::wstring& text, COLORREF colour);
  static HBITMAP MakeFolderBitmap(int size);
  LRESULT PaintHeaderItem(NMCUSTOMDRAW* draw);

 private:
  // The file-list index of an item; -1 for a leading item, a negative one or without a model.
  int IndexOfItem(int item) const;
  std::wstring PathOfIndex(int index) const;
  void FillDisplayInfo(NMLVDISPINFOW* info);
  bool OnSlowMount(const std::wstring& path);
  void SetAllStates(UINT state, UINT mask);
  // OnNotify's handlers (details_notify.cpp); `leading` is LeadingCount().
  LRESULT OnBeginLabelEdit(const NMLVDISPINFOW& info, int leading);
  void OnEndLabelEdit(const NMLVDISPINFOW& info, int leading);
  bool OnListKeyDown(const NMLVKEYDOWN& key, int leading);
  void OnItemChanged(const NMLISTVIEW& change, int leading);
  void OnItemDoubleClick(int item, int leading);
};

// The pane's one details view.
ExpDetailsView& Details();

}  // namespace explorer
