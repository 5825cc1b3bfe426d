#pragma once
// The real program started in explorer mode with the test hooks on: the explorer's values it
// keeps between starts (favourites, recent folders, the last folder, the views) are forgotten
// before and after each test, so every test starts as a first run of the pane.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "core/base/regsettings.h"
#include "tests/app/viewer_process.h"

namespace testapp {

inline void ForgetExplorerPaneValues() {
  for (const wchar_t* name : {L"FavSeeded", L"FavDir0", L"LastFolder", L"StartView", L"ViewMode"})
    SetExplorerValue(name, std::nullopt);
  for (int i = 0; i < 64; ++i) SetExplorerValue((L"RecentDir" + std::to_wstring(i)).c_str(), std::nullopt);
}

class ExplorerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(regsettings::WriteDword(L"UiMode", 1));
    ForgetExplorerPaneValues();
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_HOOKS");
    ForgetExplorerPaneValues();
    regsettings::WriteDword(L"UiMode", 0);
  }
};

}  // namespace testapp
