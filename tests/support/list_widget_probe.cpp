/*
 * Reads a list's contents through the model of its Qt table view. Each probe finds the table again
 * from the handle and returns its empty result when the widget is not a QTableView or has no
 * model.
 */
#include "tests/support/list_widget_probe.h"

#include <QTableView>

#include "platform/window/dialog_owner.h"

namespace testenv {
namespace {

// qobject_cast gives null for a null widget as well as for one of another class, so callers need a
// single check.
QTableView* TableOf(HWND list) { return qobject_cast<QTableView*>(plat::detail::WidgetOf(list)); }

}  // namespace

ListWidgetFacts ProbeListWidget(HWND list) {
  ListWidgetFacts facts;
  QTableView* table = TableOf(list);
  if (!table || !table->model()) return facts;
  facts.found = true;
  facts.rows = table->model()->rowCount();
  facts.grid = table->showGrid();
  return facts;
}

std::wstring ListWidgetCell(HWND list, int row, int column) {
  QTableView* table = TableOf(list);
  if (!table || !table->model()) return {};
  // Going through UTF-32 puts one whole code point in each wchar_t, which is 32 bits wide on
  // Linux.
  const std::u32string t = table->model()->data(table->model()->index(row, column)).toString().toStdU32String();
  return std::wstring(t.begin(), t.end());
}

bool ListWidgetCellHasIcon(HWND list, int row, int column) {
  QTableView* table = TableOf(list);
  if (!table || !table->model()) return false;
  return !table->model()->data(table->model()->index(row, column), Qt::DecorationRole).isNull();
}

}  // namespace testenv
