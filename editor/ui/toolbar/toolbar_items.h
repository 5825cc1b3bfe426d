#pragma once
// The toolbar's 27 items: their icons, labels, shortcut texts, tool flags, separators and label
// groups, and which item shows a tool as the current one.
#include <string>

#include "platform/win/types.h"

struct SToolbarItemDef {
  std::uint32_t index;
  std::uint32_t icon;  // the resource RCDATA 300 + icon
  const wchar_t* key;
  bool tool;
  bool separator;
};

namespace edtoolbar {

extern const SToolbarItemDef kToolbarItems[27];
// The group whose labels go together when the strip is too narrow (0..4).
int LabelGroup(int item);
// The display text of the item's keyboard shortcut, empty when it has none.
const wchar_t* ToolbarShortcutText(int item);
// The item that shows the tool as current; 27 when none does.
int ToolbarItemForTool(int tool);
// Whether the item is the tool item of the current tool (the active look).
bool ItemActive(int item, int currentTool);

}  // namespace edtoolbar
