/*
 * Runs ShowPasswordDialog without a person: environment variables supply the answer, and the tests
 * check the result, the typed text and the remember flag, then the refusal on a worker thread when
 * no answer is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sys/password_dialog.h"

namespace {

// Holds the answer for one block and unsets both variables at its end, so the next block or test
// starts with none.
struct HookScope {
  explicit HookScope(const char* answer) {
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_PASSWORD_ANSWER", answer, 1);
  }
  ~HookScope() {
    unsetenv("PELLAVO_TEST_HOOKS");
    unsetenv("PELLAVO_TEST_PASSWORD_ANSWER");
  }
};

TEST(PasswordDialog, TestHookAnswersWithoutAPerson) {
  plat::PasswordDialogSpec spec;
  spec.maxChars = 4;
  std::wstring typed;
  bool remember = false;
  {
    HookScope hook("ok:secret");
    EXPECT_EQ(plat::ShowPasswordDialog(nullptr, spec, typed, remember), plat::PasswordDialogResult::Accepted);
    EXPECT_EQ(typed, L"secr");  // the edit's limit holds for the hook too
    EXPECT_TRUE(remember);
  }
  {
    // The three bytes are the UTF-8 form of U+D55C, so one wide character is expected, within the
    // limit of four.
    HookScope hook("ok-forget:\xED\x95\x9C");
    EXPECT_EQ(plat::ShowPasswordDialog(nullptr, spec, typed, remember), plat::PasswordDialogResult::Accepted);
    EXPECT_EQ(typed, std::wstring(1, L'\xD55C'));
    EXPECT_FALSE(remember);
  }
  {
    HookScope hook("cancel");
    EXPECT_EQ(plat::ShowPasswordDialog(nullptr, spec, typed, remember), plat::PasswordDialogResult::Cancelled);
  }
}

TEST(PasswordDialog, WithoutAUserInterfaceItIsNotShown) {
  // No hook: on a thread without the toolkit's application the dialog cannot appear.
  plat::PasswordDialogSpec spec;
  std::wstring typed;
  bool remember = false;
  std::thread worker([&] {
    EXPECT_EQ(plat::ShowPasswordDialog(nullptr, spec, typed, remember), plat::PasswordDialogResult::NotShown);
  });
  worker.join();
}

}  // namespace
