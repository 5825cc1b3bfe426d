#pragma once
// Shared pieces of the album suite: the recording doubles' calls, file helpers and the window
// fixture with the test hooks on.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/commands/navigation/window_fixture.h"
#include "viewer/app/app_context.h"
#include "viewer/metadata/meta_edit.h"

namespace albumtest {

struct Calls {
  std::vector<std::wstring> removedTargets;
  std::vector<std::vector<int>> removedRows;
  int removedCurrent = 0;
  std::vector<std::pair<std::wstring, int>> reenums;
  // The name prompt's answer: accepted with this text, or cancelled when empty optional.
  bool promptAccepts = false;
  std::wstring promptText;
  std::wstring promptProposed;
  int prompts = 0;
  // The options dialog double: edits the settings with this and answers it.
  std::function<bool(vrellcore::Settings&)> optionsEdit;
  int optionsShown = 0;
  int classicVerbRuns = 0;
  // The rating writer double.
  std::map<std::wstring, std::pair<int, std::wstring>> ratings;
  bool ratingWriteFails = false;
  int ratingWrites = 0;
  // The resource dialogs run, and their records as primed.
  std::vector<int> dialogIds;
  metaedit::DateDialogParams dateDialog;
  metaedit::GpsDialogParams gpsDialog;
};
Calls& Recorded();

inline std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}
inline bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}
inline std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

class AlbumWindow : public cmdtest::WindowTest {
 protected:
  void SetUp() override {
    cmdtest::WindowTest::SetUp();
    Recorded() = Calls{};
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
  void TearDown() override {
    setenv("PELLAVO_TEST_SHELL_RECORD", "1", 1);
    unsetenv("PELLAVO_TEST_SHELL_FAIL");
    unsetenv("PELLAVO_TEST_HOOKS");
    cmdtest::WindowTest::TearDown();
  }
  std::wstring Toast() { return ctx->notification.toastText; }
};

}  // namespace albumtest
