// The main window's answer to password requests: remembered passwords, the retry
// that forgets them, the dialog's texts and limits, and the wipe at shutdown.
#include <gtest/gtest.h>

#include "core/archive/password_callback.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/password_prompt.h"

using foundation::Lang;
using window::kPasswordDialogMaxChars;
using window::LoadPasswordDialogTexts;
using window::PasswordDialogAccept;
using window::PasswordDialogData;
using window::PasswordDialogTexts;
using window::PasswordRequest;
using window::PromptArchivePassword;
using window::RememberArchivePassword;
using window::SetPasswordDialogRunner;

namespace {

// Answers password requests without a window: DialogScript installs a runner that records what the
// dialog would show and replies from its own fields, and its destructor removes the runner again.
// Ask packs one request and hands it, with the test's own map of remembered passwords, to
// PromptArchivePassword. The tests follow a password from the dialog into the answer and the map,
// then check what a retry, a cancel, a missing runner and a wipe leave behind.
struct DialogScript {
  int shown = 0;
  bool lastRetry = false;
  std::wstring lastPrompt, lastFile;
  std::wstring type;  // empty: cancel
  bool remember = true;
  DialogScript() {
    // The runner captures this, so the script must stay alive and in place until its destructor
    // clears the runner; otherwise a later request would write into a dead object.
    SetPasswordDialogRunner([this](HWND, PasswordDialogData& d, const PasswordDialogTexts& t) {
      ++shown;
      lastRetry = d.retry;
      lastPrompt = t.prompt;
      lastFile = t.fileName;
      // Returning true only says that the dialog ran. Without a call to PasswordDialogAccept
      // nothing was entered, and PromptArchivePassword then answers false.
      if (type.empty()) return true;
      // PasswordDialogAccept empties the string it is given, so it gets a copy and type can serve
      // the next request.
      std::wstring typed = type;
      PasswordDialogAccept(d, typed, remember);
      EXPECT_TRUE(typed.empty());
      return true;
    });
  }
  ~DialogScript() { SetPasswordDialogRunner({}); }
};

bool Ask(std::map<std::wstring, std::wstring>& remembered, const std::wstring& path, int attempt,
         std::wstring& answer) {
  // The request holds pointers to the caller's path and answer, so both must outlive the call.
  PasswordRequest req{&path, attempt, &answer};
  return PromptArchivePassword(nullptr, remembered, req);
}

}  // namespace

TEST(PasswordPrompt, RemembersForTheRunAndForgetsARefusedPassword) {
  DialogScript dialog;
  std::map<std::wstring, std::wstring> remembered;
  std::wstring answer;
  dialog.type = L"secret";
  ASSERT_TRUE(Ask(remembered, L"/pics/Set.zip", 0, answer));
  EXPECT_EQ(answer, L"secret");
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.lastFile, L"Set.zip");
  EXPECT_EQ(dialog.lastPrompt, Lang("Password.Prompt"));
  EXPECT_EQ(remembered.at(L"/pics/Set.zip"), L"secret");

  // The answer is cleared first, so the text found afterwards can only have come from the map.
  answer.clear();
  ASSERT_TRUE(Ask(remembered, L"/pics/Set.zip", 0, answer));  // from memory, no dialog
  EXPECT_EQ(answer, L"secret");
  EXPECT_EQ(dialog.shown, 1);

  // Another spelling is another file here.
  dialog.type.clear();
  EXPECT_FALSE(Ask(remembered, L"/pics/set.zip", 0, answer));
  EXPECT_EQ(dialog.shown, 2);

  // A refused password is forgotten even when the user then cancels.
  EXPECT_FALSE(Ask(remembered, L"/pics/Set.zip", 1, answer));
  // Attempt 1 means that the last password was refused: the entry still in the map must not be
  // used as the answer, and the dialog opens with the retry text instead.
  EXPECT_TRUE(dialog.lastRetry);
  EXPECT_EQ(dialog.lastPrompt, Lang("Password.Retry"));
  EXPECT_EQ(remembered.count(L"/pics/Set.zip"), 0u);
}

TEST(PasswordPrompt, UntickedRememberUsesThePasswordOnceAndLongInputIsCut) {
  DialogScript dialog;
  dialog.remember = false;
  // 300 characters exceed the limit, so the answer must hold exactly kPasswordDialogMaxChars of
  // them.
  dialog.type = std::wstring(300, L'p');
  std::map<std::wstring, std::wstring> remembered;
  std::wstring answer;
  ASSERT_TRUE(Ask(remembered, L"/a.zip", 0, answer));
  EXPECT_EQ(answer.size(), static_cast<size_t>(kPasswordDialogMaxChars));
  EXPECT_TRUE(remembered.empty());
}

TEST(PasswordPrompt, NoDialogOrABadRequestAnswersNo) {
  SetPasswordDialogRunner({});
  std::map<std::wstring, std::wstring> remembered;
  std::wstring answer;
  EXPECT_FALSE(Ask(remembered, L"/a.zip", 0, answer));
  // A request without a path is refused before any password is looked up or stored.
  PasswordRequest bad{nullptr, 0, &answer};
  EXPECT_FALSE(PromptArchivePassword(nullptr, remembered, bad));
}

TEST(PasswordPrompt, WipeClearsEveryRememberedPassword) {
  std::map<std::wstring, std::wstring> remembered;
  // A second password for the same path replaces the first, so the map holds two entries when it
  // is wiped.
  RememberArchivePassword(remembered, L"/a.zip", L"one");
  RememberArchivePassword(remembered, L"/a.zip", L"two");
  RememberArchivePassword(remembered, L"/b.zip", L"three");
  EXPECT_EQ(remembered.at(L"/a.zip"), L"two");
  WipeArchivePasswords(&remembered);
  EXPECT_TRUE(remembered.empty());
}

TEST(PasswordPrompt, TheDialogTextsComeFromTheLanguageKeys) {
  const PasswordDialogTexts t = LoadPasswordDialogTexts(L"x.zip", false);
  EXPECT_EQ(t.caption, Lang("Password.Title"));
  EXPECT_EQ(t.label, Lang("Password.PasswordLabel"));
  EXPECT_EQ(t.showPassword, Lang("Password.ShowPassword"));
  EXPECT_EQ(t.rememberSession, Lang("Password.RememberSession"));
  EXPECT_EQ(t.ok, Lang("Common.Ok"));
  EXPECT_EQ(t.cancel, Lang("Common.Cancel"));
  // The retry flag selects the prompt text, the same choice that the dialog tests see through
  // lastPrompt.
  EXPECT_EQ(LoadPasswordDialogTexts(L"x.zip", true).prompt, Lang("Password.Retry"));
}
