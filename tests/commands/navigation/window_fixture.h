#pragma once
// The real main window over the real engine and file list, headless, for the command tests.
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
};

}  // namespace cmdtest
