#pragma once
// Shared pieces of the album suite: the recording doubles' calls, file helpers and the window
// fixture with the test hooks on.
#include "platform/window/dialog.h"
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/support/file_helpers.h"
#include "tests/commands/navigation/window_fixture.h"
#include "viewer/app/app_context.h"
#include "viewer/metadata/meta_edit.h"

namespace albumtest {

struct Calls {
  // The options dialog, from its shown hook: edits the settings with this; true presses OK.
  std::function<bool(vrellcore::Settings&)> optionsEdit;
  int optionsShown = 0;
  // The rating writer double.
  std::map<std::wstring, std::pair<int, std::wstring>> ratings;
  bool ratingWriteFails = false;
  int ratingWrites = 0;
  // The resource dialogs run (their procedures are this suite's), and their records as primed.
  std::vector<int> dialogIds;
  metadata::DateDialogParams dateDialog;
  metadata::GpsDialogParams gpsDialog;
};
Calls& Recorded();

using testfiles::Exists;
using testfiles::Read;
using testfiles::W;
using testfiles::Write;

class AlbumWindow : public cmdtest::WindowTest {
 protected:
  void SetUp() override {
    cmdtest::WindowTest::SetUp();
    Recorded() = Calls{};
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    // Template dialogs are answered instead of shown; the date and GPS dialogs (211, 212) get
    // plain templates, their procedures being this suite's.
    setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
    for (int id : {211, 212}) {
      if (plat::HasDialogResource(id)) continue;
      plat::DialogTemplateWriter t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 200, 100, L"edit", 9, L"Sans");
      t.Add(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 10, 70, 50, 14, IDOK, kDialogClassButton, L"OK");
      t.Add(WS_CHILD | WS_VISIBLE, 70, 70, 50, 14, IDCANCEL, kDialogClassButton, L"Cancel");
      plat::RegisterDialogResource(id, t.Bytes().data(), t.Bytes().size());
    }
  }
  // The entry of path is (still) listed.
  bool Listed(const std::string& path) { return ctx->fileList.IndexOf(W(path)) >= 0; }
  void TearDown() override {
    setenv("PELLAVO_TEST_SHELL_RECORD", "1", 1);
    unsetenv("PELLAVO_TEST_SHELL_FAIL");
    unsetenv("PELLAVO_TEST_HOOKS");
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    cmdtest::WindowTest::TearDown();
  }
  std::wstring Toast() { return ctx->notification.toastText; }
};

}  // namespace albumtest
