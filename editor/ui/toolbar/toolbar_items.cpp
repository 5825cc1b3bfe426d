// The item table and its small look-ups.
#include "editor/ui/toolbar/toolbar_items.h"

namespace edtoolbar {

// clang-format off
const SToolbarItemDef kToolbarItems[27] = {
    {0, 26, L"Editor.ItemNew", false, false},
    {1, 1, L"Editor.ItemOpen", false, false},
    {2, 17, L"Editor.ItemSave", false, true},
    {3, 18, L"Editor.ItemSaveAs", false, false},
    {4, 20, L"Editor.ItemCopy", false, false},
    {5, 19, L"Editor.ItemPrint", false, false},
    {6, 0, L"Editor.ItemPin", false, false},
    {7, 12, L"EditorDraw.Undo", false, true},
    {8, 13, L"EditorDraw.Redo", false, false},
    {9, 23, L"Editor.ItemFlipH", false, true},
    {10, 24, L"Editor.ItemFlipV", false, false},
    {11, 16, L"Editor.ItemRotate", false, false},
    {12, 15, L"Editor.ItemCrop", true, false},
    {13, 22, L"Editor.ItemMosaic", true, false},
    {14, 21, L"Editor.ItemResize", false, false},
    {15, 2, L"EditorDraw.Select", true, true},
    {16, 3, L"EditorDraw.Pen", true, false},
    {17, 4, L"EditorDraw.Highlighter", true, false},
    {18, 5, L"EditorDraw.Line", true, false},
    {19, 6, L"EditorDraw.Arrow", true, false},
    {20, 7, L"EditorDraw.Rect", true, false},
    {21, 8, L"EditorDraw.Ellipse", true, false},
    {22, 9, L"EditorDraw.Number", true, false},
    {23, 10, L"EditorDraw.Text", true, false},
    {24, 25, L"Editor.ItemEmoji", true, false},
    {25, 11, L"EditorDraw.Eraser", true, false},
    {26, 14, L"EditorDraw.ClearAll", false, false},
};
// clang-format on

int LabelGroup(int item) {
  // The cut points match the separator flags in the table: items 2, 7, 9 and 15 each begin a
  // group, so moving an item means changing both. LayoutStrip drops labels from group 0 upwards,
  // so the drawing tools of group 4 keep theirs longest.
  if (item <= 1) return 0;
  if (item <= 6) return 1;
  if (item <= 8) return 2;
  if (item <= 14) return 3;
  return 4;
}

// Display text only, used for the tooltip; no key is handled here. The default gives an empty
// literal rather than null, so the result can go straight into a std::wstring.
const wchar_t* ToolbarShortcutText(int item) {
  switch (item) {
    case 0: return L"Ctrl+N";
    case 1: return L"Ctrl+O";
    case 2: return L"Ctrl+S";
    case 3: return L"Ctrl+Shift+S";
    case 4: return L"Ctrl+C";
    case 5: return L"Ctrl+P";
    case 7: return L"Ctrl+Z";
    case 8: return L"Ctrl+Y";
    case 11: return L"R";
    case 12: return L"C";
    case 15: return L"Esc";
    case 16: return L"P";
    case 23: return L"T";
    case 24: return L"E";
    default: return L"";
  }
}

int ToolbarItemForTool(int tool) {
  // Tools 0 to 8 lie in table order from item 15, so tool 8 gives item 23. The later tools break
  // that order and are mapped one by one.
  if (tool >= 0 && tool <= 8) return 15 + tool;
  switch (tool) {
    case 9: return 25;
    case 10: return 24;
    case 11:
    // Two tools share item 13, so it looks active for either.
    case 12: return 13;
    case 13: return 12;
    // 27 is one past the last index, so ItemActive can match it with no item.
    default: return 27;
  }
}

bool ItemActive(int item, int currentTool) {
  // The range test must come before the table is indexed.
  return item >= 0 && item < 27 && kToolbarItems[item].tool && ToolbarItemForTool(currentTool) == item;
}

}  // namespace edtoolbar
