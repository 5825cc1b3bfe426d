// The views' selection as the suite sets it: the pane's selection entries answer from it.
#include <string>
#include <vector>

#include "tests/explorer/commands/commands_fixture.h"
#include "viewer/explorer/pane/pane_entries.h"

namespace cmdtest {
FakeSelection& Selection() {
  static FakeSelection s;
  return s;
}
}  // namespace cmdtest

namespace pex {
int SelectedFileCount() { return static_cast<int>(cmdtest::Selection().paths.size()); }
int SingleSelectedFileIndex() { return cmdtest::Selection().paths.size() == 1 ? cmdtest::Selection().single : -1; }
std::vector<std::wstring> SelectedPaths() { return cmdtest::Selection().paths; }
}  // namespace pex
