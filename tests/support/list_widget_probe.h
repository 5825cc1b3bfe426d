#pragma once
// What the widget of a report list view shows, read from the widget itself (as a person sees
// it) for tests outside the platform layer: its rows, its grid lines, a shown cell's text and
// whether it has an icon.
#include <string>

#include "platform/win/types.h"

namespace testenv {

struct ListWidgetFacts {
  bool found = false;  // the list's widget is an owner-data table
  int rows = 0;
  bool grid = false;
};

ListWidgetFacts ProbeListWidget(HWND list);
// The text the widget shows in a cell, and whether the cell shows an icon.
std::wstring ListWidgetCell(HWND list, int row, int column);
bool ListWidgetCellHasIcon(HWND list, int row, int column);

}  // namespace testenv
