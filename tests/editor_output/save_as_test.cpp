// Save As: the refusals of the opened file in every spelling and of a session's source, the
// extension the chosen type completes, the editor's own overwrite question and the cancel.
#include <unistd.h>

#include "editor/base/editor_lang.h"
#include "platform/sys/file_dialog.h"
#include "platform/sys/message_box.h"
#include "tests/editor_output/output_fixture.h"

using outputtest::Exists;
using outputtest::OutputTest;
using outputtest::Solid;

namespace {

// Answers the save dialog from a list parted by "|", one answer for each time the dialog asks. The
// base class must still run its own teardown after the two variables are removed.
class SaveAsTest : public OutputTest {
 protected:
  // Without a type the variable is removed, so the type of an earlier call can't complete the name
  // of a later one.
  void Answer(const std::string& answers, const char* type = nullptr) {
    setenv("PELLAVO_TEST_SAVE_ANSWER", answers.c_str(), 1);
    if (type) {
      setenv("PELLAVO_TEST_FILEDLG_TYPE", type, 1);
    } else {
      unsetenv("PELLAVO_TEST_FILEDLG_TYPE");
    }
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_SAVE_ANSWER");
    unsetenv("PELLAVO_TEST_FILEDLG_TYPE");
    OutputTest::TearDown();
  }
};

}  // namespace

TEST_F(SaveAsTest, RefusesTheOpenedFileInEverySpellingAndKeepsTheDialog) {
  const std::string photo = Write("photo.jpg", Solid(32, 32));
  // A hard link has another name but the same inode; comparing path texts alone would let it
  // through and destroy the source.
  ASSERT_EQ(link(photo.c_str(), (dir_ + "/hard.jpg").c_str()), 0);
  const std::string original = editortest::ReadFile(photo);
  CEditorWindow* w = Open(photo);
  ASSERT_NE(w, nullptr);
  Stroke(w);
  // The dialog record outlives a single call, so the test compares against the count before the
  // save and not against a fixed number.
  const int before = plat::LastSaveDialog().calls;
  // The first three answers all name the opened file, by its plain path, through "/./" and through
  // the hard link. Only the fourth is another file, so one call has to ask four times before it
  // saves.
  Answer(photo + "|" + dir_ + "/./photo.jpg|" + dir_ + "/hard.jpg|" + dir_ + "/chosen.jpg");
  w->SaveAs();
  EXPECT_EQ(editortest::ReadFile(photo), original);
  EXPECT_TRUE(Exists(dir_ + "/chosen.jpg"));
  EXPECT_FALSE(w->document.modified);
  EXPECT_EQ(plat::LastSaveDialog().calls, before + 1);  // the refusals kept the one dialog open
  int refusals = 0;
  for (const std::string& m : editortest::LogMessages())
    if (m.rfind("[Editor] 다른 이름 거부 — 원본 ", 0) == 0) ++refusals;
  EXPECT_EQ(refusals, 3);
  // Only the beginning of the text is compared, so the message may carry more after the translated
  // sentence.
  EXPECT_EQ(plat::LastTestMessageBox().text.rfind(editorlang::Lang(L"Editor.SaveAsSourceRefused"), 0), 0u);
  EXPECT_EQ(plat::LastTestMessageBox().type, MB_ICONWARNING);
  // The dialog started on the type of the document and in its folder.
  EXPECT_EQ(plat::LastSaveDialog().defaultExtension, L"jpg");
  EXPECT_EQ(plat::WideToUtf8(plat::LastSaveDialog().initialFolder), dir_);
  EXPECT_EQ(plat::LastSaveDialog().initialName, L"photo");
  // The JPEG filter sits at index 1, while the type answers count from 1: type "2" in the cases
  // below completes a name with .jpg.
  ASSERT_EQ(plat::LastSaveDialog().filters.size(), 4u);
  EXPECT_EQ(plat::LastSaveDialog().filters[1].second, L"*.jpg;*.jpeg");
}

TEST_F(SaveAsTest, RefusesTheSessionsSourceThoughTheEditorNeverOpenedIt) {
  const std::string source = Write("source.png", Solid(16, 16));
  const std::string original = editortest::ReadFile(source);
  CEditorWindow* w = Open(Write("work.png", Solid(16, 16)));
  ASSERT_NE(w, nullptr);
  // The window opened work.png, so a check against the opened file alone would accept source.png;
  // this field is what protects it.
  w->protectedSource = plat::Utf8ToWide(source);
  Stroke(w);
  // After the refusal the dialog asks again and the cancel ends it. Nothing was written, so the
  // document has to stay modified.
  Answer(source + "|cancel");
  w->SaveAs();
  EXPECT_EQ(editortest::ReadFile(source), original);
  EXPECT_TRUE(w->document.modified);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 다른 이름 취소"));
}

TEST_F(SaveAsTest, TheChosenTypeCompletesTheName) {
  CEditorWindow* w = Open(Write("photo.png", Solid(16, 16)));
  ASSERT_NE(w, nullptr);
  struct Case {
    std::string answer;
    const char* type;
    std::string saved;
  };
  // A known extension wins over the type, so plain.bmp stays although type 1 stands for PNG. An
  // unknown one is kept as part of the name, and shot.gif becomes shot.gif.png.
  const Case cases[] = {
      {"shot", "2", "shot.jpg"},
      {"shot.gif", "1", "shot.gif.png"},
      {"plain.bmp", "1", "plain.bmp"},
      {"pic", "3", "pic.webp"},
  };
  for (const Case& c : cases) {
    // A successful save clears the modified mark, so each case starts with a fresh stroke.
    Stroke(w);
    Answer(dir_ + "/" + c.answer, c.type);
    w->SaveAs();
    EXPECT_TRUE(Exists(dir_ + "/" + c.saved)) << c.answer;
    EXPECT_EQ(plat::WideToUtf8(w->document.name), dir_ + "/" + c.saved);
    unsetenv("PELLAVO_TEST_SAVE_ANSWER");
  }
}

TEST_F(SaveAsTest, AChangedNameThatExistsAsksItsOwnQuestion) {
  CEditorWindow* w = Open(Write("photo.png", Solid(16, 16)));
  ASSERT_NE(w, nullptr);
  // The file exists under the completed name, not under the typed shot.gif, so the question has to
  // be asked about the name after completion.
  editortest::WriteFile(dir_ + "/shot.gif.png", "keep me");
  Stroke(w);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  Answer(dir_ + "/shot.gif|cancel", "1");
  w->SaveAs();
  EXPECT_EQ(editortest::ReadFile(dir_ + "/shot.gif.png"), "keep me");
  EXPECT_NE(editortest::MessageStartingWith("[Editor] 덮어쓰기 거절 — 다시 묻는다 " + dir_ + "/shot.gif.png"), "");
  // The second button is the default, so a hasty Enter answers no and keeps the file.
  EXPECT_EQ(plat::LastTestMessageBox().type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  EXPECT_EQ(plat::LastSaveDialog().initialName, L"shot.gif");  // the next round shows the typed name

  // The same typed name with the answer yes has to replace the file that the first round spared.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  Answer(dir_ + "/shot.gif", "1");
  w->SaveAs();
  EXPECT_NE(editortest::ReadFile(dir_ + "/shot.gif.png"), "keep me");
  EXPECT_FALSE(w->document.modified);
}
