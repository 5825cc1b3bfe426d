// Recording stand-ins of the list-maintenance commands the delete commands call.
#include <string>
#include <vector>

#include "tests/commands/delete/delete_fixture.h"
#include "viewer/commands/commands.h"

namespace deltest {
ListCalls& Calls() {
  static ListCalls calls;
  return calls;
}
}  // namespace deltest

void commands::RemoveTargetFromList(AppContext&, const CommandTarget& target) {
  deltest::Calls().removedTargets.push_back(target.path);
}
void commands::RemoveEntriesFromList(AppContext&, const std::vector<int>& indices) {
  deltest::Calls().removedRows.push_back(indices);
}
void commands::ReenumerateFolderKeeping(AppContext&, const std::wstring& keepPath, int) {
  deltest::Calls().reenumKeeps.push_back(keepPath);
}
