#pragma once
// The real main window over the real engine and file list, headless, for the command tests.
#include <cstdio>
#include <string>

#include "tests/support/viewer_window_test.h"
#include "viewer/window/opening/opening.h"

namespace cmdtest {

using testwin::Pump;

inline std::string MakeFolder(const char* hint, int n) { return testwin::MakeJpegFolder(hint, n); }

class WindowTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
  }

  // Opens file `index` (1-based) of the folder and waits until it is on screen in its listing.
  void OpenAndSettle(const std::string& dir, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "/img%02d.jpg", number);
    const std::wstring path = enginetest::Wide(dir + name);
    appwindow::OpenFile(*ctx, path, appwindow::OpenIntent::User);
    ASSERT_TRUE(Shows(path, number - 1));
  }
};

}  // namespace cmdtest
