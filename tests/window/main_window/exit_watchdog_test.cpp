// The exit watchdog ends a process whose archive call stays stuck after the window's saves,
// or that a signal asked to end (whatever a worker or the UI thread is stuck in), never
// while a user write runs. The exit status keeps the low 8 bits of 0x5851.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/archive/backend.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/user_write_guard.h"
#include "viewer/window/app_window.h"

using app::AppContext;
using foundation::UserWriteGuard;

namespace {

using namespace std::chrono_literals;

constexpr int kLowByteOfExitCode = 0x5851 & 0xFF;

class ExitWatchdogDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ExitWatchdogDeathTest, StuckCallAfterTheSavesEndsTheProcess) {
  EXPECT_EXIT(
      {
        // The window's destruction arms the watchdog and reports its saves done.
        testenv::EnsureQtApp();
        window::RegisterMainWindowClass(nullptr);
        AppContext ctx;
        HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
        if (!hwnd) std::exit(3);
        vrellarc::detail::BeginBackendCall();  // a call that never returns
        DestroyWindow(hwnd);
        if (!window::ExitWatchdogArmed()) std::exit(4);
        std::this_thread::sleep_for(20s);
        std::exit(0);
      },
      ::testing::ExitedWithCode(kLowByteOfExitCode), "");
}

TEST_F(ExitWatchdogDeathTest, SigtermEndsTheProcessWhateverAWorkerIsStuckIn) {
  EXPECT_EXIT(
      {
        testenv::EnsureQtApp();
        plat::InstallSessionEndHandling();
        window::RegisterMainWindowClass(nullptr);
        AppContext ctx;
        HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
        if (!hwnd) std::exit(3);
        raise(SIGTERM);  // closes the window through the session end; its loop then ends
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
        if (!plat::SessionEndStarted()) std::exit(4);
        if (!window::ExitWatchdogArmed()) std::exit(5);
        // The shutdown joins a worker stuck in something that is no archive call.
        std::thread stuck([] { std::this_thread::sleep_for(20s); });
        stuck.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(kLowByteOfExitCode), "");
}

TEST_F(ExitWatchdogDeathTest, SigtermEndsTheProcessWhenTheUiThreadItselfIsStuck) {
  EXPECT_EXIT(
      {
        testenv::EnsureQtApp();
        plat::InstallSessionEndHandling();
        window::RegisterMainWindowClass(nullptr);
        AppContext ctx;
        HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
        if (!hwnd) std::exit(3);
        raise(SIGTERM);
        // The UI thread never reads the signal's notice: no session end, no window
        // destruction, and still the process ends after the grace.
        std::this_thread::sleep_for(20s);
        std::exit(plat::SessionEndStarted() ? 4 : 0);
      },
      ::testing::ExitedWithCode(kLowByteOfExitCode), "");
}

TEST_F(ExitWatchdogDeathTest, RunningUserWriteDefersTheEnd) {
  // The death test runs this body again in a fresh process: the parent's path travels in
  // the environment so that both look at the same file.
  if (!std::getenv("MW_WATCHDOG_MARKER"))
    setenv("MW_WATCHDOG_MARKER", (testenv::MakeTempDir("watchdog") + "/written").c_str(), 1);
  const std::string marker = std::getenv("MW_WATCHDOG_MARKER");
  EXPECT_EXIT(
      {
        vrellarc::detail::BeginBackendCall();
        window::ArmExitWatchdog(false);
        window::NoteUiWritesDone();
        std::thread writer([&marker] {
          UserWriteGuard guard;
          std::this_thread::sleep_for(4500ms);  // still writing when the call has been stuck long enough
          std::ofstream(marker) << "done";
        });
        writer.join();
        std::this_thread::sleep_for(20s);
        std::exit(0);
      },
      ::testing::ExitedWithCode(kLowByteOfExitCode), "");
  // The process ended only after the write had finished.
  std::ifstream in(marker);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "done");
}

TEST_F(ExitWatchdogDeathTest, FinishedCallsLeaveTheProcessAlone) {
  EXPECT_EXIT(
      {
        const int slot = vrellarc::detail::BeginBackendCall();
        vrellarc::detail::EndBackendCall(&slot);
        window::ArmExitWatchdog(false);
        window::ArmExitWatchdog(false);  // armed once per process
        window::NoteUiWritesDone();
        std::this_thread::sleep_for(4s);
        std::exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
